#include "framelog.h"
#include "serialcomm.h"
#include "windowonline.h"

#include <QTest>

namespace {

// The serial port, counting the requests written.
struct CountingComm : SerialComm {
    int writes = 0;
    bool writeCommData(const uint8_t *data, int length) override
    {
        ++writes;
        return SerialComm::writeCommData(data, length);
    }
};

// The real window on a real pty, served by bldc-drive-sim in its own process.
struct WindowOnPty : DriveFirst, WindowOnLine<CountingComm> {
    explicit WindowOnPty(const QStringList &simOptions = {}) : DriveFirst(simOptions) {}

    void open()
    {
        ui.ComSelBox->setEditText(sim.device());
        ui.Button13->click();
        ASSERT_EQ(ui.Button13->text(), QStringLiteral("Close COM Port"));
        ASSERT_TRUE(notes.errors.isEmpty()) << notes.errors.join(' ').toStdString();
    }
    // "Read Data to PC" until the display has run.
    bool read()
    {
        ui.Edit2->clear();
        ui.Gauge1->setValue(0);
        ui.Button12->click();
        return QTest::qWaitFor([&] { return !ui.Edit2->text().isEmpty() && ui.Gauge1->value() == 100; }, 5000);
    }
    bool acknowledged()
    {
        ui.Gauge1->setValue(0);
        return QTest::qWaitFor([&] { return ui.Gauge1->value() == 100; }, 5000);
    }
};

TEST(WindowOnPty, ReadEditSoftDisableAndSaveToEeprom)
{
    WindowOnPty w;
    ASSERT_FALSE(w.sim.device().isEmpty());
    w.open();
    ASSERT_TRUE(w.read());
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("300"));
    EXPECT_EQ(w.ui.Edit4->text(), QStringLiteral("4000"));
    EXPECT_EQ(w.ui.ComboBox3->currentText(), QStringLiteral("2 pair"));
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral(" Brushless DC drive configuration software Korvane--Vision_A"));

    w.ui.Edit2->setText(QStringLiteral("420"));
    w.ui.Gauge1->setValue(0);
    QTest::keyClick(w.ui.Edit2, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session.image().word(Vp) == 420; }, 5000));
    ASSERT_TRUE(w.read());
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("420")); // the drive's register changed

    w.ui.Button4->click(); // Soft disable; the refresh of 30 registers shows it
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ui.Label54->text() == QStringLiteral("yes"); }, 5000));
    w.ui.Button17->click(); // Save to EEPROM: a read, then the store command
    // Acknowledged: the timer stops only for the answer to the request in flight.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &request = w.link.inFlight();
            return request && request->function == 6 && request->start == 0x8000 && !w.timer.isEnabled();
        },
        5000));
    w.form.frameLog().flush();
    EXPECT_TRUE(w.ui.Memo1->toPlainText().contains(QStringLiteral("01 06 80 00 00 01")));
    EXPECT_EQ(w.notes.messages, QStringList{QStringLiteral("The drive has stored its parameters in EEPROM.")});
}

TEST(WindowOnPty, FileSavedThenLoadedRestoresTheDrive)
{
    WindowOnPty w;
    ASSERT_FALSE(w.sim.device().isEmpty());
    w.open();
    ASSERT_TRUE(w.read());
    w.files.saveName = w.files.openName = w.folder.filePath(QStringLiteral("drive.esp"));
    w.ui.Button15->click();
    const RegisterBlock saved = w.session.image().words();

    for (QLineEdit *edit : {w.ui.Edit2, w.ui.Edit3, w.ui.Edit10}) {
        edit->setText(QStringLiteral("7"));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(w.acknowledged());
    }
    ASSERT_TRUE(w.read());
    EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("7"));

    w.ui.Button11->click(); // load and download
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session.download().position() == 24; }, 10000));
    EXPECT_EQ(w.ui.Gauge1->value(), 100); // all 24 acknowledged
    ASSERT_TRUE(w.read());
    // The registers the download wrote hold the file's words again; the
    // measured ones among them move with the motor, so the settings are compared.
    for (int k : DownloadTable) {
        if (k == CurFeedback || k == SvInputVoltage)
            continue;
        EXPECT_EQ(w.session.image().word(k), saved[size_t(k)]) << k;
    }
    EXPECT_TRUE(w.notes.messages.isEmpty());
    EXPECT_TRUE(w.notes.errors.isEmpty());
}

