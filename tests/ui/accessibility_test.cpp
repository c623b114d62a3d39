/*
 * Checks what Qt's accessibility interfaces report for the window's widgets: their roles, names,
 * values and descriptions. The help page, lamp and dialog tests query widgets of a WindowFixture,
 * while the gauge tests use a Gauge on its own. To hear value events, HeardGauge runs the gauge on
 * a hand-driven clock and installs a process-wide update handler, so the events can be counted and
 * timed without real waiting.
 */
#include "layoutrows.h"
#include "uifixture.h"

#include "gauge.h"
#include "helplabel.h"
#include "lampshape.h"
#include "manualtimer.h"
#include "ui_swVel.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    // A missing interface is recorded as a failure but does not stop the test, so callers that go
    // on to use the pointer assert on it themselves.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(access, nullptr);
    return access;
}

TEST(ScreenReader, ReadsTheWholeHelpPage)
{
    WindowFixture f;
    QAccessibleInterface *help = accessible(f.ui.Label51);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->role(), QAccessible::StaticText);
    // Line for line as the page shows it, each line ended by a line feed.
    const QStringList lines = kHelpText.split(QLatin1Char('\r'));
    EXPECT_EQ(lines.size(), 18);
    EXPECT_EQ(help->text(QAccessible::Name), lines.join(QLatin1Char('\n')));
    // Splitting at each carriage return and joining with line feeds swaps one character for one,
    // so the length counts the 17 line ends between the 18 lines as well.
    EXPECT_EQ(help->text(QAccessible::Name).size(), 847);
    // The page's own text changes with it.
    f.ui.Label51->setText(QStringLiteral("one\rtwo"));
    EXPECT_EQ(help->text(QAccessible::Name), QStringLiteral("one\ntwo"));
}

TEST(ScreenReader, LampsSayTheirCaptionAndStateAfterEachRead)
{
    WindowFixture f;
    // The three lists run in the bit order of WarningStates: entry i belongs to bit i. The widget
    // numbers do not follow the bits to the end: bit 6 is Shape8 with Label54.
    const QStringList captions = {"Short", "Hall value Err", "HALL Palse Err", "Over current", "Low voltage",
                                  "Over voltage", "Soft Disable"};
    const std::array<LampShape *, 7> lamps = {f.ui.Shape1, f.ui.Shape2, f.ui.Shape3, f.ui.Shape4,
                                              f.ui.Shape5, f.ui.Shape6, f.ui.Shape8};
    const std::array<QLabel *, 7> values = {f.ui.Label37, f.ui.Label38, f.ui.Label39, f.ui.Label40,
                                            f.ui.Label41, f.ui.Label42, f.ui.Label54};
    // Asks for the text afresh on each call, so it reflects the lamp's state at that moment.
    auto spoken = [&](int i) { return accessible(lamps[size_t(i)])->text(QAccessible::Name); };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(accessible(lamps[size_t(i)])->role(), QAccessible::Indicator);
        EXPECT_EQ(spoken(i), captions[i] + QStringLiteral(": not read"));
    }
    f.openLink();
    // 0x0008 sets only bit 3 (Over current); 0x0041 sets bits 0 and 6 (Short and Soft Disable).
    // The zero after them shows that a lamp goes back to "no", and 0x007F sets all seven.
    for (uint16_t warnings : {uint16_t(0x0008), uint16_t(0x0041), uint16_t(0x0000), uint16_t(0x007F)}) {
        SCOPED_TRACE(warnings);
        f.drive.setReg(WarningStates, warnings);
        f.readDrive();
        for (int i = 0; i < 7; ++i) {
            const QString state = (warnings >> i) & 1 ? QStringLiteral("yes") : QStringLiteral("no");
            EXPECT_EQ(spoken(i), captions[i] + QStringLiteral(": ") + state);
            EXPECT_EQ(values[size_t(i)]->text(), state); // what the eye reads beside it
        }
    }
}

TEST(ScreenReader, GaugeSaysItsValue)
{
    Gauge gauge;
    QAccessibleInterface *access = accessible(&gauge);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface *value = access->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    // The gauge limits what it is given to its range: 150 reads as 100 and -5 as 0. The first pair
    // is spelled out so that the type of the list can be deduced.
    for (auto [set, shown] : {std::pair{50, 50}, {150, 100}, {-5, 0}, {7, 7}}) {
        SCOPED_TRACE(set);
        gauge.setValue(set);
        EXPECT_EQ(value->currentValue().toInt(), shown);
        EXPECT_EQ(access->text(QAccessible::Value), QString::number(shown) + QLatin1Char('%'));
        EXPECT_EQ(access->text(QAccessible::Description), QString::number(shown) + QLatin1Char('%'));
    }
}

