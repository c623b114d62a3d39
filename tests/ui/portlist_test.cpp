#include "portlist.h"

#include "fakeports.h"

#include "drivelink.h"
#include "drivesession.h"
#include "main.h"
#include "manualtimer.h"
#include "qtlineclock.h"
#include "qtreplytimer.h"
#include "recordingnotifier.h"
#include "scriptedfiles.h"
#include "serialcomm.h"
#include "windowonline.h"
#include "ui_main.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Counts the probes: each one opens a device.
class CountingProbes : public ProbedComm {
public:
    int probe(const QString &name) override
    {
        ++probes;
        return ProbedComm::probe(name);
    }
    int probes = 0;
};

// The list alone, as the window has it: editable, on a fake system.
struct ListFixture {
    FakeSystem sys;
    CountingProbes comm;
    QComboBox list;
    PortList *ports;

    ListFixture()
    {
        list.setEditable(true);
        list.resize(160, 24);
        ports = new PortList(&list, comm, sys.roots());
    }
    // The ports the probe finds, each with the error of its open.
    void present(std::initializer_list<std::pair<const char *, int>> found)
    {
        comm.errors.clear();
        for (const auto &[name, error] : found)
            comm.errors.insert(sys.device(name), error);
    }
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts.append(list.itemText(i));
        return texts;
    }
    QStringList devices(std::initializer_list<const char *> names) const
    {
        QStringList paths;
        for (const char *name : names)
            paths.append(sys.device(name));
        return paths;
    }
    QString note(int row) const { return list.itemData(row, kPortNoteRole).toString(); }
    QString tip(int row) const { return list.itemData(row, Qt::ToolTipRole).toString(); }
};

TEST(PortList, EntriesArePathsAndTheOpenListSaysWhatIsKnownOfEach)
{
    ListFixture f;
    f.present({{"ttyUSB0", 0}, {"ttyACM0", EACCES}, {"ttyUSB1", EBUSY}, {"ttyS1", 0}});
    f.ports->refresh();
    EXPECT_EQ(f.items(), f.devices({"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS1"})); // probe order

    const QString group = groupOf(f.sys.device("ttyACM0"));
    struct Row {
        int row;
        QString note;
        QStringList inTip;
    };
    const Row rows[] = {
        {0, QStringLiteral("FT232R USB UART \u2013 A10KXYZ"),
         {f.sys.dev() + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KXYZ-if00-port0"),
          QStringLiteral("FT232R USB UART"), QStringLiteral("Serial number: A10KXYZ")}},
        {1, QStringLiteral("Prolific (in use)"), {QStringLiteral("Prolific"), QStringLiteral("In use by another program.")}},
        {2, QStringLiteral("Arduino Uno \u2013 7503 (no access: group %1)").arg(group),
         {QStringLiteral("Arduino Uno"), QStringLiteral("\"%1\"").arg(group), f.sys.device("ttyACM0")}},
        {3, QString(), {}}, // on the board, free: nothing to say
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(f.note(r.row), r.note);
        for (const QString &text : r.inTip)
            EXPECT_TRUE(f.tip(r.row).contains(text)) << f.tip(r.row).toStdString() << "\nlacks " << text.toStdString();
        EXPECT_EQ(f.list.itemData(r.row, Qt::AccessibleDescriptionRole).toString(), f.tip(r.row));
    }

    // The open list shows the note after the path; the closed one the path.
    QAbstractItemView *view = f.list.view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    const QModelIndex noted = f.list.model()->index(0, 0);
    const QModelIndex plain = f.list.model()->index(3, 0);
    const QFontMetrics metrics(view->font());
    const int pathsDiffer = metrics.horizontalAdvance(f.items()[0]) - metrics.horizontalAdvance(f.items()[3]);
    EXPECT_GE(view->itemDelegate()->sizeHint(option, noted).width(),
              view->itemDelegate()->sizeHint(option, plain).width() + pathsDiffer
                  + metrics.horizontalAdvance(f.note(0)));
    f.list.setCurrentIndex(0);
    EXPECT_EQ(f.list.currentText(), f.sys.device("ttyUSB0"));
}

