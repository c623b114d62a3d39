/*
 * Follows the parity, stop bits, echo and recent port settings from the text of isp.ini to the
 * port and the link. Two tests use LineSettings and a temporary file alone. The third works the
 * window: a button on the Monitor page opens the dialog, OK passes the echo setting to the link at
 * once, the next opening of the port takes the parity and stop bits, and closing the window writes
 * them to the file. A second window on the same folder then has to get them from that file.
 */
#include "uifixture.h"

#include "inifile.h"
#include "linesettingsdialog.h"
#include "linksettings.h"
#include "monitorpage.h"
#include "pollscheduler.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>

namespace {

// A file that cannot be opened reads as empty text, so a caller's check of the content fails
// instead of the helper.
QString iniText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeIni(const QString &path, const QByteArray &text)
{
    // The QFile closes as it leaves scope, so the text is in the file when the helper returns. A
    // failed ASSERT leaves this helper, not the test that called it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(LineSettings, ReadsItsKeysAndFallsBackOnAnythingElse)
{
    struct Row {
        const char *name;
        const char *lines; // in the link section
        Comm::Parity parity;
        int stopBits;
        DriveLink::EchoMode echo;
    };
    using P = Comm::Parity;
    using E = DriveLink::EchoMode;
    // Keys are judged one by one: "parity=E" counts in upper or lower case, while "stopbits=3"
    // gives 1 and "parity=M" gives None. The first row has just a key of another setting, so it
    // shows the three defaults.
    const Row rows[] = {
        {"none given", "comnuber=2\n", P::None, 1, E::Auto},
        {"as written", "parity=E\nstopbits=2\necho=off\n", P::Even, 2, E::Off},
        {"any case", "parity=o\necho=ON\n", P::Odd, 1, E::On},
        {"unknown values", "parity=M\nstopbits=3\necho=maybe\n", P::None, 1, E::Auto},
        {"no stop bits", "stopbits=0\n", P::None, 1, E::Auto},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        writeIni(path, QByteArray("[通信参数]\n") + r.lines);
        const LineSettings s = LineSettings::load(IniFile(path));
        EXPECT_EQ(s.parity, r.parity);
        EXPECT_EQ(s.stopBits, r.stopBits);
        EXPECT_EQ(s.echo, r.echo);
    }
}

TEST(LineSettings, RemembersTypedPortsNewestFirstEachOnceAndBounded)
{
    LineSettings s;
    // Twelve ports go into a list of ten, so 0 and 1 drop off the end and 11 to 2 remain. Typing 5
    // again then moves it to the front without a second entry.
    for (int i = 0; i < 12; ++i)
        s.rememberPort(QStringLiteral("/dev/pts/%1").arg(i));
    s.rememberPort(QStringLiteral(" /dev/pts/5 ")); // typed again, with blanks
    s.rememberPort(QString());                     // nothing typed
    s.rememberPort(QStringLiteral("a|b"));         // could not be read back
    const QStringList expected{"/dev/pts/5",  "/dev/pts/11", "/dev/pts/10", "/dev/pts/9", "/dev/pts/8",
                               "/dev/pts/7",  "/dev/pts/6",  "/dev/pts/4",  "/dev/pts/3", "/dev/pts/2"};
    EXPECT_EQ(s.recentPorts, expected);

    // Kept in the file, in order, beside the keys other programs know.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("isp.ini"));
    writeIni(path, "[通信参数]\ncomnuber=-1\nbps=3\n");
    IniFile ini(path);
    // Prepending directly goes round rememberPort and leaves eleven entries. After the round trip
    // the new one is first and the oldest, /dev/pts/2, is gone.
    s.recentPorts.prepend(QStringLiteral("modbus-tcp://10.0.0.9"));
    s.store(ini);
    LinkSettings{-1, 3, QStringLiteral("1")}.save(ini);
    // A new IniFile is loaded, so the values come from the disk and not from what ini holds in
    // memory.
    const LineSettings back = LineSettings::load(IniFile(path));
    EXPECT_EQ(back.recentPorts.first(), QStringLiteral("modbus-tcp://10.0.0.9"));
    EXPECT_EQ(back.recentPorts.mid(1), expected.mid(0, LineSettings::kMaxRecentPorts - 1));
    EXPECT_TRUE(iniText(path).startsWith(QStringLiteral("[通信参数]\ncomnuber=-1\nbps=3\nparity=N\nstopbits=1\n")));
}

// The window with its Monitor page, whose "Line Settings..." opens the dialog.
struct LineWindow : WindowFixture {
    // The order of these members matters: poller takes a reference to ticks, and page takes one to
    // poller and recordingFiles.
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage page{context, poller, recordingFiles, clock};

    LineWindow() { page.addTo(form); }
    LineSettingsDialog::Controls dialog()
    {
        // The click comes first because it opens the dialog whose controls are returned. It comes
        // back with the dialog still open, so a test can go on working it.
        page.controls().lineSettings->click();
        return form.lineSettingsDialog()->controls();
    }
};

TEST(LineSettingsWindow, ChosenOnTheMonitorPageTakenAtTheNextOpenAndKeptInIspIni)
{
    // This window lives to the end of the test, since the second window reads isp.ini from its
    // folder.
    auto f = std::make_unique<LineWindow>();
    LineSettingsDialog::Controls c = f->dialog();
    ASSERT_TRUE(f->form.lineSettingsDialog()->isVisible());
    EXPECT_EQ(c.parity->currentText(), QStringLiteral("None"));
    EXPECT_EQ(c.stopBits->currentText(), QStringLiteral("1"));
    EXPECT_EQ(c.echo->currentText(), QStringLiteral("Auto"));

    // Cancelled: nothing changes.
    c.parity->setCurrentIndex(2);
    c.buttons->button(QDialogButtonBox::Cancel)->click();
    f->openLink();
    EXPECT_EQ(f->comm.parity(), Comm::Parity::None);
    f->ui.Button13->click(); // closed

    c = f->dialog();
    EXPECT_EQ(c.parity->currentText(), QStringLiteral("None"));
    // These indexes stand for Even, 2 stop bits and Off, as the checks after OK show.
    c.parity->setCurrentIndex(1);
    c.stopBits->setCurrentIndex(1);
    c.echo->setCurrentIndex(2);
    c.buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(f->form.lineSettingsDialog()->isVisible());
    EXPECT_EQ(f->link.echoMode(), DriveLink::EchoMode::Off); // at once
    EXPECT_EQ(f->comm.parity(), Comm::Parity::None);         // at the next open
    f->ui.ComSelBox->setEditText(QStringLiteral("drive"));
    f->ui.Button13->click();
    EXPECT_EQ(f->comm.parity(), Comm::Parity::Even);
    EXPECT_EQ(f->comm.stopBits(), 2);
    // One start bit, 8 data bits, the parity bit and 2 stop bits make 12.
    EXPECT_EQ(f->comm.bitsPerChar(), 12); // and the link times its frames by it
    EXPECT_EQ(f->link.echoMode(), DriveLink::EchoMode::Off);

    f->form.show();
    f->form.close();
    const QString path = f->settings.filePath(QStringLiteral("isp.ini"));
    const QString text = iniText(path);
    // The line breaks on both sides make each check match a whole line, so "stopbits=2" cannot be
    // found inside a longer value.
    for (const char *line : {"\nparity=E\n", "\nstopbits=2\n", "\necho=off\n", "\nrecentports=drive\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << '\n' << text.toStdString();

    // The next start shows them in the dialog, and the link takes the echo
    // setting as the port opens.
    WindowFixture next;
    AppContext context{next.comm, next.link, next.session, next.notes, next.files, f->settings.path(),
                       next.settings.filePath(QStringLiteral("dev"))};
    TForm1 again(context);
    EXPECT_EQ(again.lineSettings().parity, Comm::Parity::Even);
    EXPECT_EQ(again.lineSettings().stopBits, 2);
    EXPECT_EQ(again.lineSettings().echo, DriveLink::EchoMode::Off);
    EXPECT_EQ(again.ui()->ComSelBox->currentText(), QStringLiteral("drive"));
    again.showLineSettings();
    const LineSettingsDialog::Controls shown = again.lineSettingsDialog()->controls();
    EXPECT_EQ(shown.parity->currentText(), QStringLiteral("Even"));
    EXPECT_EQ(shown.stopBits->currentText(), QStringLiteral("2"));
    EXPECT_EQ(shown.echo->currentText(), QStringLiteral("Off"));
    again.lineSettingsDialog()->reject();
    // No port name is typed here: "drive" is already in the box, from the recent ports in the
    // file.
    again.ui()->Button13->click();
    EXPECT_EQ(next.comm.parity(), Comm::Parity::Even);
    EXPECT_EQ(next.link.echoMode(), DriveLink::EchoMode::Off);
}

} // namespace
