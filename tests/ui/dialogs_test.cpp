#include "uifixture.h"

#include "ui_Ain.h"
#include "ui_PrgIn.h"
#include "ui_PwmIn.h"
#include "ui_swVel.h"
#include "ui_swVel1.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

// Chooses entry index of "Input Select:" (or types text when index < 0),
// clicks "config" and runs inside() while the dialog that opened is shown.
QWidget *openConfig(WindowFixture &f, int index, const std::function<void(QWidget *)> &inside)
{
    if (index >= 0)
        selectEntry(f.ui.ComboBox4, index);
    else
        f.ui.ComboBox4->setEditText(QStringLiteral("typed"));
    QWidget *opened = nullptr;
    QTimer::singleShot(0, [&] {
        opened = QApplication::activeModalWidget();
        if (!opened)
            return;
        inside(opened);
        opened->close();
    });
    f.ui.Button2->click();
    QApplication::processEvents(); // let a timer that found nothing go
    return opened;
}

TEST(ConfigDialogs, EachModeOpensItsDialogFilledInRpm)
{
    WindowFixture f;
    ParameterImage &image = f.session.image();
    image.setWord(MaxInputSpeed, 5000);
    image.setWord(InternalSpeed, 1667);
    for (int k = 0; k < 8; ++k)
        image.setWord(Speed0 + k, uint16_t(100 * (k + 1)));
    image.markFromDrive(0, kImageWords); // as a read leaves it
    struct Row {
        int index;
        SetpointDialog *dialog;
        QString title;
        QSize size;
        QStringList fields;
    };
    const Row rows[] = {
        {0, &f.form2, QStringLiteral("Analog Input"), {287, 124}, {QStringLiteral("3000")}},
        {1, &f.form3, QStringLiteral("PWM Input"), {367, 116}, {QStringLiteral("3000")}},
        {2, &f.form4, QStringLiteral("internal Setting"), {273, 130}, {QStringLiteral("1000")}},
        {3, &f.form5, QStringLiteral("X1,X2,X3 Sel mode1"), {367, 390},
         {"60", "120", "180", "240", "300", "360", "420", "480"}},
        {4, &f.form6, QStringLiteral("X1,X2,X3 Sel mode2"), {381, 265}, {"60", "120", "180", "240"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        QStringList shown;
        QWidget *opened = openConfig(f, r.index, [&](QWidget *) {
            for (QLineEdit *field : r.dialog->controls().fields)
                shown.append(field->text());
        });
        EXPECT_EQ(opened, r.dialog);
        EXPECT_EQ(r.dialog->windowTitle(), r.title);
        EXPECT_EQ(r.dialog->size(), r.size);
        EXPECT_EQ(shown, r.fields);
        EXPECT_FALSE(r.dialog->isVisible());
    }
    EXPECT_EQ(openConfig(f, -1, [](QWidget *) {}), nullptr); // a typed text opens nothing
    EXPECT_TRUE(f.comm.written.empty()); // bit 8 clear and "Internal" already selected
    EXPECT_EQ(f.form6.ui()->Button1->text(), QStringLiteral("确定"));
    EXPECT_EQ(f.form6.ui()->Button2->text(), QStringLiteral("退出"));
    EXPECT_EQ(f.form5.ui()->GroupBox1->title(), QStringLiteral(" 1      1      1   speed7:"));
    EXPECT_EQ(f.form5.ui()->Label5->text(), QStringLiteral(" 0      0      0    speed0:"));
    EXPECT_EQ(f.form5.ui()->Label5->geometry(), QRect(28, 48, 141, 13));
    EXPECT_EQ(f.form5.ui()->Edit8->geometry(), QRect(168, 16, 80, 21));
    EXPECT_EQ(f.form6.ui()->GroupBox1->geometry(), QRect(40, 140, 297, 77));
    EXPECT_EQ(f.form2.ui()->Edit1->geometry(), QRect(161, 44, 73, 21));
}

TEST(ConfigDialogs, EnterAndOkWriteWhatTheirDialogHolds)
{
    WindowFixture f;
    f.openLink();
    struct Row {
        SetpointDialog *dialog;
        int field;         // Enter in this field
        const char *typed;
        Frame enterFrame;
        Frame okFrame;     // all fields at 600 RPM = 1000
    };
    const uint16_t thousands[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    const Row rows[] = {
        {&f.form2, 0, "3000", buildWriteSingleFrame(1, 0x800D, 5000), buildWriteSingleFrame(1, 0x800D, 1000)},
        {&f.form3, 0, "3000", buildWriteSingleFrame(1, 0x800D, 5000), buildWriteSingleFrame(1, 0x800D, 1000)},
        {&f.form4, 0, "1000", buildWriteSingleFrame(1, 0x800E, 1667), buildWriteSingleFrame(1, 0x800E, 1000)},
        {&f.form5, 5, "600", buildWriteSingleFrame(1, 0x8019, 1000), buildWriteMultipleFrame(1, 0x8014, thousands, 8)},
        {&f.form6, 3, "600", buildWriteSingleFrame(1, 0x8017, 1000), buildWriteMultipleFrame(1, 0x8014, thousands, 4)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.dialog->windowTitle().toStdString());
        QLineEdit *field = r.dialog->controls().fields.at(r.field);
        field->clear();
        QTest::keyClicks(field, QStringLiteral("-") + QString::fromUtf8(r.typed) + QStringLiteral(".x"));
        EXPECT_EQ(field->text(), QString::fromUtf8(r.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(f.comm.written.back(), r.enterFrame);
        f.comm.deliver();
        for (QLineEdit *each : r.dialog->controls().fields)
            each->setText(QStringLiteral("600"));
        r.dialog->controls().ok->click();
        EXPECT_EQ(f.comm.written.back(), r.okFrame);
        f.comm.deliver();
    }
    EXPECT_TRUE(f.notes.messages.isEmpty());
    f.form5.controls().fields.at(3)->clear();
    const size_t sent = f.comm.written.size();
    f.form5.controls().ok->click();
    EXPECT_EQ(f.notes.errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
    EXPECT_EQ(f.comm.written.size(), sent);
}

// Before the drive was read the speeds are unknown: the fields stay empty,
// so that OK cannot write zeros nobody saw.
TEST(ConfigDialogs, SpeedsNotReadAreLeftEmpty)
{
    WindowFixture f;
    f.openLink();
    f.session.image().setWord(Speed0, 1000); // not the drive's
    QStringList shown;
    openConfig(f, 3, [&](QWidget *) {
        for (QLineEdit *field : f.form5.controls().fields)
            shown.append(field->text());
        f.form5.controls().ok->click();
    });
    EXPECT_EQ(shown, QStringList(8, QString()));
    EXPECT_TRUE(f.comm.written.empty());
    EXPECT_EQ(f.notes.errors, QStringList{QStringLiteral("'' is not a valid integer value.")});
}

// Opening a dialog shows the source of the last speed and writes nothing;
// only the user's own click on the other button writes it, once the drive's
// polarity word is known.
TEST(ConfigDialogs, TheRadioPresetSendsNothingAndAClickWritesOnceTheWordIsKnown)
{
    WindowFixture f;
    f.openLink();
    f.drive.setReg(SignalPolarity, 0x0105);
    openConfig(f, 3, [&](QWidget *) {
        EXPECT_TRUE(f.form5.ui()->RadioButton1->isChecked()); // the copy's 0: nothing read
        // Nothing read: the click is refused and the selection goes back.
        f.form5.ui()->RadioButton2->click();
        EXPECT_TRUE(f.form5.ui()->RadioButton1->isChecked());
        EXPECT_TRUE(f.form5.ui()->Edit8->isEnabled());
    });
    EXPECT_TRUE(f.comm.written.empty());
    ASSERT_EQ(f.notes.messages.size(), 1);
    EXPECT_TRUE(f.notes.messages[0].contains(QLatin1String("Read Data to PC")));

    f.readDrive();
    f.comm.written.clear();
    for (int index : {3, 4, 3}) {
        SetpointDialog *dialog = index == 3 ? static_cast<SetpointDialog *>(&f.form5) : &f.form6;
        openConfig(f, index, [&](QWidget *) {
            EXPECT_TRUE(dialog->controls().svAnalog->isChecked());
            EXPECT_FALSE(dialog->controls().fields.last()->isEnabled());
        });
    }
    EXPECT_TRUE(f.comm.written.empty());

    // The user's own click on "Internal" clears the bit and enables the field.
    f.form5.ui()->RadioButton1->click();
    ASSERT_EQ(f.comm.written.size(), 1u);
    EXPECT_EQ(f.comm.written.back(), buildWriteSingleFrame(1, 0x801E, 0x0005));
    EXPECT_TRUE(f.form5.ui()->Edit8->isEnabled());
    f.form5.ui()->RadioButton1->click(); // already selected: nothing
    EXPECT_EQ(f.comm.written.size(), 1u);
}

} // namespace