TEST(PortList, ProbingAgainOnlyAppendsAndAPortThatWentKeepsItsPlace)
{
    ListFixture f;
    f.present({{"ttyUSB1", 0}});
    f.ports->refresh();
    f.list.setCurrentIndex(0);

    // Plugged in later, though earlier in probe order: after the known one.
    f.present({{"ttyUSB0", 0}, {"ttyUSB1", 0}, {"ttyACM0", 0}});
    f.ports->refresh();
    EXPECT_EQ(f.items(), f.devices({"ttyUSB1", "ttyUSB0", "ttyACM0"}));
    EXPECT_EQ(f.list.currentIndex(), 0);
    EXPECT_EQ(f.list.currentText(), f.sys.device("ttyUSB1"));

    f.sys.unplug("ttyUSB1");
    f.present({{"ttyUSB0", 0}, {"ttyACM0", 0}});
    f.ports->refresh();
    EXPECT_EQ(f.items(), f.devices({"ttyUSB1", "ttyUSB0", "ttyACM0"}));
    EXPECT_EQ(f.note(0), QStringLiteral("not connected"));
    EXPECT_EQ(f.tip(0), QStringLiteral("Not connected now."));
    EXPECT_EQ(f.list.currentText(), f.sys.device("ttyUSB1"));

    f.sys.plug("ttyUSB1");
    f.present({{"ttyUSB0", 0}, {"ttyUSB1", 0}, {"ttyACM0", 0}});
    f.ports->refresh();
    EXPECT_EQ(f.items(), f.devices({"ttyUSB1", "ttyUSB0", "ttyACM0"}));
    EXPECT_EQ(f.note(0), QStringLiteral("Prolific"));
}

TEST(PortList, WhatTheUserTypedStaysWhenTheFirstPortAppears)
{
    ListFixture f;
    f.ports->refresh();
    ASSERT_EQ(f.list.count(), 0);
    QTest::keyClicks(&f.list, QStringLiteral("/tmp/drive"));
    f.present({{"ttyUSB0", 0}});
    f.ports->refresh();
    EXPECT_EQ(f.list.count(), 1);
    EXPECT_EQ(f.list.currentIndex(), -1);
    EXPECT_EQ(f.list.currentText(), QStringLiteral("/tmp/drive"));
}

// However the user opens the list, even an empty one (which would not
// open), it probes first; typing does not probe.
TEST(PortList, OpeningTheListProbesAgain)
{
    struct Row {
        const char *name;
        std::function<void(QComboBox &)> open;
    };
    const Row rows[] = {
        {"click on its arrow", [](QComboBox &list) {
             QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(list.width() - 6, list.height() / 2));
         }},
        {"F4", [](QComboBox &list) { QTest::keyClick(&list, Qt::Key_F4); }},
        {"Alt+Down", [](QComboBox &list) { QTest::keyClick(&list, Qt::Key_Down, Qt::AltModifier); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ListFixture f;
        f.list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.list));
        QTest::keyClicks(&f.list, QStringLiteral("ab"));
        QTest::keyClick(&f.list, Qt::Key_Down);
        EXPECT_EQ(f.comm.probes, 0);

        f.present({{"ttyACM0", 0}});
        r.open(f.list);
        EXPECT_EQ(f.items(), f.devices({"ttyACM0"}));
        EXPECT_TRUE(f.list.view()->isVisible());
        f.list.hidePopup();
    }
}

TEST(PortList, ThePortThisProgramHoldsIsNotInUseByAnother)
{
    ListFixture f;
    f.present({{"ttyUSB0", 0}, {"ttyUSB1", EBUSY}});
    f.comm.setCommName(f.sys.device("ttyUSB0"));
    f.comm.startComm();
    f.present({{"ttyUSB0", EBUSY}, {"ttyUSB1", EBUSY}}); // the lock it holds
    f.ports->refresh();
    EXPECT_EQ(f.note(0), QStringLiteral("FT232R USB UART \u2013 A10KXYZ"));
    EXPECT_EQ(f.note(1), QStringLiteral("Prolific (in use)"));
}

