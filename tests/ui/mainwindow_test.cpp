/*
 * Works the main window as a user would, with a modelled drive behind an in-memory port, and
 * checks what is shown, which frames go out and what the user is told. Layout tests compare the
 * widgets with the kLayout table. In the display, editing and file tests, values pass from the
 * drive model through the link into the session's image and on to the fields, and acknowledgements
 * arrive when a test calls deliver(). The last group shows real message boxes instead of recording
 * the messages, so it runs an event loop, and BoxWindow closes the boxes left open.
 */
#include "uifixture.h"
#include "../link/linkfixture.h"
#include "paramfile.h"

#include "layoutrows.h"

#include "boxnotifier.h"
#include "specialfiles.h"
#include "filebytes.h"

#include "display.h"
#include "framelog.h"
#include "gauge.h"
#include "helplabel.h"
#include "lampshape.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// Tries the widget kinds in turn and returns the text of the first that fits. Anything else, such
// as a lamp or a plain container, gives a null string, so a row that expects text from such a
// widget fails its comparison.
QString shownText(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        return group->title();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *list = qobject_cast<QComboBox *>(w))
        return list->currentText();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return memo->toPlainText();
    return {};
}

TEST(MainWindowLayout, EveryControlHasItsKindPlaceSizeAndText)
{
    WindowFixture f;
    for (const LayoutRow &row : kLayout) {
        SCOPED_TRACE(row.name);
        auto *w = f.form.findChild<QWidget *>(QLatin1String(row.name));
        // A missing control ends the test here, because the checks below use the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(row.className)) << w->metaObject()->className();
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(row.parent));
        // The position is relative to the parent widget, so it means something only together with
        // the parent check above it.
        EXPECT_EQ(w->pos(), QPoint(row.x, row.y));
        if (!row.fitsText) {
            EXPECT_EQ(w->size(), QSize(row.w, row.h));
        }
        // The settings load replaces the port and rate texts at start.
        const bool loaded = QLatin1String(row.name) == QLatin1String("ComSelBox")
            || QLatin1String(row.name) == QLatin1String("ComboBox2");
        // A row without a text is not compared. The two loaded lists are left out because their
        // texts come from the settings and not from the design.
        if (row.text && !loaded) {
            EXPECT_EQ(shownText(w), QString::fromUtf8(row.text));
        }
    }
    // The warning rows.
    const char *captions[] = {"Short：", "Hall value Err：", "HALL Palse Err:", "Over current：", "Low voltage：",
                              "Over voltage：", "Soft Disable："};
    const char *captionNames[] = {"Label30", "Label31", "Label32", "Label34", "Label35", "Label36", "Label53"};
    const char *shapes[] = {"Shape1", "Shape2", "Shape3", "Shape4", "Shape5", "Shape6", "Shape8"};
    const char *values[] = {"Label37", "Label38", "Label39", "Label40", "Label41", "Label42", "Label54"};
    const int shapeTops[] = {21, 41, 59, 79, 99, 119, 139};
    const int valueHeights[] = {15, 15, 13, 13, 13, 13, 13};
    // The arrays run in parallel, one index to a warning row, and must stay seven long. Index 2,
    // for example, is Label32 at (12, 60), Shape3 with its top at 59 and Label39 at (136, 60), 13
    // high. The control numbers have gaps, as index 6 is Shape8 with Label53 and Label54, so they
    // cannot be worked out from the index.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(captions[i]);
        auto *caption = f.form.findChild<QLabel *>(QLatin1String(captionNames[i]));
        EXPECT_EQ(caption->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(caption->pos(), QPoint(12, 20 * (i + 1)));
        auto *shape = f.form.findChild<LampShape *>(QLatin1String(shapes[i]));
        EXPECT_EQ(shape->geometry(), QRect(112, shapeTops[i], 15, 15));
        EXPECT_EQ(shape->color(), QColor(Qt::white));
        auto *value = f.form.findChild<QLabel *>(QLatin1String(values[i]));
        EXPECT_EQ(value->geometry(), QRect(136, 20 * (i + 1), 29, valueHeights[i]));
        EXPECT_EQ(value->parentWidget(), f.ui.GroupBox11);
    }
    EXPECT_EQ(f.ui.Button3->geometry(), QRect(32, 164, 69, 21));
    EXPECT_EQ(f.ui.Label43->text(), QStringLiteral("速度积分:"));
    EXPECT_EQ(f.ui.Label43->parentWidget(), &f.form);
    EXPECT_EQ(f.ui.PageControl1->geometry(), QRect(0, 0, 765, 504));
    EXPECT_EQ(f.ui.PageControl1->tabText(0), QStringLiteral("Parameter settings"));
    EXPECT_EQ(f.ui.PageControl1->tabText(1), QStringLiteral("Help"));
    EXPECT_EQ(f.ui.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("Brushless DC drive configuration software Korvane"));
    EXPECT_EQ(f.ui.Edit1->maxLength(), 3);
    // Design-time texts of lists are texts only: nothing selected.
    for (QComboBox *list : {f.ui.ComboBox1, f.ui.ComboBox3, f.ui.ComboBox4, f.ui.ComboBox5, f.ui.ComboBox6,
                            f.ui.ComboBox7})
        EXPECT_EQ(list->currentIndex(), -1) << list->objectName().toStdString();
    // The text shown is not that of the first entry, so a list that selected entry 0 at start
    // would be noticed here.
    EXPECT_EQ(f.ui.ComboBox7->currentText(), QStringLiteral("low Level Brake"));
    EXPECT_EQ(f.ui.ComboBox7->itemText(0), QStringLiteral("high Level Brake"));
}

TEST(MainWindowLayout, TabVisitsTheControlsInTheirOrderThroughTheHiddenOnes)
{
    WindowFixture f;
    // The page-level order, each group box expanded in its own tab order.
    std::vector<const LayoutRow *> pageLevel;
    // The expected order comes from the table in two steps: first the controls directly on the
    // page by their tab number, then, in place of each group box, the controls inside it by
    // theirs. The group box itself does not appear in the result.
    for (const LayoutRow &row : kLayout) {
        if (QLatin1String(row.parent) == QLatin1String("TabSheet1"))
            pageLevel.push_back(&row);
    }
    std::sort(pageLevel.begin(), pageLevel.end(), [](auto *a, auto *b) { return a->tab < b->tab; });
    QStringList expected;
    for (const LayoutRow *container : pageLevel) {
        if (QLatin1String(container->className) != QLatin1String("QGroupBox")) {
            expected.append(QLatin1String(container->name));
            continue;
        }
        std::vector<const LayoutRow *> inside;
        for (const LayoutRow &row : kLayout) {
            // A negative tab number keeps a control out of the order, as for one that Tab does not
            // stop at.
            if (QLatin1String(row.parent) == QLatin1String(container->name) && row.tab >= 0)
                inside.push_back(&row);
        }
        // Button3 is put at the head of its group by hand. The rows of the table that follow are
        // sorted among themselves and do not affect it.
        if (QLatin1String(container->name) == QLatin1String("GroupBox11"))
            expected.append(QStringLiteral("Button3"));
        std::sort(inside.begin(), inside.end(), [](auto *a, auto *b) { return a->tab < b->tab; });
        for (const LayoutRow *row : inside)
            expected.append(QLatin1String(row->name));
    }
    QStringList chain;
    QWidget *w = f.ui.ComSelBox;
    // The focus chain is a ring, so the walk ends when it is back at its first widget. The test is
    // at the foot of the loop because the start and the end are the same widget.
    do {
        // Hidden controls stay in the chain, since visibility is not asked. Left out are widgets
        // that Tab does not reach, those outside this page, and the inner parts of Qt's own
        // widgets, which have no name or one that begins with "qt_".
        if (w->focusPolicy() & Qt::TabFocus && f.ui.TabSheet1->isAncestorOf(w) && !w->objectName().isEmpty()
            && !w->objectName().startsWith(QLatin1String("qt_")))
            chain.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != f.ui.ComSelBox);
    EXPECT_EQ(chain, expected);
}

