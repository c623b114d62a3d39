/*
 * Runs the drive search and the notice about a silent drive through the main window, against a
 * simulated drive that cannot be heard with the window's settings. UnknownDrive sets up that
 * mismatch and opens the port. Time and replies are both moved by hand: a test either advances the
 * timer itself or calls run(), which delivers waiting replies and otherwise lets time pass. The
 * tests follow a search that finds the drive, one that finds nothing or is cancelled, and a plain
 * read that meets silence and is answered, stopped or given up.
 */
#include "uifixture.h"

#include "drivecommands.h"
#include "finddrivedialog.h"
#include "silencenotice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

using P = Comm::Parity;

// The window's port open at 9600 8N1 to address 1, where nothing answers:
// the drive is at 19200 8E1, address 7, and hears nothing else.
struct UnknownDrive : WindowFixture {
    UnknownDrive()
    {
        // The address is checked by the drive model, the line settings by the fault hook below; a
        // request must match both to be answered.
        drive.setAddress(7);
        comm.fault = [this](const std::vector<uint8_t> &) {
            // Looked up for each frame, so the drive becomes audible as soon as a search switches
            // the port to 19200 and even parity.
            const bool heard = comm.baudRate() == 19200 && comm.parity() == P::Even;
            return heard ? MemoryComm::Fault::None : MemoryComm::Fault::Lost;
        };
        // Rate, address and port name are filled in before the click, which opens the port with
        // them.
        ui.ComboBox2->setCurrentIndex(ui.ComboBox2->findText(QStringLiteral("9600")));
        ui.Edit1->setText(QStringLiteral("1"));
        ui.ComSelBox->setEditText(QStringLiteral("drive"));
        ui.Button13->click();
    }

    // Answers what the drive answers; otherwise lets the link's waits run out.
    template <typename Until> void run(Until done)
    {
        // The step limit keeps a search that never ends from hanging the test; the expectations
        // after the call then fail instead. Time moves by 1 ms, and only when no reply is waiting,
        // so a reply is never overtaken by a timeout.
        for (int step = 0; step < 200000 && !done(); ++step) {
            if (comm.waiting() > 0)
                comm.deliver();
            else
                timer.advance(1);
        }
    }