// The main window on the fake system.
struct PortWindow {
    QTemporaryDir settings;
    FakeSystem sys;
    ProbedComm comm;
    ManualClock clock;
    ManualTimer timer{clock, DriveLink::kTimerStartIntervalMs};
    RecordingNotifier notes;
    ScriptedFiles files;
    DriveLink link{comm, timer, notes, clock};
    DriveSession session{link, notes};
    std::unique_ptr<TForm1> form;

    explicit PortWindow(std::initializer_list<std::pair<const char *, int>> found)
    {
        for (const auto &[name, error] : found)
            comm.errors.insert(sys.device(name), error);
        form = std::make_unique<TForm1>(
            AppContext{comm, link, session, notes, files, settings.path(), sys.dev(), sys.roots().sys});
    }
    Ui::TForm1 &ui() { return *form->ui(); }
};

TEST(PortWindow, PortListIsProbedAtStartAndAgainWhenOpened)
{
    PortWindow w({{"ttyUSB1", 0}});
    QComboBox *list = w.ui().ComSelBox;
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentText(), w.sys.device("ttyUSB1")); // entry 0, as isp.ini has none
    EXPECT_EQ(list->itemData(0, kPortNoteRole).toString(), QStringLiteral("Prolific"));

    w.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    w.comm.errors.insert(w.sys.device("ttyUSB0"), 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() - 6, list->height() / 2));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), w.sys.device("ttyUSB0"));
    EXPECT_EQ(list->currentText(), w.sys.device("ttyUSB1"));
    list->hidePopup();
}

TEST(PortWindow, AnOpenRefusedForLackOfPermissionSaysHowToGetAccess)
{
    struct Row {
        int error;
        bool help;
    };
    for (const Row &r : {Row{EACCES, true}, Row{EPERM, true}, Row{EBUSY, false}, Row{EIO, false}}) {
        SCOPED_TRACE(r.error);
        PortWindow w({{"ttyACM0", r.error}});
        const QString port = w.sys.device("ttyACM0");
        w.ui().ComSelBox->setEditText(port);
        w.ui().Button13->click();
        EXPECT_EQ(w.ui().Button13->text(), QStringLiteral("Open COM Port"));
        ASSERT_EQ(w.notes.errors, QStringList{QStringLiteral("Error opening serial port %1.").arg(port)});
        const QString detail = w.notes.details.first();
        if (!r.help) {
            EXPECT_EQ(detail, QStringLiteral("system's reason"));
            continue;
        }
        EXPECT_TRUE(detail.startsWith(QString::fromLocal8Bit(std::strerror(r.error))));
        EXPECT_TRUE(detail.contains(permissionHelp(port))) << detail.toStdString();
        EXPECT_TRUE(detail.contains(QStringLiteral("\"%1\"").arg(groupOf(port)))) << detail.toStdString();
    }
}