TEST(MainWindowLayout, HelpTextIsExact)
{
    WindowFixture f;
    // The wording, the odd spellings, the double blanks and the no-break spaces (0xA0) are all
    // part of what is compared, so a correction to the text has to be made here as well.
    const QStringList lines = {
        QStringLiteral("In the operating software before you read the following"),
        QString(),
        QStringLiteral("1, confirm that the drive is connected properly with the computer hardware, and "),
        QStringLiteral("    then select and open the serial port"),
        QString(),
        QStringLiteral("2, the use of this software should comply with \"'Read - change - write\" rules. "),
        QStringLiteral("    Press \"read data to PC\" will show the data. Then you want to "),
        QStringLiteral("    be more") + QChar(0xA0) + QStringLiteral(" Change the value of the change, press the Enter key after the "),
        QStringLiteral("    change  takes effect after the data."),
        QStringLiteral("3, if it is continuous observation parameters, continuous click \"read data into "),
        QStringLiteral("    the computer\" update parameter values."),
        QString(),
        QStringLiteral("4, adjust parameters press' \"Save EEPROM\" to save, to prevent parameters "),
        QStringLiteral("    after power loss. Stop when you save EEPROM") + QChar(0xA0) + QChar(0xA0)
            + QStringLiteral(" To save, otherwise it may"),
        QStringLiteral("    cause harm to the motor."),
        QString(),
        QStringLiteral("5, the specific parameter settings and content description please refer to the"),
        QStringLiteral("    software manual."),
    };
    // The lines are joined by a carriage return alone, without a line feed.
    EXPECT_EQ(f.ui.Label51->text(), lines.join(QLatin1Char('\r')));
    // The length counts the 17 carriage returns between the 18 lines. It catches a character lost
    // from both copies of the text at once.
    EXPECT_EQ(f.ui.Label51->text().size(), 847);
    EXPECT_EQ(f.ui.Label51->geometry(), QRect(48, 52, 597, 393));
    EXPECT_EQ(f.ui.Label51->font().pixelSize(), 16);
    EXPECT_EQ(f.ui.Label51->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    EXPECT_EQ(f.ui.Label51->palette().color(QPalette::Window), QColor(192, 192, 192));
}

TEST(MainWindowLayout, KeepsItsDesignedSizeAgainstResizeRequests)
{
    WindowFixture f;
    f.form.show();
    const QSize designed(765, 504);
    EXPECT_EQ(f.form.size(), designed);
    EXPECT_EQ(f.form.minimumSize(), designed);
    EXPECT_EQ(f.form.maximumSize(), designed);
    // The sizes ask for more in both directions, less in both, and more in just one, so a limit
    // missing on one side or one axis shows up.
    for (const QSize &asked : {QSize(900, 700), QSize(300, 200), QSize(765, 700), QSize(1000, 504)}) {
        SCOPED_TRACE(asked.width());
        f.form.resize(asked);
        EXPECT_EQ(f.form.size(), designed);
        // setGeometry is tried as well as resize, because it sets the position and the size in one
        // call.
        f.form.setGeometry(QRect(QPoint(10, 10), asked));
        EXPECT_EQ(f.form.size(), designed);
    }
    EXPECT_FALSE(f.form.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(GaugeWidget, ClampsAndRepaintsOnlyOnChange)
{
    Gauge gauge;
    // The rows share one gauge, so their order decides the count of repaints. The value is clamped
    // before it is compared: -5 becomes 0 and repaints, and the 0 that follows is then no change.
    const std::pair<int, int> rows[] = {{50, 50}, {150, 100}, {-5, 0}, {0, 0}, {100, 100}};
    for (auto [in, shown] : rows) {
        gauge.setValue(in);
        EXPECT_EQ(gauge.value(), shown) << in;
    }
    EXPECT_EQ(gauge.repaintRequests(), 4); // 50, 100, 0, (0 again: none), 100
    gauge.setValue(100);
    EXPECT_EQ(gauge.repaintRequests(), 4);
}

TEST(GaugeWidget, PaintsAtMostOnceAFrameHoweverOftenItChanges)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            // The comparison adds 1 for a paint and 0 for anything else. Returning false lets the
            // event go on to the gauge, which still paints.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    Gauge gauge;
    gauge.resize(100, 20);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
    // The first paint of the new window is worked off before the filter goes in, so it is not
    // counted.
    QCoreApplication::processEvents();
    gauge.installEventFilter(&counter);
    // Twenty changes, from 5 to 100, in far less than a frame. They have to end in a single paint
    // that shows the last value.
    for (int i = 1; i <= 20; ++i)
        gauge.setValue(i * 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0); // nothing before the frame ends
    EXPECT_TRUE(gauge.repaintPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000));
    // Room for two more frames: no further paint without a change.
    QEventLoop loop;
    // Three frame times leave room for the paint already seen and two more. The loop has to run
    // for real, because the gauge's own timer fires only while events are handled.
    QTimer::singleShot(3 * Gauge::kFrameMs, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(gauge.value(), 100);
    // With this attribute Qt does not clear the background before a paint, so the gauge has to
    // cover its whole area itself.
    EXPECT_TRUE(gauge.testAttribute(Qt::WA_OpaquePaintEvent));
}

// Counts the events of one type that reach the objects it filters.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type t) : type(t) {}
    QEvent::Type type;
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Adds 1 when the type matches and 0 otherwise. The false below passes the event on, so
        // counting does not change how the filtered widget behaves.
        count += e->type() == type;
        return false;
    }
};

TEST(GaugeWidget, CatchesUpAtAPauseOnlyWhenItsLastPaintIsAFrameOld)
{
    int64_t nowMs = 1000;
    Gauge gauge;
    // The clock is set before the window is shown, so the first paint is already stamped with the
    // test's time.
    gauge.setClock([&] { return nowMs; });
    gauge.resize(100, 20);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
    QCoreApplication::processEvents(); // painted at 1000

    gauge.catchUp(); // nothing waits: nothing to do
    EXPECT_FALSE(gauge.repaintPending());
    nowMs = 1008;
    gauge.setValue(30);
    // With a frame of 16 ms, a change at 1008 is first put off to 1024, counted from the change.
    EXPECT_EQ(gauge.repaintWaitMs(), Gauge::kFrameMs); // a frame after the change: 1024
    nowMs = 1010;
    gauge.catchUp();
    // The catch-up at 1010 counts from the last paint instead: 1000 + 16 - 1010 leaves 6 ms. It
    // shortens the wait but does not paint early.
    EXPECT_EQ(gauge.repaintWaitMs(), 6); // a frame after the last paint: 1016
    nowMs = 1000 + Gauge::kFrameMs;
    gauge.catchUp();
    // At 1016 the last paint is a whole frame old, so the repaint is handed to Qt and nothing is
    // pending any more. The paint itself comes with the next processing of events, which is why a
    // filter installed after this point still counts it.
    EXPECT_FALSE(gauge.repaintPending());
    EventCounter paints(QEvent::Paint);
    gauge.installEventFilter(&paints);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
}