    FindDriveDialog &openSearch()
    {
        form.showFindDrive();
        FindDriveDialog *dialog = form.findDriveDialog();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
};

TEST(FindDriveWindow, FindsTheDriveAndOnlyWhenPickedWorksWithIt)
{
    UnknownDrive f;
    // A copy by value, compared after the search to show that probing left the window's registers
    // alone.
    const RegisterBlock before = f.session.image().words();
    FindDriveDialog &dialog = f.openSearch();
    const FindDriveDialog::Controls &c = dialog.controls();
    // The defaults: every listed rate with the one in use first, none and even, 1 to 247.
    ASSERT_EQ(c.bauds->count(), 9);
    EXPECT_EQ(c.bauds->item(0)->text(), QStringLiteral("9600"));
    EXPECT_TRUE(c.parityNone->isChecked());
    EXPECT_TRUE(c.parityEven->isChecked());
    EXPECT_FALSE(c.parityOdd->isChecked());
    EXPECT_EQ(c.firstAddress->value(), 1);
    EXPECT_EQ(c.lastAddress->value(), 247);
    EXPECT_TRUE(c.stopAtFirst->isChecked());
    EXPECT_EQ(c.port->currentText(), QStringLiteral("drive"));

    // Behind a raw TCP port or a gateway only the addresses are searched.
    for (const char *network : {"tcp://cabinet:4001", "modbus-tcp://gateway"}) {
        c.port->setEditText(QString::fromLatin1(network));
        // The plan is worked out from the controls as they stand. With a network port it has a
        // single line, as the serial settings are not varied there.
        EXPECT_EQ(dialog.plan().lines().size(), 1u) << network;
    }
    c.port->setEditText(QStringLiteral("rfc2217://cabinet:4001"));
    // 9 rates times 2 parities, none and even, make 18 lines.
    EXPECT_EQ(dialog.plan().lines().size(), 18u) << "RFC 2217 sets the remote line";
    c.port->setEditText(QStringLiteral("drive"));
    // Each line is tried with each address: 18 * 247 = 4446 probes.
    EXPECT_EQ(dialog.plan().size(), 18u * 247);

    // Still includes the drive's address 7, but cuts the plan to 18 * 10 = 180 probes at most.
    c.lastAddress->setValue(10);
    c.search->click();
    // The same button starts and cancels the search; its text tells which it will do.
    EXPECT_EQ(c.search->text(), QStringLiteral("Cancel"));
    f.run([&] { return dialog.search().end() != DriveSearch::End::Running; });

    ASSERT_EQ(c.found->rowCount(), 1);
    EXPECT_EQ(c.found->item(0, 0)->text(), QStringLiteral("7"));
    EXPECT_EQ(c.found->item(0, 1)->text(), QStringLiteral("19200"));
    EXPECT_EQ(c.found->item(0, 2)->text(), QStringLiteral("Even"));
    // The edition comes from the high byte of register 0.
    EXPECT_EQ(c.found->item(0, 3)->text(), editionName(f.drive.registers()[0] >> 8));
    EXPECT_TRUE(c.use->isEnabled());
    // Until the user picks it, the window's port and the copy are as they were.
    EXPECT_TRUE(f.comm.isOpen());
    // The search had to go through 19200 and even parity to find the drive, so these values show
    // that it put the line back afterwards.
    EXPECT_EQ(f.comm.baudRate(), 9600);
    EXPECT_EQ(f.comm.parity(), P::None);
    EXPECT_EQ(f.link.terminalAddress(), 1);
    EXPECT_EQ(f.session.image().words(), before);
    EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();

    // Picking the row carries the found rate, address and parity over to the window, reopens the
    // port with them and starts a read.
    c.use->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(f.ui.ComboBox2->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(f.ui.Edit1->text(), QStringLiteral("7"));
    EXPECT_EQ(f.form.lineSettings().parity, P::Even);
    EXPECT_TRUE(f.form.linkOpen());
    EXPECT_EQ(f.comm.baudRate(), 19200);
    EXPECT_EQ(f.comm.parity(), P::Even);
    // Delivers the reply to that read; before it the copy holds nothing from this drive.
    f.comm.deliver();
    EXPECT_TRUE(f.session.image().fromDrive(DriveVariant)) << "it was read";
    EXPECT_EQ(f.session.image().words()[8], f.drive.registers()[8]);
}

TEST(FindDriveWindow, CancelledOrEmptyTheWindowsPortIsBackAsItWas)
{
    UnknownDrive f;
    FindDriveDialog &dialog = f.openSearch();
    const FindDriveDialog::Controls &c = dialog.controls();
    // Addresses 1 to 5 on 18 lines give 90 probes, and the search runs to its end without an
    // answer.
    c.lastAddress->setValue(5); // the drive's address is not among them
    c.search->click();
    f.run([&] { return dialog.search().end() != DriveSearch::End::Running; });
    EXPECT_EQ(c.found->rowCount(), 0);
    EXPECT_TRUE(c.status->text().startsWith(QStringLiteral("No drive answered on drive"))) << c.status->text().toStdString();
    EXPECT_FALSE(c.use->isEnabled());

    // The full range makes the search long enough to be still running after the 500 ms below.
    c.lastAddress->setValue(247);
    c.search->click();
    f.timer.advance(500);
    c.search->click(); // "Cancel"
    EXPECT_EQ(dialog.search().end(), DriveSearch::End::Cancelled);
    // Counted after the cancel, so a single probe sent in the next two seconds would show.
    const size_t sent = f.comm.written.size();
    f.timer.advance(2000);
    EXPECT_EQ(f.comm.written.size(), sent);
    EXPECT_EQ(f.comm.baudRate(), 9600);
    EXPECT_EQ(f.comm.parity(), P::None);
    EXPECT_EQ(f.link.terminalAddress(), 1);
    // Restoring the line is not enough: the link's queue must be released as well once the search
    // is over.
    EXPECT_FALSE(f.link.queue().held());
    EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();
}

TEST(FindDriveWindow, ASilentReadSaysSoAfterTwoSecondsAndGoesOnAsking)
{
    UnknownDrive f;
    SilenceNotice *notice = f.form.silenceNotice();
    f.ui.Button12->click();
    // Stops 300 ms short of the limit; the 400 ms further down then end 100 ms past it, so the
    // notice is pinned to that moment.
    f.timer.advance(DriveCommands::kSilenceNoticeMs - 300);
    // isVisibleTo asks whether the notice would show along with the form, so it does not depend on
    // the form being on screen.
    EXPECT_FALSE(notice->isVisibleTo(&f.form));
    f.timer.advance(400);
    ASSERT_TRUE(notice->isVisibleTo(&f.form));
    EXPECT_TRUE(notice->text()->text().contains(QStringLiteral("address 1 on drive at 9600 baud, 8N1")))
        << notice->text()->text().toStdString();
    const size_t sent = f.comm.written.size();
    f.timer.advance(1000);
    EXPECT_GT(f.comm.written.size(), sent) << "the retries go on";
    EXPECT_TRUE(f.notes.messages.isEmpty());

    // An answer takes it away: the drive, now heard.
    f.comm.fault = nullptr;
    // The read under way still asks address 1 at 9600 8N1, so the drive is moved there and, with
    // the hook gone, the next retry gets its answer.
    f.drive.setAddress(1);
    f.run([&] { return !f.session.commands().reading(); });
    EXPECT_FALSE(notice->isVisibleTo(&f.form));
    EXPECT_TRUE(f.session.image().fromDrive(DriveVariant));
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(FindDriveWindow, StopEndsTheRetriesQuietlyAndGivingUpOffersTheSearch)
{
    {
        UnknownDrive f;
        f.ui.Button12->click();
        // Past the two seconds, so the notice with its Stop button is up while the retries are
        // still going on.
        f.timer.advance(2500);
        f.form.silenceNotice()->stopButton()->click();
        const size_t sent = f.comm.written.size();
        // The same 20 seconds in which the unstopped read below gives up with a message, so the
        // quiet here is the effect of Stop.
        f.timer.advance(20000);
        EXPECT_EQ(f.comm.written.size(), sent) << "no retry after Stop";
        EXPECT_TRUE(f.notes.messages.isEmpty()) << "no box after Stop";
        EXPECT_FALSE(f.session.commands().reading());
    }
    {
        UnknownDrive f;
        // Makes the test's notifier accept the offer, as if the user had clicked Find Drive; this
        // is what opens the dialog checked at the end.
        f.notes.takeOffer = true;
        f.ui.Button12->click();
        f.timer.advance(20000);
        EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("overtime")});
        ASSERT_EQ(f.notes.offers.size(), 1);
        EXPECT_TRUE(f.notes.offers[0].startsWith(QStringLiteral("No drive answered at address 1 on drive at 9600 "
                                                                "baud, 8N1. Check the drive's address")));
        EXPECT_TRUE(f.notes.offers[0].endsWith(QStringLiteral("[Find Drive...]")));
        EXPECT_FALSE(f.form.silenceNotice()->isVisibleTo(&f.form)) << "the box replaces the notice";
        ASSERT_NE(f.form.findDriveDialog(), nullptr) << "the offer opens the search";
        EXPECT_TRUE(f.form.findDriveDialog()->isVisible());
    }
}

} // namespace
