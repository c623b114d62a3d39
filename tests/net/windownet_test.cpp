// The window with a network name typed into "Port:", against the simulated
// drive's Modbus TCP side.
#include "anycomm.h"
#include "windowonline.h"

#include <QTest>

namespace {

// Base order matters: DriveFirst is built before the window and destroyed after it, so the
// simulated drive outlasts the window that talks to it.
struct WindowOnGateway : DriveFirst, WindowOnLine<AnyComm> {
    WindowOnGateway() : DriveFirst({QStringLiteral("--tcp"), QStringLiteral("0")}) {}

    bool read()
    {
        // Wipe what the last read or a typed edit left behind; otherwise the wait below could be
        // met at once by old values.
        ui.Edit2->clear();
        ui.Gauge1->setValue(0);
        ui.Button12->click();
        // Both must hold within 5 s: text back in the field and the gauge at 100. On a timeout the
        // result is false.
        return QTest::qWaitFor([&] { return !ui.Edit2->text().isEmpty() && ui.Gauge1->value() == 100; }, 5000);
    }
};

TEST(WindowOnNetwork, OpensAUrlReadsEditsAndLosesTheConnectionLikeAPort)
{
    WindowOnGateway w;
    ASSERT_TRUE(w.sim.device().startsWith(QLatin1String("modbus-tcp://127.0.0.1:"))) << w.sim.device().toStdString();
    w.ui.ComboBox2->setCurrentText(QStringLiteral("115200"));
    w.ui.ComSelBox->setEditText(w.sim.device());
    w.ui.Button13->click();
    ASSERT_EQ(w.ui.Button13->text(), QStringLiteral("Close COM Port"));
    ASSERT_TRUE(w.notes.errors.isEmpty()) << w.notes.errors.join(' ').toStdString();

    ASSERT_TRUE(w.read());
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("300"));
    w.ui.Edit2->setText(QStringLiteral("420"));
    QTest::keyClick(w.ui.Edit2, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session.image().word(Vp) == 420; }, 5000));
    // read() clears the field first, so the 420 checked next is not the typed text.
    ASSERT_TRUE(w.read());
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("420")); // the drive's register changed

    // The gateway goes away: the port closes and it is said once.
    EXPECT_EQ(w.sim.stop(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.notes.messages.isEmpty(); }, 5000));
    // Further rounds of the event loop give a second message time to appear before the count is
    // checked.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(w.notes.messages.size(), 1) << w.notes.messages.join(' ').toStdString();
    EXPECT_EQ(w.ui.Button13->text(), QStringLiteral("Open COM Port"));
    EXPECT_FALSE(w.comm.isOpen());

    // Nobody listens there now: opening says where and why.
    w.ui.Button13->click();
    EXPECT_EQ(w.ui.Button13->text(), QStringLiteral("Open COM Port"));
    // The list was empty after the first opening, so losing the connection added nothing here.
    ASSERT_EQ(w.notes.errors.size(), 1);
    const QString hostPort = w.sim.device().mid(int(qstrlen("modbus-tcp://")));
    EXPECT_TRUE(w.notes.errors[0].contains(hostPort)) << w.notes.errors[0].toStdString();
    EXPECT_TRUE(w.notes.details[0].contains(QLatin1String("refused"), Qt::CaseInsensitive))
        << w.notes.details[0].toStdString();
}

} // namespace