TEST(FullDisplay, AReadThatPausesTheExchangePaintsTheGaugeWithTheValuesAtMostOnceAFrame)
{
    int64_t nowMs = 0;
    WindowFixture f;
    f.ui.Gauge1->setClock([&] { return nowMs; });
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    QCoreApplication::processEvents(); // painted at 0
    // A thousand milliseconds after the first paint, so the gauge may catch up as soon as the read
    // pauses.
    nowMs = 1000;
    f.openLink();
    f.readDrive();
    EXPECT_EQ(f.ui.Gauge1->value(), 100);
    EXPECT_FALSE(f.ui.Gauge1->repaintPending()); // the last paint is old: at once
    QCoreApplication::processEvents();           // painted at 1000
    // Only 5 ms after the paint at 1000. The gauge stands at 100 after this read as after the last
    // one, so a repaint that is pending shows that the value moved in between.
    nowMs = 1005;
    f.readDrive();
    EXPECT_TRUE(f.ui.Gauge1->repaintPending()); // within the frame: at its end
}

TEST(FullDisplay, NewValueTextsAskNoLayoutOfTheirGroupBoxes)
{
    // The counter is declared before the window, so it outlives the widgets it filters.
    EventCounter layouts(QEvent::LayoutRequest);
    WindowFixture f;
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    f.openLink();
    f.readDrive();
    QCoreApplication::processEvents();
    // The filters go in after a first full read, when the window has settled. What they count
    // comes from the second read alone.
    for (QWidget *w : f.form.findChildren<QWidget *>())
        w->installEventFilter(&layouts);
    // The register is in hundredths of a volt: 2460 is 24.6 V, shown without the last zero. The
    // text differs from the first read, so the label really has a new text to set.
    f.drive.setReg(SupplyVoltage, 2460);
    f.drive.setReg(WarningStates, 0x7F);
    f.readDrive();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.ui.Label21->text(), QStringLiteral("24.6 V"));
    EXPECT_EQ(f.ui.Label39->text(), QStringLiteral("yes"));
    EXPECT_EQ(layouts.count, 0);
}

TEST(FullDisplay, ShowsTheImageInPointAndCommaLocales)
{
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The default locale is set before the window is built, so the window and its fields start
        // out in it.
        QLocale::setDefault(locale);
        WindowFixture f;
        const QString sep = locale.decimalPoint();
        f.drive.setReg(DriveVariant, 0x0500);
        // Current and voltage are in hundredths, so 1234 reads 12.34 and 2450 reads 24.5. The rise
        // time below is in tenths, and 15 reads 1.5.
        f.drive.setReg(CurrentLimit, 1234);
        f.drive.setReg(AdcOffset, 8192);
        f.drive.setReg(SupplyVoltage, 2450);
        // 0x0044 has bits 2 and 6 set. Bit 2 is the third warning row, Shape3 with Label39, which
        // turns red and says yes. Bit 0 is clear, so Shape1 stays green and Label37 says no.
        f.drive.setReg(WarningStates, 0x0044);
        // The high byte, 3, selects Deg_240 and the low byte, 4, selects the 4 pair entry.
        f.drive.setReg(HallPhasePolePair, 0x0304);
        f.drive.setReg(InputSelect, 3);
        f.drive.setReg(SignalPolarity, 0x0006);
        f.drive.setReg(RiseTime, 15);
        f.openLink();
        f.readDrive();
        EXPECT_EQ(f.form.windowTitle(), QStringLiteral(" Brushless DC drive configuration software Korvane--Vision_B"));
        EXPECT_EQ(f.ui.Edit5->text(), QStringLiteral("12") + sep + QStringLiteral("34"));
        EXPECT_EQ(f.ui.Label23->text(), QStringLiteral("0") + sep + QStringLiteral("63 V"));
        EXPECT_EQ(f.ui.Label21->text(), QStringLiteral("24") + sep + QStringLiteral("5 V"));
        EXPECT_EQ(f.ui.Edit8->text(), QStringLiteral("1") + sep + QStringLiteral("5"));
        EXPECT_EQ(f.ui.Edit2->text(), QStringLiteral("300"));
        EXPECT_EQ(f.ui.Label39->text(), QStringLiteral("yes"));
        EXPECT_EQ(f.ui.Shape3->color(), QColor(255, 0, 0));
        EXPECT_EQ(f.ui.Label37->text(), QStringLiteral("no"));
        EXPECT_EQ(f.ui.Shape1->color(), QColor(0, 128, 0));
        EXPECT_EQ(f.ui.ComboBox1->currentText(), QStringLiteral("Deg_240"));
        EXPECT_EQ(f.ui.ComboBox3->currentText(), QStringLiteral("4 pair"));
        EXPECT_EQ(f.ui.ComboBox4->currentText(), QStringLiteral("X1,X2,X3 Sel mode1"));
        EXPECT_EQ(f.ui.ComboBox5->currentText(), QStringLiteral("Active low"));
        EXPECT_EQ(f.ui.ComboBox7->currentText(), QStringLiteral("low Level Brake"));
        EXPECT_EQ(f.ui.ComboBox6->currentText(), QStringLiteral("high Level Positive"));
        EXPECT_EQ(f.ui.Gauge1->value(), 100);
        // Selections set by the display sent nothing: only the read went out.
        EXPECT_EQ(f.comm.written.size(), 1u);

        // A pole-pair code outside the table keeps the list; a mode above 4 clears it.
        f.drive.setReg(HallPhasePolePair, 0x0310);
        // Both values are outside their lists, and the two lists differ in what they do. The low
        // byte 0x10 set above asks for 16 pole pairs and leaves "4 pair" standing, while mode 130
        // takes the selection and the text away.
        f.drive.setReg(InputSelect, 130);
        f.readDrive();
        EXPECT_EQ(f.ui.ComboBox3->currentText(), QStringLiteral("4 pair"));
        EXPECT_EQ(f.ui.ComboBox4->currentIndex(), -1);
        EXPECT_EQ(f.ui.ComboBox4->currentText(), QString());
        EXPECT_EQ(f.comm.written.size(), 2u);
    }
    // The default locale belongs to the whole process, so a comma locale left here would change
    // the number texts in later tests.
    QLocale::setDefault(QLocale::c());
}

TEST(LinkButton, OpensWithAGoodAddressAndAlwaysCloses)
{
    WindowFixture f;
    EXPECT_EQ(f.ui.ComboBox2->currentText(), QStringLiteral("9600")); // no isp.ini: index 3
    EXPECT_EQ(f.ui.Edit1->text(), QStringLiteral("1"));
    f.ui.Edit1->setText(QStringLiteral("7"));
    f.openLink();
    EXPECT_EQ(f.ui.Button13->text(), QStringLiteral("Close COM Port"));
    EXPECT_TRUE(f.comm.isOpen());
    EXPECT_EQ(f.comm.commName(), QStringLiteral("drive"));
    EXPECT_EQ(f.comm.baudRate(), 9600);
    EXPECT_EQ(f.link.terminalAddress(), 7);
    f.ui.Button12->click();
    ASSERT_EQ(f.comm.written.size(), 1u);
    // The first byte of a frame is the terminal address, so the 7 typed before the opening is the
    // one in use.
    EXPECT_EQ(f.comm.written[0][0], 7);

    // Closing reads no text: bad ones do not keep the port open.
    f.ui.Edit1->setText(QStringLiteral("300"));
    f.ui.ComboBox2->setEditText(QString());
    f.ui.Button13->click();
    EXPECT_TRUE(f.notes.errors.isEmpty());
    EXPECT_FALSE(f.comm.isOpen());
    EXPECT_EQ(f.ui.Button13->text(), QStringLiteral("Open COM Port"));
    // The 300 typed while the port was open has not replaced the address taken at the opening.
    EXPECT_EQ(f.link.terminalAddress(), 7);
}