TEST(WindowOnPty, DriveGoneMidDownloadClosesThePortAndSaysSoOnce)
{
    WindowOnPty w({QStringLiteral("--baud"), QStringLiteral("9600")});
    ASSERT_FALSE(w.sim.device().isEmpty());
    w.open();
    ASSERT_TRUE(w.read());
    w.files.saveName = w.files.openName = w.folder.filePath(QStringLiteral("drive.esp"));
    w.ui.Button15->click();
    w.ui.Button11->click(); // load and download, at 9600 baud about 400 ms
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session.download().position() >= 3; }, 5000));
    EXPECT_EQ(w.sim.stop(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.notes.messages.isEmpty(); }, 5000));
    QTest::qWait(600); // room for a wrong second box or a retry
    EXPECT_EQ(w.notes.messages.size(), 1) << w.notes.messages.join(' ').toStdString();
    EXPECT_TRUE(w.notes.messages[0].contains(w.sim.device()));
    // The way back is the window's own button.
    EXPECT_TRUE(w.notes.messages[0].contains(QStringLiteral("click \"Open COM Port\"")));
    EXPECT_EQ(w.ui.Button13->text(), QStringLiteral("Open COM Port"));
    EXPECT_FALSE(w.comm.isOpen());
    EXPECT_FALSE(w.session.download().running());
    EXPECT_EQ(w.ui.Gauge1->value(), 0);
}

TEST(WindowOnPty, ReadsAtEveryListedRateAndTakesLateReplies)
{
    // Real time on a shared machine: a process starved for 200 ms sends a
    // retry that an idle one would not, so the exact count of requests is
    // checked on the manual clock (ReadDataToPc tests); here, that a read
    // succeeds at every rate without a box, and that a reply starting after
    // the expiry comes after a retry.
    struct Row {
        const char *baud;
        const char *turnaroundMs;
        int requests; // at least
    };
    const Row rows[] = {
        {"1200", "2", 1},  {"2400", "2", 1},   {"4800", "2", 1},    {"9600", "2", 1},   {"19200", "2", 1},
        {"38400", "2", 1}, {"57600", "2", 1}, {"115200", "2", 1}, {"9600", "150", 1}, {"9600", "250", 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.baud << " baud, turnaround " << r.turnaroundMs << " ms");
        WindowOnPty w({QStringLiteral("--baud"), QLatin1String(r.baud), QStringLiteral("--delay-ms"),
                       QLatin1String(r.turnaroundMs)});
        ASSERT_FALSE(w.sim.device().isEmpty());
        w.ui.ComboBox2->setEditText(QLatin1String(r.baud));
        w.open();
        w.ui.Edit2->clear();
        w.ui.Button12->click();
        // Answered, and once every answer is in, the line quiet.
        const auto done = [&] { return w.ui.Gauge1->value() == 100 && !w.timer.isEnabled(); };
        ASSERT_TRUE(QTest::qWaitFor(done, 5000));
        QTest::qWait(r.requests > 1 ? 400 : 50);
        ASSERT_TRUE(QTest::qWaitFor(done, 5000));
        EXPECT_GE(w.comm.writes, r.requests);
        EXPECT_EQ(w.ui.Edit2->text(), QStringLiteral("300"));
        EXPECT_TRUE(w.notes.messages.isEmpty()) << w.notes.messages.join(' ').toStdString();
    }
}

} // namespace