// The names typed into "Port:" come back below the probed ports, most
// recent first; comnuber counts only the probed ports, whatever the list
// holds below them.
TEST(PortWindow, TypedNamesComeBackBelowTheProbedPortsAndKeepTheirIndicesApart)
{
    PortWindow first({{"ttyUSB1", 0}});
    const QString typed = first.sys.dev() + QStringLiteral("/pts/7"); // a device path typed: never probed
    first.comm.errors.insert(typed, 0);
    Ui::TForm1 &ui = first.ui();
    ui.ComSelBox->setEditText(typed);
    ui.Button13->click();
    ASSERT_EQ(ui.Button13->text(), QStringLiteral("Close COM Port"));
    ui.Button13->click();
    // The opened name is offered at once, below the probed port.
    ASSERT_EQ(ui.ComSelBox->count(), 2);
    EXPECT_EQ(ui.ComSelBox->itemText(1), typed);
    EXPECT_EQ(ui.ComSelBox->currentText(), typed);
    ui.ComSelBox->setEditText(QStringLiteral("rfc2217://10.0.0.5:2217")); // typed last, never opened
    first.form->show();
    first.form->close();
    QFile ini(QDir(first.settings.path()).filePath(QStringLiteral("isp.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("comnuber=-1\n"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("recentports=rfc2217://10.0.0.5:2217|%1\n").arg(typed)))
        << saved.toStdString();

    // The next start, on the same folder: the last name is in "Port:".
    const auto again = [&] {
        return std::make_unique<TForm1>(AppContext{first.comm, first.link, first.session, first.notes, first.files,
                                                   first.settings.path(), first.sys.dev(), first.sys.roots().sys});
    };
    auto form = again();
    QComboBox *ports = form->ui()->ComSelBox;
    EXPECT_EQ(ports->currentText(), QStringLiteral("rfc2217://10.0.0.5:2217"));
    const QStringList rows{first.sys.device("ttyUSB1"), QStringLiteral("rfc2217://10.0.0.5:2217"), typed};
    ASSERT_EQ(ports->count(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ports->itemText(row), rows.at(row));
        EXPECT_EQ(ports->itemData(row, kRecentPortRole).toBool(), row > 0);
    }

    // A port plugged in later is probed in before the typed names, so the
    // probed ones keep their indices; the choice stays.
    first.comm.errors.insert(first.sys.device("ttyUSB0"), 0);
    form->portList().refresh();
    EXPECT_EQ(ports->itemText(1), first.sys.device("ttyUSB0"));
    EXPECT_EQ(form->portList().probedCount(), 2);
    EXPECT_EQ(ports->currentText(), QStringLiteral("rfc2217://10.0.0.5:2217"));
    EXPECT_EQ(ports->count(), 4);

    // A typed name picked from the list is still a typed name: -1. A
    // probed port is its index.
    struct Row {
        int row;
        const char *comnuber;
    };
    for (const Row &r : {Row{3, "comnuber=-1\n"}, Row{1, "comnuber=1\n"}}) {
        SCOPED_TRACE(r.row);
        auto shown = again();
        shown->portList().refresh();
        selectEntry(shown->ui()->ComSelBox, r.row);
        shown->show();
        shown->close();
        QFile file(QDir(first.settings.path()).filePath(QStringLiteral("isp.ini")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QLatin1String(r.comnuber)));
    }
}

// An adapter that vanishes while open and comes back under the same name,
// as a USB adapter pulled out and plugged in again does: the simulated
// drive behind a stable link, stopped and started anew on the same link.
TEST(PortReturn, OpenWorksAgainOnceTheAdapterIsBackWithoutARestart)
{
    WindowOnLine<SerialComm> w;
    Ui::TForm1 &ui = w.ui;
    RecordingNotifier &notes = w.notes;
    const QString port = w.folder.filePath(QStringLiteral("adapter"));
    const QStringList simOptions{QStringLiteral("--link"), port};
    auto sim = std::make_unique<SimProcess>(simOptions);
    ASSERT_FALSE(sim->device().isEmpty());
    const auto read = [&] {
        ui.Edit2->clear();
        ui.Button12->click();
        return QTest::qWaitFor([&] { return !ui.Edit2->text().isEmpty() && ui.Gauge1->value() == 100; }, 5000);
    };

    ui.ComSelBox->setEditText(port);
    ui.Button13->click();
    ASSERT_EQ(ui.Button13->text(), QStringLiteral("Close COM Port"));
    ASSERT_TRUE(read());

    // Pulled out: the port is closed and the button offers to open it.
    EXPECT_EQ(sim->stop(), 0);
    sim.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.Button13->text() == QStringLiteral("Open COM Port"); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(port));
    EXPECT_EQ(notes.messages.size(), 1);

    // Plugged in again: the same name, a new device behind it.
    sim = std::make_unique<SimProcess>(simOptions);
    ASSERT_FALSE(sim->device().isEmpty());
    ASSERT_TRUE(QFileInfo::exists(port));
    ASSERT_EQ(ui.ComSelBox->currentText(), port);
    ui.Button13->click();
    EXPECT_TRUE(notes.errors.isEmpty()) << notes.errors.join(' ').toStdString() << ' '
                                        << notes.details.join(' ').toStdString();
    ASSERT_EQ(ui.Button13->text(), QStringLiteral("Close COM Port"));
    EXPECT_TRUE(read());
    EXPECT_EQ(ui.Edit2->text(), QStringLiteral("300"));
}

} // namespace