// The port says whether it is open; the caption only follows. A caption
// worded otherwise, by a translation or by mistake, changes nothing.
TEST(LinkButton, OpensAndClosesAsThePortIsWhateverTheCaptionSays)
{
    WindowFixture f;
    f.ui.ComSelBox->setEditText(QStringLiteral("drive"));
    // Closed, under the caption of an open port.
    f.ui.Button13->setText(QStringLiteral("Close COM Port"));
    f.ui.Button13->click();
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('|').toStdString();
    ASSERT_TRUE(f.comm.isOpen());
    EXPECT_EQ(f.ui.Button13->text(), QStringLiteral("Close COM Port"));
    // The address field is locked while the port is open and free again once it is closed, so it
    // serves here as a second sign of the port's state beside the caption.
    EXPECT_TRUE(f.ui.Edit1->isReadOnly());
    learnAdapter(f.link, f.comm);

    // Open, under the closed port's caption, then another wording: a read
    // goes out, and the button closes it.
    for (const QString &caption : {QStringLiteral("Open COM Port"), QString::fromUtf8("Port \u00f6ffnen")}) {
        SCOPED_TRACE(caption.toStdString());
        f.ui.Button13->setText(caption);
        // Frames sent while the port was being opened are dropped, so the count below is of the
        // read alone.
        f.comm.written.clear();
        f.ui.Button12->click();
        EXPECT_EQ(f.comm.written.size(), 1u);
        f.comm.deliver(1);
        f.ui.Button13->setText(caption);
        f.ui.Button13->click();
        EXPECT_FALSE(f.comm.isOpen());
        EXPECT_EQ(f.ui.Button13->text(), QStringLiteral("Open COM Port"));
        EXPECT_FALSE(f.ui.Edit1->isReadOnly());
        // And opens again.
        f.ui.Button13->setText(caption);
        f.ui.Button13->click();
        EXPECT_TRUE(f.comm.isOpen());
        EXPECT_EQ(f.ui.Button13->text(), QStringLiteral("Close COM Port"));
        learnAdapter(f.link, f.comm);
    }
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('|').toStdString();
}