// A gauge on a manual frame clock, and the value events a screen reader
// would be sent, each with its time.
struct HeardGauge {
    // Declared before the gauge, whose timer and clock callback use it: members are destroyed in
    // reverse order, so the clock outlives the gauge.
    ManualClock clock;
    Gauge gauge;
    std::vector<std::pair<int64_t, int>> heard; // ms, value
    QAccessible::UpdateHandler before = nullptr;
    // The update handler is a plain function pointer and cannot capture this, so it finds its
    // object here. Only one HeardGauge may exist at a time.
    static inline HeardGauge *current = nullptr;

    HeardGauge()
    {
        gauge.setFrameTimer(std::make_unique<ManualTimer>(clock, Gauge::kFrameMs));
        gauge.setClock([this] { return nowMs(); });
        // As with a screen reader on the accessibility bus: Qt passes events on.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        // Set before the handler goes in, since the handler dereferences it. The handler that was
        // there is kept for the destructor and gets no events meanwhile.
        current = this;
        before = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (event->type() == QAccessible::ValueChanged && event->object() == &current->gauge)
                current->heard.push_back(
                    {current->nowMs(), static_cast<QAccessibleValueChangeEvent *>(event)->value().toInt()});
        });
    }
    ~HeardGauge()
    {
        // The old handler comes back before current is cleared, so no event can reach the lambda
        // with a null pointer. The gauge itself is destroyed after this body, when the lambda is
        // already out of use.
        QAccessible::installUpdateHandler(before);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        current = nullptr;
    }
    int64_t nowMs() const { return clock.nowUs() / 1000; }
};

TEST(ScreenReader, HearsTheGaugeAtMostOnceAFrameAndAlwaysItsLastValue)
{
    struct Row {
        const char *name;
        int stepUs;       // between the 24 values of a download
        bool pauses;      // the exchange pauses after each (the gauge catches up)
        int withinFrames; // events heard before the last frame ends
        // A range, because the last value may fall within a frame already counted or need one more
        // event after the loop.
        int least, most;  // events heard in all
    };
    // The 24 steps last 2.4 ms, 120 ms and 480 ms. In the first row no frame ends during the loop,
    // so nothing is heard until the clock moves on; in the last each value gets an event of its
    // own.
    const Row rows[] = {
        {"a download within one frame", 100, false, 0, 1, 1},
        {"a value every 5 ms, a pause after each", 5000, true, 8, 8, 9},
        {"a value every 20 ms: each one heard", 20000, true, 24, 24, 24},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        HeardGauge h;
        for (int k = 1; k <= 24; ++k) {
            // Integer division gives 4, 8, 12 and so on up to exactly 100 at k = 24. Each value
            // differs from the one before, so each step is a real change.
            h.gauge.setValue(100 * k / 24);
            if (r.pauses)
                h.gauge.catchUp();
            h.clock.advanceUs(r.stepUs);
        }
        EXPECT_EQ(int(h.heard.size()), r.withinFrames);
        // One more frame lets a value that is still held back go out.
        h.clock.advance(Gauge::kFrameMs);
        EXPECT_GE(int(h.heard.size()), r.least);
        EXPECT_LE(int(h.heard.size()), r.most);
        // Stops here when nothing was heard, as back() on an empty vector is undefined.
        ASSERT_FALSE(h.heard.empty());
        EXPECT_EQ(h.heard.back().second, 100); // the last value is never lost
        for (size_t i = 1; i < h.heard.size(); ++i)
            EXPECT_GE(h.heard[i].first - h.heard[i - 1].first, Gauge::kFrameMs) << "event " << i;
        h.clock.advance(10 * Gauge::kFrameMs);
        EXPECT_LE(int(h.heard.size()), r.most); // nothing more without a change
    }
}

TEST(ScreenReader, DialogFieldsAreNamedByTheirCaptions)
{
    WindowFixture f;
    struct Row {
        QLineEdit *field;
        QString name;
    };
    // In form5 the three digits are the field's index in binary, as 4 is "1 0 0". The captions of
    // form6 follow another pattern, so the names are written out, not computed.
    const Row rows[] = {
        {f.form2.controls().fields.at(0), QStringLiteral("The analog input 5V corresponds to the maximum speed")},
        {f.form3.controls().fields.at(0), QStringLiteral("PWM duty cycle of 100% corresponding")},
        {f.form4.controls().fields.at(0), QStringLiteral("Internal setting")},
        {f.form5.controls().fields.at(0), QStringLiteral("0 0 0 speed0")},
        {f.form5.controls().fields.at(4), QStringLiteral("1 0 0 speed4")},
        {f.form5.controls().fields.at(7), QStringLiteral("1 1 1 speed7")},
        {f.form6.controls().fields.at(1), QStringLiteral("1 0 x speed1")},
        {f.form6.controls().fields.at(3), QStringLiteral("1 1 1 speed3")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        QAccessibleInterface *access = accessible(r.field);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::EditableText);
        EXPECT_EQ(access->text(QAccessible::Name), r.name);
    }
    EXPECT_EQ(accessible(f.form5.ui()->RadioButton2)->text(QAccessible::Name), QStringLiteral("Sv analog Input"));
}

} // namespace