TEST(LinkButton, RefusesABadAddressRateOrPortAndStaysClosed)
{
    const QString range =
        QStringLiteral("Terminal address must be 1 to 247: 0 is the broadcast address and 248 to 255 are reserved.");
    struct Row {
        const char *name;
        const char *terminal;
        const char *baud;
        const char *port;
        QString error;
    };
    // The address may run from 1 to 247, so the rows try 0 and 248, just outside it on each side,
    // as well as values far off. The port is valid in the rows with a bad address or rate, so it
    // can stay closed only because of the text.
    const Row rows[] = {
        {"beyond a byte", "300", "9600", "drive", range},
        {"broadcast", "0", "9600", "drive", range},
        {"reserved", "248", "9600", "drive", range},
        {"negative", "-1", "9600", "drive", range},
        {"no number", "abc", "9600", "drive", QStringLiteral("'abc' is not a valid integer value.")},
        {"no rate", "1", "", "drive", QStringLiteral("'' is not a valid integer value.")},
        {"no such port", "1", "9600", "none", QStringLiteral("Error opening serial port none.")},
        {"no such device", "1", "9600", "/dev/ttyUSB9", QStringLiteral("Error opening serial port /dev/ttyUSB9.")},
        {"no port named", "1", "9600", "", QStringLiteral("Error opening serial port.")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // A new window for each row keeps the messages and the address of one row out of the next.
        WindowFixture f;
        f.ui.Edit1->setText(QString::fromUtf8(r.terminal));
        f.ui.ComboBox2->setEditText(QString::fromUtf8(r.baud));
        f.ui.ComSelBox->setEditText(QString::fromUtf8(r.port));
        f.ui.Button13->click();
        // Comparing the whole list also shows that one click gives one error, not one for each bad
        // field.
        EXPECT_EQ(f.notes.errors, QStringList{r.error});
        EXPECT_FALSE(f.comm.isOpen());
        EXPECT_EQ(f.ui.Button13->text(), QStringLiteral("Open COM Port"));
        // The address still has its starting value, 0, which is the broadcast address. That is why
        // the read below has to be stopped by the closed port.
        EXPECT_EQ(f.link.terminalAddress(), 0); // never set
        // Nothing goes out to any address: a read asks for the port instead.
        f.ui.Button12->click();
        EXPECT_TRUE(f.comm.written.empty());
        EXPECT_EQ(f.notes.messages,
                  QStringList{QStringLiteral("Please connect the drive, and connected with the serial port open!")});
    }
}

TEST(LinkButton, ReadWithTheLinkClosedShowsTheMessage)
{
    WindowFixture f;
    f.ui.Button12->click();
    EXPECT_EQ(f.notes.messages,
              QStringList{QStringLiteral("Please connect the drive, and connected with the serial port open!")});
    EXPECT_TRUE(f.comm.written.empty());
}

TEST(Settings, LoadedAtStartAndSavedAtClose)
{
    QTemporaryDir folder;
    {
        // The inner block closes the file before a window reads it.
        QFile ini(folder.filePath(QStringLiteral("isp.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("; mine\n[通信参数]\ncomnuber=5\nbps=0x4\n[终端地址]\nrtuno=12\n");
    }
    // This fixture lends its port, link, session and notifier. The window under test is a second
    // one, made on the prepared folder.
    auto f = std::make_unique<WindowFixture>();
    // Re-create the window on that folder.
    AppContext context{f->comm, f->link, f->session, f->notes, f->files, folder.path(), folder.filePath("dev")};
    TForm1 form(context);
    Ui::TForm1 &ui = *form.ui();
    // The device folder is never made, so no port is listed, and the stored number 5 points at
    // nothing.
    EXPECT_EQ(ui.ComSelBox->count(), 0);
    EXPECT_EQ(ui.ComSelBox->currentText(), QString()); // index beyond the list
    // The stored number may be written in hexadecimal: 0x4 is entry 4, 19200. Without a file the
    // list starts at entry 3, 9600.
    EXPECT_EQ(ui.ComboBox2->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(ui.Edit1->text(), QStringLiteral("12"));
    ui.ComboBox2->setEditText(QStringLiteral("12345")); // typed: no entry selected
    ui.Edit1->setText(QStringLiteral("3"));
    form.show();
    ui.Button16->click();
    EXPECT_FALSE(form.isVisible());
    QFile ini(folder.filePath(QStringLiteral("isp.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The whole file is compared. The comment line and the section headings stay, known keys are
    // changed in place, and new keys go to the end of their own section. Both list numbers are -1,
    // since neither list has an entry selected, and recentports is empty because no port was
    // opened.
    EXPECT_EQ(QString::fromUtf8(ini.readAll()),
              QStringLiteral("; mine\n[通信参数]\ncomnuber=-1\nbps=-1\nparity=N\nstopbits=1\necho=auto\nrecentports=\n"
                             "[终端地址]\nrtuno=3\n"));
}

TEST(Settings, UnwritableFolderReportsOnceAndStillCloses)
{
    WindowFixture f;
    AppContext context{f.comm, f.link, f.session, f.notes, f.files,
                       f.settings.filePath(QStringLiteral("no/such/folder")), f.settings.filePath("dev")};
    TForm1 form(context);
    form.show();
    // The close is accepted although nothing could be saved, so a bad folder cannot keep the user
    // in the program.
    EXPECT_TRUE(form.close());
    // Saving writes keys of two sections, yet the user gets one message for the whole save.
    EXPECT_EQ(f.notes.errors.size(), 1);
    EXPECT_TRUE(f.notes.errors.first().startsWith(QStringLiteral("Unable to write to ")));
    EXPECT_FALSE(form.isVisible());
}

// Each answered at once, the window starting on the defaults and the file
// left as it was at close.
TEST(Settings, AFileThatIsNoSmallRegularFileGivesTheDefaultsAMessageAndIsKept)
{
    for (const auto &row : kSpecialFiles) {
        SCOPED_TRACE(row.name);
        // Opening a FIFO for reading can wait without end for a writer, so each row runs under a
        // Watchdog.
        const Watchdog watchdog(row.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("isp.ini"));
        ASSERT_TRUE(makeSpecialFile(row.kind, path));
        const FileState before = FileState::of(path);
        WindowFixture f;
        AppContext context{f.comm, f.link, f.session, f.notes, f.files, folder.path(), folder.filePath("dev")};
        TForm1 form(context);
        EXPECT_TRUE(f.notes.messages.isEmpty()); // not before the window is up
        form.show();
        // The message comes from the event loop once the window is shown, so the events have to be
        // handled before it can be checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.notes.messages,
                  QStringList{path
                              + (row.regular ? QStringLiteral(" is larger than 1 MiB") : QStringLiteral(" is not a regular file"))
                              + QStringLiteral(" and was not read; the defaults are used and the file is kept as it is.")});
        EXPECT_EQ(form.ui()->ComboBox2->currentText(), QStringLiteral("9600"));
        EXPECT_EQ(form.ui()->Edit1->text(), QStringLiteral("1"));
        // The address is changed so that the close has something new to save. The file must still
        // be the same afterwards.
        form.ui()->Edit1->setText(QStringLiteral("7"));
        EXPECT_TRUE(form.close());
        EXPECT_TRUE(f.notes.errors.isEmpty());
        // The close adds no second message about the file it leaves alone.
        EXPECT_EQ(f.notes.messages.size(), 1);
        EXPECT_EQ(FileState::of(path), before);
    }
}

TEST(Editing, KeyFilterAndEnterThroughTheKeyboard)
{
    WindowFixture f;
    f.openLink();
    struct Row {
        QLineEdit *edit;
        const char *typed;
        const char *shown;
    };
    // Edit5 and Edit8 take a decimal point, so "1a.-,5" keeps "1.5". Edit2 takes digits alone, and
    // "1.2-3,4" becomes "1234". The rows point at the fields of this one window and cannot be used
    // with another.
    const Row rows[] = {
        {f.ui.Edit5, "1a.-,5", "1.5"},
        {f.ui.Edit8, "2.5x", "2.5"},
        {f.ui.Edit2, "1.2-3,4", "1234"},
        {f.ui.Edit10, "9 9", "99"},
    };
    for (const auto &r : rows) {
        r.edit->clear();
        // The text is sent key by key, because the filter looks at key presses. A setText would go
        // past it.
        QTest::keyClicks(r.edit, QString::fromUtf8(r.typed));
        EXPECT_EQ(r.edit->text(), QString::fromUtf8(r.shown));
    }
    // Ctrl+V is swallowed; arrows and Delete work.
    f.ui.Edit2->setText(QStringLiteral("123"));
    QTest::keyClick(f.ui.Edit2, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.ui.Edit2->text(), QStringLiteral("123"));
    QTest::keyClick(f.ui.Edit2, Qt::Key_Home);
    QTest::keyClick(f.ui.Edit2, Qt::Key_Delete);
    EXPECT_EQ(f.ui.Edit2->text(), QStringLiteral("23"));

    QTest::keyClick(f.ui.Edit2, Qt::Key_Return);
    ASSERT_EQ(f.comm.written.size(), 1u);
    // Enter sends one write of 23 to register 0x8006 at address 1.
    EXPECT_EQ(f.comm.written[0], buildWriteSingleFrame(1, 0x8006, 23));
    f.comm.deliver();
    // The image takes the new value after the drive's acknowledgement has been delivered.
    EXPECT_EQ(f.session.image().word(Vp), 23);
    f.form.frameLog().flush(); // read in the same pass as the send
    // The log is added below the design text "Memo1", which is still the first line.
    EXPECT_EQ(f.ui.Memo1->toPlainText(), QStringLiteral("Memo1\n") + frameLogLine(f.comm.written[0]));

    f.ui.Edit2->clear();
    QTest::keyClick(f.ui.Edit2, Qt::Key_Return);
    EXPECT_EQ(f.notes.errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
    // The count is still 1, so the empty field gave an error and sent nothing.
    EXPECT_EQ(f.comm.written.size(), 1u);
}

// Sets the default locale for one test and restores the one before.
struct DefaultLocale {
    // A QLocale made without arguments copies the default of that moment. As a member it is built
    // before the constructor's body runs, so it holds the old default and not the new one.
    QLocale saved;
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    // Running in the destructor, this also takes effect when an ASSERT leaves the test early.
    ~DefaultLocale() { QLocale::setDefault(saved); }
};

TEST(Editing, DecimalsTypedWithEitherSeparatorInPointAndCommaLocales)
{
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    struct Row {
        const char *name;
        const QLocale &locale;
        const char *field;
        const char *typed;
        const char *shown;
        int reg;
        int value; // -1: refused, nothing sent
    };
    // Value is what the register gets: in hundredths for Edit5, so "2,5" is 250, and in tenths for
    // Edit8 and Edit9, so "1,5" is 15. In a point locale the comma key is dropped, so "0,5"
    // becomes "05" and is sent as 500. A comma locale accepts both signs, but two separators in
    // one number are refused.
    const Row rows[] = {
        {"comma", comma, "Edit5", "2,5", "2,5", 0x8002, 250},
        {"point in a comma locale", comma, "Edit5", "2.5", "2.5", 0x8002, 250},
        {"rise time", comma, "Edit8", "1,5", "1,5", 0x8012, 15},
        {"dec time", comma, "Edit9", ",5", ",5", 0x8013, 5},
        {"no decimals", comma, "Edit2", "1,2.3", "123", 0x8006, 123},
        {"group separator", comma, "Edit5", "1.000,5", "1.000,5", 0, -1},
        {"two separators", comma, "Edit8", "1,5,", "1,5,", 0, -1},
        {"point", point, "Edit5", "2.5", "2.5", 0x8002, 250},
        {"comma in a point locale", point, "Edit5", "0,5", "05", 0x8002, 500},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Declared before the window, the locale is in force while the window is built and is put
        // back after the window is gone.
        const DefaultLocale locale(r.locale);
        WindowFixture f;
        f.openLink();
        auto *edit = f.form.findChild<QLineEdit *>(QLatin1String(r.field));
        QTest::keyClicks(edit, QString::fromUtf8(r.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(r.shown));
        QTest::keyClick(edit, Qt::Key_Return);
        // For a refused text the error quotes what was typed, the port stays silent and the
        // register number of the row is not used.
        if (r.value < 0) {
            EXPECT_EQ(f.notes.errors,
                      QStringList{QStringLiteral("'%1' is not a valid floating point value.").arg(r.shown)});
            EXPECT_TRUE(f.comm.written.empty());
            continue;
        }
        EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(f.comm.written.size(), 1u);
        EXPECT_EQ(f.comm.written[0], buildWriteSingleFrame(1, uint16_t(r.reg), uint16_t(r.value)));
    }
}

TEST(Editing, ListsSendOnTheUsersChoiceOnly)
{
    WindowFixture f;
    f.openLink();
    f.readDrive(); // the display selects entries: nothing sent
    ASSERT_EQ(f.comm.written.size(), 1u);
    // Setting the index does not emit activated, which Qt keeps for a choice by the user. The test
    // emits it by hand to play that part, as it does for the other lists below.
    f.ui.ComboBox4->setCurrentIndex(2);
    emit f.ui.ComboBox4->activated(2);
    EXPECT_EQ(f.comm.written.back(), buildWriteSingleFrame(1, 0x8010, 2));
    f.comm.deliver(); // each write goes once the one before it is acknowledged
    f.ui.ComboBox7->setCurrentIndex(1);
    emit f.ui.ComboBox7->activated(1);
    // Entry 1 sets the bit of value 2 in the register as the drive holds it. The other polarity
    // bits belong to other lists and have to be sent along unchanged.
    EXPECT_EQ(f.comm.written.back(), buildWriteSingleFrame(1, 0x801E, uint16_t(f.drive.reg(SignalPolarity) | 2)));
    f.comm.deliver();
    f.ui.ComboBox1->setCurrentIndex(2);
    emit f.ui.ComboBox1->activated(2);
    // The list's index goes into the high byte and the pole pairs stay in the low one: entry 2
    // with 2 pairs gives 0x0202.
    EXPECT_EQ(f.comm.written.back(), buildWriteSingleFrame(1, 0x800F, 0x0202)); // Deg_300, 2 pair
    f.comm.deliver();
    // Without a yes to this question the command is not the user's choice, so the answer is set
    // before the click.
    f.notes.answer = true; // the test command's question
    f.ui.Button1->click();
    EXPECT_EQ(f.comm.written.back(), buildWriteSingleFrame(1, 0x8010, 130));
}

TEST(ParameterFiles, SaveLoadAndDownloadThroughTheButtons)
{
    WindowFixture f;
    f.openLink();
    f.readDrive();
    // A copy of the registers at the time of the save, against which the download is compared
    // after the drive has been changed.
    const RegisterBlock saved = f.drive.registers();
    f.files.saveName = f.settings.filePath(QStringLiteral("set.esp"));
    f.ui.Button15->click();
    EXPECT_TRUE(f.notes.errors.isEmpty());

    // Change the drive, then load the file back: the download restores it.
    f.drive.setReg(Vp, 1);
    f.drive.setReg(StopVel, 2);
    // VelFeed is a live value. It is changed after the save so that the file and the window
    // differ, and a load that overwrote the live display would be seen.
    f.drive.setReg(VelFeed, 4321);
    f.readDrive();
    const QString liveBefore = f.ui.Label13->text();
    f.files.openName = f.files.saveName;
    f.ui.Button11->click();
    // The field shows the file's value right after the click, before an acknowledgement has been
    // delivered.
    EXPECT_EQ(f.ui.Edit2->text(), QString::number(saved[Vp]));
    EXPECT_EQ(f.ui.Label13->text(), liveBefore); // live values untouched by a load
    // Each delivery acknowledges one write and lets the next one go, and the download has 24 of
    // them.
    for (int i = 0; i < 24; ++i)
        f.comm.deliver();
    EXPECT_EQ(f.ui.Gauge1->value(), 100);
    for (int k : DownloadTable)
        EXPECT_EQ(f.drive.reg(k), saved[size_t(k)]) << k;

    f.files.openName = f.settings.filePath(QStringLiteral("missing.esp"));
    const size_t sent = f.comm.written.size();
    f.ui.Button11->click();
    EXPECT_EQ(f.notes.errors.size(), 1);
    // A file that cannot be opened gives one error and starts no download.
    EXPECT_EQ(f.comm.written.size(), sent);
    f.files.openName.clear(); // cancelled
    f.ui.Button11->click();
    EXPECT_EQ(f.notes.errors.size(), 1);
}

// The window repaints after the file dialog closes, in round trips to the
// display: the first write waits for that paint, so that no answer of the
// drive waits on it, and nothing else goes out meanwhile.
TEST(ParameterFiles, LoadFromFileSendsItsFirstWriteAfterTheWindowHasPainted)
{
    struct PaintOrder : QObject {
        const std::vector<std::vector<uint8_t>> *written = nullptr;
        std::vector<size_t> sentAtPaint; // requests written when each paint began
        bool eventFilter(QObject *, QEvent *e) override
        {
            // The filter sees the event before the window does, so this is the number of requests
            // written when the paint starts.
            if (e->type() == QEvent::Paint)
                sentAtPaint.push_back(written->size());
            return false;
        }
    } order;
    WindowFixture f;
    f.openLink();
    f.readDrive();
    f.files.saveName = f.files.openName = f.settings.filePath(QStringLiteral("set.esp"));
    f.ui.Button15->click();
    // The drive is changed behind the window's back, so that the last check can tell that the
    // download really wrote Vp.
    f.drive.setReg(Vp, 1);
    f.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    // Paints left over from showing the window are worked off first. The first one recorded
    // afterwards then belongs to the load.
    QCoreApplication::processEvents();
    // The pointer has to be set before the filter is installed, because the filter reads through
    // it at the first paint.
    order.written = &f.comm.written;
    f.form.installEventFilter(&order);
    const size_t before = f.comm.written.size();

    f.ui.Button11->click();
    // The click returns with the download already running but nothing written yet.
    EXPECT_EQ(f.comm.written.size(), before);
    EXPECT_TRUE(f.session.download().running());
    f.ui.Button12->click(); // refused: the download has the link
    EXPECT_EQ(f.notes.messages, QStringList{QStringLiteral("Download in progress")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.comm.written.size() > before; }, 1000));
    ASSERT_FALSE(order.sentAtPaint.empty());
    EXPECT_EQ(order.sentAtPaint.front(), before); // painted first
    // Just one write has gone out, since the second waits for the acknowledgement of the first.
    EXPECT_EQ(f.comm.written.size(), before + 1);
    const int first = DownloadTable[0];
    // The register address is 0x8000 plus the index in the image, and the value is the one loaded
    // from the file.
    EXPECT_EQ(f.comm.written.back(), buildWriteSingleFrame(1, uint16_t(0x8000 + first), f.session.image().word(first)));

    for (int i = 0; i < 24; ++i)
        f.comm.deliver();
    EXPECT_EQ(f.session.download().position(), 24);
    EXPECT_EQ(f.comm.written.size(), before + 24);
    EXPECT_NE(f.drive.reg(Vp), 1);
}

// A file is checked as entries are before anything of it reaches the drive:
// by the ceiling of the drive as read, else by the file's own variant.
TEST(ParameterFiles, AFileWithAValueOutsideItsRangeIsNotDownloaded)
{
    struct Row {
        const char *name;
        bool read;           // the drive (variant 1: 20 A) read first
        uint16_t fileVariant;
        uint16_t current;    // 0.01 A
        uint16_t inputSelect;
        const char *told;    // nullptr: downloaded
    };
    // Currents are in hundredths of an ampere: 9711 is 97.11 A, above both ceilings. 1500 is 15.00
    // A and passes under the 20 A of the drive once it has been read, although the file names the
    // 10 A variant. With no read, the file's own variant decides and the same 15 A is refused.
    const Row rows[] = {
        {"random bytes' current", true, 0x0100, 9711, 2, "CurrentLimit 97.11 A (0 to 20.00 A)"},
        {"15 A by the drive's 20 A", true, 0x0000, 1500, 2, nullptr},
        {"15 A by the file's 10 A, nothing read", false, 0x0000, 1500, 2, "CurrentLimit 15.00 A (0 to 10.00 A)"},
        {"an input mode no entry names", true, 0x0100, 500, 130, "InputSelect 130 (0 to 4)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        WindowFixture f;
        f.drive.setVariant(1);
        f.openLink();
        if (r.read)
            f.readDrive();
        // The file is built from an image directly, so it can hold values that the window's own
        // fields would refuse.
        ParameterImage file;
        file.setWord(DriveVariant, r.fileVariant);
        file.setWord(CurrentLimit, r.current);
        file.setWord(InputSelect, r.inputSelect);
        file.setWord(HallPhasePolePair, 0x0004);
        f.files.openName = f.settings.filePath(QStringLiteral("f.esp"));
        SaveServoPraToBinFile(f.files.openName, file);
        const QString shown = f.ui.Edit5->text();
        // The frames of the read are dropped, so anything found later was sent by the load.
        f.comm.written.clear();
        f.ui.Button11->click();
        if (r.told) {
            EXPECT_TRUE(f.comm.written.empty());
            ASSERT_EQ(f.notes.messages.size(), 1);
            EXPECT_TRUE(f.notes.messages[0].contains(QLatin1String(r.told))) << f.notes.messages[0].toStdString();
            // A refused file leaves the window as it was, too: none of its values reach the
            // fields.
            EXPECT_EQ(f.ui.Edit5->text(), shown);
        } else {
            // This window was never shown, so there is no paint to wait for, and the first write
            // is out when the click returns.
            ASSERT_FALSE(f.comm.written.empty());
            EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();
        }
    }
}

// A drive holding values a load would refuse is saved as it holds them, as a
// backup must be; a box then names those values in the words the load of the
// file uses when it refuses them.
TEST(ParameterFiles, SavingValuesALoadWouldRefuseKeepsThemAndSaysSo)
{
    struct Row {
        const char *name;
        uint8_t variant;
        uint16_t current; // 0.01 A
        uint16_t inputSelect;
        const char *file;
        bool warned;
    };
    const Row rows[] = {
        {"within the 20 A of variant 1", 1, 1500, 2, "set.esp", false},
        {"above the 10 A of variant 0, a mode no entry names", 0, 1500, 7, "set.esp", true},
        {"the same as text", 0, 1500, 7, "set.bldc.json", true},
    };
    // One text for both boxes, the one at the save and the one at the load, so the test fails if
    // their wording drifts apart.
    const QString refused = QStringLiteral("CurrentLimit 15.00 A (0 to 10.00 A); InputSelect 7 (0 to 4)");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        WindowFixture f;
        f.drive.setVariant(r.variant);
        f.drive.setReg(CurrentLimit, r.current);
        f.drive.setReg(InputSelect, r.inputSelect);
        f.openLink();
        f.readDrive();
        f.files.saveName = f.files.openName = f.settings.filePath(QLatin1String(r.file));
        f.ui.Button15->click();
        EXPECT_TRUE(f.notes.questions.isEmpty());
        EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('|').toStdString();
        if (r.warned) {
            // The box names the file without its folder. Both parts go in with one call of arg, so
            // a percent sign in the first cannot be taken for the place of the second.
            EXPECT_EQ(f.notes.messages,
                      QStringList{QStringLiteral("%1 is saved, but the tool will not load it back: these values are "
                                                 "outside what the drive accepts: %2.")
                                      .arg(QLatin1String(r.file), refused)});
        } else {
            EXPECT_TRUE(f.notes.messages.isEmpty()) << f.notes.messages.join('|').toStdString();
        }
        // The file holds what the drive holds.
        const QByteArray bytes = readAll(f.files.saveName);
        const bool text = QLatin1String(r.file).endsWith(QLatin1String(".bldc.json"));
        if (text) {
            // The text form holds values with their units. A mode that has a name is stored by
            // that name, and one without, such as 7, as its number.
            EXPECT_TRUE(bytes.contains("\"CurrentLimit\": \"15.00 A\"")) << bytes.toStdString();
            EXPECT_TRUE(bytes.contains(r.warned ? "\"InputSelect\": \"7\"" : "\"InputSelect\": \"Internal setting\""))
                << bytes.toStdString();
        } else {
            // The binary file is 32 words of two bytes, the low byte first. 1500 is 0x05DC, stored
            // as DC 05 at twice the register's index. The casts keep a byte above 127 from turning
            // negative before the two are joined.
            ASSERT_EQ(bytes.size(), 64);
            EXPECT_EQ(uint8_t(bytes[2 * CurrentLimit]) | uint8_t(bytes[2 * CurrentLimit + 1]) << 8, r.current);
            EXPECT_EQ(uint8_t(bytes[2 * InputSelect]) | uint8_t(bytes[2 * InputSelect + 1]) << 8, r.inputSelect);
        }
        // And loading it back is refused as the box said: nothing is sent.
        f.notes.messages.clear();
        f.comm.written.clear();
        f.ui.Button11->click();
        EXPECT_EQ(f.comm.written.empty(), r.warned);
        // A refused text file is reported as an error, while a refused binary file gives a message
        // that lists the values.
        if (r.warned && text) {
            EXPECT_EQ(f.notes.errors.size(), 1);
        }
        if (r.warned && !text) {
            EXPECT_EQ(f.notes.messages,
                      QStringList{QStringLiteral("The file was not downloaded: these values are outside what the "
                                                 "drive accepts: %1.").arg(refused)});
        }
    }
}

QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> boxes;
    // Looks through all top-level windows of the program and not at the notifier's own record, so
    // a box the notifier has lost track of is counted as well. A box with a parent is still a
    // top-level window.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// The main window and its dialogs on the drive model, showing real boxes.
struct BoxWindow {
    // settingsFolder: where isp.ini lives; empty: a new empty folder.
    explicit BoxWindow(const QString &settingsFolder = {})
        : folder(settingsFolder.isEmpty() ? settings.path() : settingsFolder)
    {
        // The dialogs are members declared further down, yet they are already built here, because
        // members are made before the constructor's body runs.
        form.setDialogs({&form2, &form3, &form4, &form5, &form6});
        boxes.setParentWidget(&form);
        form.show();
    }
    ~BoxWindow()
    {
        // Closing one box can bring up the next one waiting, so this goes on until none is open.
        // It happens here, while the window that may be their parent still exists.
        while (QMessageBox *box = boxes.openBox())
            box->button(QMessageBox::Ok)->click();
        // No event loop runs at this point, so deletions that were put off are carried out by hand
        // before the members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void openLink()
    {
        ui.ComSelBox->setEditText(QStringLiteral("drive"));
        ui.Button13->click();
        learnAdapter(link, comm);
    }
    void clickOk()
    {
        // A failed ASSERT leaves this helper only. The caller goes on with its next line.
        ASSERT_NE(boxes.openBox(), nullptr);
        boxes.openBox()->button(QMessageBox::Ok)->click();
    }

    // The order of the members is part of the design. The folder is worked out from settings, the
    // link takes the port, timer, notifier and clock, and the forms take the context made from all
    // of these. Destruction runs the other way, so the forms go before the things they refer to.
    QTemporaryDir settings;
    QString folder;
    DriveModel drive{1};
    MemoryComm comm{&drive, {QStringLiteral("drive")}};
    ManualClock clock;
    ManualTimer timer{clock, DriveLink::kTimerStartIntervalMs};
    BoxNotifier boxes{QStringLiteral("Bldc-config")};
    ScriptedFiles files;
    DriveLink link{comm, timer, boxes, clock};
    DriveSession session{link, boxes};
    AppContext context{comm, link, session, boxes, files, folder, settings.filePath(QStringLiteral("dev"))};
    TForm1 form{context};
    TForm2 form2{context};
    TForm3 form3{context};
    TForm4 form4{context};
    TForm5 form5{context};
    TForm6 form6{context};
    Ui::TForm1 &ui = *form.ui();
};

// Runs the event loop until every callback queued before it has run.
void runQueued()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// A stray answer to the write in flight, its CRC spoilt, every few
// milliseconds: each one tells the user, and none opens a box over another.
TEST(Boxes, StrayAnswersWhileABoxIsOpenNeverStackBoxes)
{
    const Watchdog watchdog("stray answers");
    BoxWindow w;
    w.openLink();
    // From here on the drive does not answer, and the link can move on only through timeouts.
    w.comm.silent = true;
    // An edit the drive never acknowledges, nor answers the read that asks what it holds.
    const auto loseAnEdit = [&] {
        w.ui.Edit2->setText(QStringLiteral("5"));
        QTest::keyClick(w.ui.Edit2, Qt::Key_Return);
        // The first step lets the write of 8 bytes time out. The link then asks for the register
        // to see what it holds, and the second step lets that read of one word time out as well,
        // which brings up the box.
        w.timer.advance(DriveLink::writeTimeoutMs(w.comm.baudRate(), 8));
        w.timer.advance(DriveLink::readTimeoutMs(w.comm.baudRate(), 1));
    };
    loseAnEdit();
    ASSERT_NE(w.boxes.openBox(), nullptr);
    const QString told = w.boxes.openBox()->text();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Vp (register 0x8006): the drive did not acknowledge 5 in time")))
        << told.toStdString();
    // Acknowledgements, damaged and whole, long after: noise.
    const std::vector<uint8_t> spoilt = {1, 6, 0x80, 0x06, 0x00, 0x05, 0x00, 0x00};
    const std::vector<uint8_t> late = withCrc({1, 6, 0x80, 0x06, 0x00, 0x05});
    int handled = 0;
    qsizetype most = 0;
    for (int i = 0; i < 200; ++i) {
        // The locals are captured by reference, which works because runQueued below runs all the
        // callbacks before the test moves on. The index is copied, as it changes with each round.
        QTimer::singleShot(0, &w.form, [&, i] {
            w.comm.inject(i % 2 ? late : spoilt);
            w.comm.deliver();
            ++handled;
            // The boxes are counted after each answer, so two that were open together for a moment
            // would still show in the maximum.
            most = std::max(most, visibleBoxes().size());
        });
    }
    runQueued();
    // Ten more seconds let any timeout that the answers may have started run out before the boxes
    // are counted.
    w.timer.advance(10000);
    EXPECT_EQ(handled, 200);
    EXPECT_EQ(most, 1);
    ASSERT_NE(w.boxes.openBox(), nullptr);
    EXPECT_EQ(w.boxes.openBox()->text(), told);
    // Nothing has queued up behind the open box either, so one click is enough to be rid of it.
    EXPECT_EQ(w.boxes.waiting(), 0);
    EXPECT_EQ(w.session.image().word(Vp), 0); // no stray acknowledgement commits the edit
    w.clickOk();
    EXPECT_EQ(w.boxes.openBox(), nullptr);
    loseAnEdit();
    ASSERT_NE(w.boxes.openBox(), nullptr); // news again once read
    EXPECT_EQ(w.boxes.openBox()->text(), told);
}

TEST(Boxes, AValueAboveTheCeilingIsRefusedInTheDrivesWordsAndNothingGoesOut)
{
    BoxWindow w;
    w.openLink();
    // The variant is put into the image and marked as coming from the drive, in place of a real
    // read. The ceiling is then 20 A, and no frame has gone out that would upset the check for an
    // empty port.
    w.session.image().setWord(DriveVariant, 0x0100); // a 20 A drive
    w.session.image().markFromDrive(DriveVariant, 1);
    w.ui.Edit5->clear();
    QTest::keyClicks(w.ui.Edit5, QStringLiteral("25"));
    QTest::keyClick(w.ui.Edit5, Qt::Key_Return);
    ASSERT_NE(w.boxes.openBox(), nullptr);
    EXPECT_TRUE(w.boxes.openBox()->text().startsWith(QStringLiteral("Max portect current 20A\n")));
    w.clickOk();
    // A write that was merely queued would go out now, so the check below covers that case too.
    runQueued();
    EXPECT_TRUE(w.comm.written.empty());
    // The refused text stays in the field for the user to correct.
    EXPECT_EQ(w.ui.Edit5->text(), QStringLiteral("25"));
}

// Parented to the main window, the box would open behind the modal dialog.
TEST(Boxes, AMessageWhileASetPointDialogIsOpenShowsOverIt)
{
    const Watchdog watchdog("set-point dialog");
    BoxWindow w;
    w.openLink();
    w.comm.silent = true;
    selectEntry(w.ui.ComboBox4, 0);
    QWidget *dialog = nullptr;
    QWidget *parent = nullptr;
    QString text;
    // Queued before the click, because the click does not return while the modal dialog is open.
    // The callback runs inside the dialog's own event loop.
    QTimer::singleShot(0, &w.form, [&] {
        dialog = QApplication::activeModalWidget();
        QLineEdit *field = w.form2.controls().fields.at(0);
        field->setText(QStringLiteral("3000"));
        QTest::keyClick(field, Qt::Key_Return);
        w.timer.advance(DriveLink::writeTimeoutMs(w.comm.baudRate(), 8));
        w.timer.advance(DriveLink::readTimeoutMs(w.comm.baudRate(), 1));
        if (QMessageBox *box = w.boxes.openBox()) {
            // The parent and the text are noted while the box exists, since it is gone after the
            // click on OK. They are checked at the end.
            parent = box->parentWidget();
            text = box->text();
            EXPECT_EQ(QApplication::activeModalWidget(), box);
            w.clickOk();
        }
        // Without this the dialog would stay open and the click below would never return.
        if (dialog)
            dialog->close();
    });
    w.ui.Button2->click();
    EXPECT_EQ(dialog, &w.form2);
    EXPECT_EQ(parent, &w.form2);
    EXPECT_TRUE(text.contains(QStringLiteral("(register 0x800D): the drive did not acknowledge 3000 RPM in time")))
        << text.toStdString();
}

TEST(Boxes, ARefusedSettingsFileIsToldOverTheMainWindowOnceItIsUp)
{
    const Watchdog watchdog("FIFO isp.ini");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("isp.ini"));
    ASSERT_TRUE(makeSpecialFile(SpecialFile::Fifo, path));
    BoxWindow w(folder.path());
    // The window has been shown by now, but the message waits for the event loop and has not
    // opened a box yet.
    EXPECT_EQ(w.boxes.openBox(), nullptr);
    runQueued();
    ASSERT_NE(w.boxes.openBox(), nullptr);
    EXPECT_EQ(w.boxes.openBox()->parentWidget(), &w.form);
    EXPECT_TRUE(w.boxes.openBox()->text().startsWith(path + QStringLiteral(" is not a regular file")));
}

// The box does not close with the window: the program waits for it.
TEST(Boxes, TheSettingsErrorAtCloseOutlivesTheWindow)
{
    QTemporaryDir folder;
    // The folder does not exist, so the save at close fails and reports an error.
    BoxWindow w(folder.filePath(QStringLiteral("no/such/folder")));
    EXPECT_TRUE(w.form.close());
    EXPECT_FALSE(w.form.isVisible());
    // The window is hidden, but its box is still open and visible, so the user can read why the
    // settings were not kept.
    ASSERT_NE(w.boxes.openBox(), nullptr);
    EXPECT_TRUE(w.boxes.openBox()->isVisible());
    EXPECT_EQ(w.boxes.openBox()->icon(), QMessageBox::Critical);
    EXPECT_TRUE(w.boxes.openBox()->text().startsWith(QStringLiteral("Unable to write to ")));
    int idle = 0;
    // Asked for while a box is open. Once that box, the last one, is closed, the callback has run
    // exactly once.
    w.boxes.whenIdle([&] { ++idle; });
    w.clickOk();
    EXPECT_EQ(idle, 1);
}

} // namespace
