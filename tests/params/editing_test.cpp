/*
 * Checks how a text entered in a settings field, or an entry picked from a list, becomes a
 * register write or is refused. A test hands the input to the ParameterEditor of a SessionFixture
 * and compares the requests sent, the messages shown and the session's copy of the drive's words.
 * An accepted value is scaled to 16 bits, staged and sent, and enters the copy when its
 * acknowledgement is delivered. A refusal is an AppError or a message box with a false return, and
 * sends nothing. This state lives in the fixture, so tables that use one build it anew for each
 * row.
 */
#include "apperror.h"
#include "sessionfixture.h"
#include <functional>

namespace {

using Request = SessionFixture::Request;
const QLocale kPoint(QLocale::English, QLocale::UnitedStates);

TEST(KeyFilter, PassesDigitsBackspaceEnterAndSeparatorsOnlyWhereDecimalsAre)
{
    struct Row {
        const char *name;
        QLocale locale;
        QString separators; // passed where the field takes decimals
    };
    const Row rows[] = {
        {"C", QLocale::c(), QStringLiteral(".")},
        {"English", kPoint, QStringLiteral(".")},
        {"German", QLocale(QLocale::German, QLocale::Germany), QStringLiteral(".,")},
        {"Arabic", QLocale(QLocale::Arabic, QLocale::Egypt), QStringLiteral(".") + QChar(0x066B)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Arabic decimal separator, Arabic thousands separator and no-break space: only the first
        // belongs to a row, the Arabic one. The other two group digits in some locales and must
        // not pass even where decimals are taken.
        for (char16_t c : {char16_t(0x066B), char16_t(0x066C), char16_t(0x00A0)}) {
            EXPECT_EQ(NumericKeyFilter(QChar(c), true, r.locale), r.separators.contains(QChar(c))) << int(c);
            EXPECT_FALSE(NumericKeyFilter(QChar(c), false, r.locale)) << int(c);
        }
        for (char16_t c = 0; c < 128; ++c) {
            const bool always = c == 8 || c == 13 || (c >= u'0' && c <= u'9');
            EXPECT_EQ(NumericKeyFilter(QChar(c), false, r.locale), always) << int(c);
            EXPECT_EQ(NumericKeyFilter(QChar(c), true, r.locale), always || r.separators.contains(QChar(c)))
                << int(c);
        }
        EXPECT_FALSE(NumericKeyFilter(QChar(3), true, r.locale));  // Ctrl+C
        EXPECT_FALSE(NumericKeyFilter(QChar(22), true, r.locale)); // Ctrl+V
        EXPECT_FALSE(NumericKeyFilter(QChar(24), true, r.locale)); // Ctrl+X
    }
    for (EditField f : {EditField::Edit5, EditField::Edit8, EditField::Edit9})
        EXPECT_TRUE(editFieldInfo(f).decimals());
    for (EditField f : {EditField::Edit7, EditField::Edit6, EditField::Edit2, EditField::Edit3, EditField::Edit4,
                        EditField::Edit10})
        EXPECT_FALSE(editFieldInfo(f).decimals());
}

// One row follows one entry from text to acknowledgement. Rows with a value of 0 or more must send
// exactly one write; rows with -1 must send nothing and fill either error or box, by the route
// that refuses them.
TEST(EditCommit, WritesStagesAndRefusesByFieldAndVariant)
{
    struct Row {
        EditField field;
        const char *text;
        int variant;      // as read from the drive
        int reg;
        int value;        // -1: nothing sent
        QString error;    // the error box's text
        QString box;      // the message box's text
    };
    // Variants 0 and 4 have the 10 A ceiling, 1 and 5 the 20 A one, and variant 6 is stopped only
    // by the register itself: 65535 hundredths is 655.35 A. A current above a variant's ceiling
    // gives the box, while a negative one gives an AppError that quotes the same ceiling.
    const QString max10 = QStringLiteral("Max portect current 10A\nCurrent limit must be 0 to 10.00 A.");
    const QString max20 = QStringLiteral("Max portect current 20A\nCurrent limit must be 0 to 20.00 A.");
    // Scaling by the numbers: 15 ms is halved to 7.5 and cut to 7; 1000 RPM times 5/3 is 1666.7
    // and rounds to 1667; 39321 RPM gives exactly 65535, the largest word. Halves in the decimal
    // fields go to the even neighbour: 0.25 s is 2.5 tenths and becomes 2, 0.75 s is 7.5 tenths
    // and becomes 8, 0.125 A is 12.5 hundredths and becomes 12.
    const Row rows[] = {
        {EditField::Edit7, "200", 0, 0x8001, 200, {}, {}},
        {EditField::Edit2, "65535", 0, 0x8006, 65535, {}, {}},
        {EditField::Edit3, "0", 0, 0x8007, 0, {}, {}},
        {EditField::Edit6, "15", 0, 0x8003, 7, {}, {}},
        {EditField::Edit4, "1000", 0, 0x8011, 1667, {}, {}},
        {EditField::Edit10, "39321", 0, 0x801F, 65535, {}, {}},
        {EditField::Edit8, "0.25", 0, 0x8012, 2, {}, {}},
        {EditField::Edit9, "0.75", 0, 0x8013, 8, {}, {}},
        {EditField::Edit5, "0.125", 0, 0x8002, 12, {}, {}},
        {EditField::Edit5, "10", 0, 0x8002, 1000, {}, {}},
        {EditField::Edit5, "20", 1, 0x8002, 2000, {}, {}},
        {EditField::Edit5, "50", 6, 0x8002, 5000, {}, {}},
        // Above the ceiling: refused in the drive's words, never cut to it.
        {EditField::Edit5, "10.01", 0, 0, -1, {}, max10},
        {EditField::Edit5, "97", 1, 0, -1, {}, max20},
        {EditField::Edit5, "25", 4, 0, -1, {}, max10},
        {EditField::Edit5, "700", 5, 0, -1, {}, max20},
        // Refused rather than cut to 16 bits.
        {EditField::Edit4, "39322", 0, 0, -1, QStringLiteral("Velocity limit must be 0 to 39321 RPM."), {}},
        {EditField::Edit10, "-5", 0, 0, -1, QStringLiteral("Stop velocity must be 0 to 39321 RPM."), {}},
        {EditField::Edit7, "70000", 0, 0, -1, QStringLiteral("Ci must be 0 to 65535."), {}},
        {EditField::Edit5, "700", 6, 0, -1, QStringLiteral("Current limit must be 0 to 655.35 A."), {}},
        {EditField::Edit5, "-1", 1, 0, -1, QStringLiteral("Current limit must be 0 to 20.00 A."), {}},
        {EditField::Edit6, "131072", 0, 0, -1, QStringLiteral("OverCur time must be 0 to 131071 ms."), {}},
        {EditField::Edit6, "131071", 0, 0x8003, 65535, {}, {}},
        {EditField::Edit2, "", 0, 0, -1, QStringLiteral("'' is not a valid integer value"), {}},
        {EditField::Edit2, "99999999999", 0, 0, -1, QStringLiteral("'99999999999' is not a valid integer value"), {}},
        {EditField::Edit8, "", 0, 0, -1, QStringLiteral("'' is not a valid floating point value"), {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(editFieldInfo(r.field).objectName) + " " + r.text);
        SessionFixture f;
        f.session.image().setWord(DriveVariant, uint16_t(r.variant << 8));
        // Without this mark the variant would count as unknown and the 10 A ceiling would hold, so
        // the rows that send 20 A and 50 A would be refused.
        f.session.image().markFromDrive(DriveVariant, 1);
        QString error;
        bool sent = false;
        try {
            sent = f.session.editor().commitField(r.field, QString::fromUtf8(r.text), kPoint);
        } catch (const AppError &e) {
            error = e.message();
        }
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(f.notes.messages, r.box.isEmpty() ? QStringList() : QStringList{r.box});
        EXPECT_EQ(sent, r.value >= 0);
        if (r.value < 0) {
            EXPECT_TRUE(f.comm.written.empty());
            EXPECT_EQ(f.link.replyAction().name, QStringLiteral("NoAction"));
            continue;
        }
        EXPECT_EQ(f.requests(), (std::vector<Request>{{6, r.reg, r.value}}));
        // Register addresses are the word index plus 0x8000: 0x8012 is word 0x12.
        const int word = r.reg - 0x8000;
        EXPECT_EQ(f.session.staging().staged().word, word);
        EXPECT_EQ(f.session.staging().staged().value, r.value);
        EXPECT_EQ(f.session.image().word(word), word == 0 ? r.variant << 8 : 0); // not before the ack
        f.comm.deliver();
        EXPECT_EQ(f.session.image().word(word), r.value);
    }
}

// Before the drive's variant is known the lowest ceiling of any drive
// holds, and the box says why; a file's variant counts as known.
TEST(EditCommit, BeforeARealVariantTheLowestCeilingHoldsAndTheBoxSaysSo)
{
    struct Row {
        const char *name;
        int variant;
        bool fromFile;
        const char *text;
        int value; // -1: refused
        bool saysNotRead;
    };
    const Row rows[] = {
        {"nothing read", 0, false, "15", -1, true},
        {"nothing read, within", 0, false, "10", 1000, false},
        {"a previous drive's 20 A variant", 1, false, "15", -1, true},
        {"a file's 20 A variant", 1, true, "15", 1500, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f;
        // Holds 0x0100 for both 20 A rows, yet the same text 15 is refused for one and sent as
        // 1500 for the other. What decides is whether the word was marked, not the number in it.
        f.session.image().setWord(DriveVariant, uint16_t(r.variant << 8));
        if (r.fromFile)
            f.session.image().markFromFile();
        // No catch here: the refused rows must come back as a false return with a message, and an
        // AppError would fail the test.
        const bool sent = f.session.editor().commitField(EditField::Edit5, QString::fromUtf8(r.text), kPoint);
        EXPECT_EQ(sent, r.value >= 0);
        if (r.value >= 0) {
            EXPECT_EQ(f.requests(), (std::vector<Request>{{6, 0x8002, r.value}}));
            EXPECT_TRUE(f.notes.messages.isEmpty());
            continue;
        }
        EXPECT_TRUE(f.comm.written.empty());
        ASSERT_EQ(f.notes.messages.size(), 1);
        EXPECT_TRUE(f.notes.messages.front().startsWith(QStringLiteral("Max portect current 10A\n")));
        EXPECT_EQ(f.notes.messages.front().contains(QStringLiteral("has not been read")), r.saysNotRead);
    }
}

TEST(EditCommit, CommaLocaleTakesItsOwnSeparatorAndThePoint)
{
    const QLocale comma(QLocale::German, QLocale::Germany);
    SessionFixture f;
    // With the German locale 1,5 s becomes 15 tenths, 2.5 s becomes 25 tenths and ,25 A, with no
    // leading zero, becomes 25 hundredths. The variant was never read, but 0.25 A lies below the
    // lowest ceiling.
    f.session.editor().commitField(EditField::Edit8, QStringLiteral("1,5"), comma);
    f.session.editor().commitField(EditField::Edit9, QStringLiteral("2.5"), comma);
    f.session.editor().commitField(EditField::Edit5, QStringLiteral(",25"), comma);
    f.answer(); // each goes once the one before it has its answer
    EXPECT_EQ(f.requests(), (std::vector<Request>{{6, 0x8012, 15}, {6, 0x8013, 25}, {6, 0x8002, 25}}));
    // A point is a decimal separator here, never a group separator.
    EXPECT_THROW(f.session.editor().commitField(EditField::Edit5, QStringLiteral("1.000,5"), comma), AppError);
    EXPECT_EQ(f.comm.written.size(), 3u);
}

// Calls the conversion directly, without a session or a variant, so the current limit's range is
// the register's 655.35 A and not a drive's ceiling.
TEST(EditCommit, HugeDecimalsAreRefusedWithTheFieldsRange)
{
    struct Row {
        EditField field;
        const char *text;
        const char *message; // {} stands for the locale's separator
    };
    // The texts overflow at different stages. 1e19 is already beyond a signed 64-bit integer; 1e17
    // still fits, but times 100 it is 1e19 and no longer does; 1e307 times 100 and 1e308 times 10
    // exceed the largest double. Converting such a value to an integer is undefined, so the range
    // has to be judged while it is still floating point.
    const Row rows[] = {
        {EditField::Edit5, "1e300", "Current limit must be 0 to 655{}35 A."},
        {EditField::Edit5, "-1e300", "Current limit must be 0 to 655{}35 A."},
        {EditField::Edit5, "1e19", "Current limit must be 0 to 655{}35 A."},
        {EditField::Edit5, "1e17", "Current limit must be 0 to 655{}35 A."},
        {EditField::Edit5, "1e307", "Current limit must be 0 to 655{}35 A."}, // infinite once scaled
        {EditField::Edit8, "1e300", "Rise time must be 0 to 6553{}5 s."},
        {EditField::Edit8, "1e19", "Rise time must be 0 to 6553{}5 s."},
        {EditField::Edit9, "-1e300", "Dec time must be 0 to 6553{}5 s."},
        {EditField::Edit9, "1e308", "Dec time must be 0 to 6553{}5 s."},
    };
    for (const QLocale &locale : {kPoint, QLocale(QLocale::German, QLocale::Germany)}) {
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(editFieldInfo(r.field).objectName) + " " + r.text + " "
                         + locale.name().toStdString());
            const QString expected = QString::fromUtf8(r.message).replace(QStringLiteral("{}"), locale.decimalPoint());
            try {
                ParameterEditor::registerValue(r.field, QString::fromUtf8(r.text), locale);
                FAIL() << "accepted";
            } catch (const AppError &e) {
                EXPECT_EQ(e.message(), expected);
            }
        }
    }
}

TEST(EditCommit, UnacknowledgedWriteLeavesTheImageAndTwoQuickEditsLeaveTheSecond)
{
    SessionFixture f;
    f.comm.silent = true;
    f.session.editor().commitField(EditField::Edit2, QStringLiteral("11"), kPoint);
    EXPECT_EQ(f.session.image().word(Vp), 0);
    f.comm.silent = false;
    f.session.editor().commitField(EditField::Edit3, QStringLiteral("22"), kPoint);
    // The second waits for the first to end: the first's acknowledgement
    // commits the first value only, and the second then goes.
    EXPECT_EQ(f.comm.written.size(), 1u);
    // The echo of the first write, built by hand because the drive was silent when that write went
    // out: address 1, function 6, register 0x8006 (Vp), value 11.
    f.comm.inject(withCrc({1, 6, 0x80, 0x06, 0x00, 11}));
    f.comm.deliver();
    EXPECT_EQ(f.session.image().word(Vp), 11);
    EXPECT_EQ(f.session.image().word(Vi), 0);
    f.answer();
    EXPECT_EQ(f.session.image().word(Vi), 22);
}

// A list writes its own bits only: a word shared with other settings is
// merged into the drive's word, and refused until that word was read.
TEST(Lists, WriteTheirOwnBitsIntoTheDrivesWordAndNothingBeforeItIsKnown)
{
    // Worked from the drive's words 0x0204 and 0x0101: Hall code 3 replaces the high byte and
    // keeps the 4, giving 0x0304; pole pair entry 5 puts 0x0A in the low byte and keeps the 2,
    // giving 0x020A. EN, BK and FR are bits 0, 1 and 2, so setting BK gives 0x0103 and setting FR
    // 0x0105, with bit 8, the source, kept. The input mode shares its word with nothing, so it is
    // sent even before a read.
    struct Row {
        const char *name;
        std::function<bool(ParameterEditor &)> choose;
        bool read; // the drive read first
        std::vector<SessionFixture::Request> sent;
    };
    // The drive: Hall Deg_300 (code 2) with 4 pole pairs; EN high, Sv source.
    const Row rows[] = {
        {"input mode, before a read", [](ParameterEditor &e) { return e.ComboBox4Change(3); }, false,
         {{6, 0x8010, 3}}},
        {"input mode, nothing selected", [](ParameterEditor &e) { return e.ComboBox4Change(-1); }, true, {}},
        {"Hall phase, before a read", [](ParameterEditor &e) { return e.hallPhaseChosen(3); }, false, {}},
        {"Hall phase", [](ParameterEditor &e) { return e.hallPhaseChosen(3); }, true, {{6, 0x800F, 0x0304}}},
        {"pole pairs, before a read", [](ParameterEditor &e) { return e.polePairChosen(5); }, false, {}},
        {"pole pairs", [](ParameterEditor &e) { return e.polePairChosen(5); }, true, {{6, 0x800F, 0x020A}}},
        {"pole pairs, nothing selected", [](ParameterEditor &e) { return e.polePairChosen(-1); }, true, {}},
        {"EN, before a read", [](ParameterEditor &e) { return e.polarityChosen(0, 0); }, false, {}},
        {"EN low", [](ParameterEditor &e) { return e.polarityChosen(0, 0); }, true, {{6, 0x801E, 0x0100}}},
        {"BK", [](ParameterEditor &e) { return e.polarityChosen(1, 1); }, true, {{6, 0x801E, 0x0103}}},
        {"FR", [](ParameterEditor &e) { return e.polarityChosen(2, 1); }, true, {{6, 0x801E, 0x0105}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SessionFixture f;
        f.drive.setReg(HallPhasePolePair, 0x0204);
        f.drive.setReg(SignalPolarity, 0x0101);
        // Reading back makes the words known. The requests this took are cleared so that
        // f.requests() below holds the list's write alone.
        if (r.read) {
            f.session.commands().readBack();
            f.comm.deliver();
            f.comm.written.clear();
        }
        f.comm.silent = true; // what is sent, not what the drive does with it
        const bool sent = r.choose(f.session.editor());
        EXPECT_EQ(f.requests(), r.sent);
        EXPECT_EQ(sent, !r.sent.empty());
        // Refused before a read: said so, nothing staged.
        EXPECT_EQ(f.notes.messages.size(), !r.read && r.sent.empty() ? 1 : 0) << f.notes.messages.join('|').toStdString();
        if (!r.sent.empty()) {
            EXPECT_EQ(f.session.staging().staged().value, r.sent.back().value);
        }
    }
}

// The copy takes a list's value only when the drive acknowledged it.
TEST(Lists, TheCopyFollowsAnAcknowledgementOnly)
{
    SessionFixture f;
    f.drive.setReg(SignalPolarity, 0x0101);
    f.session.commands().readBack();
    f.comm.deliver();
    f.comm.silent = true;
    // Would turn 0x0101 into 0x0103, but no answer comes, so the copy must stay at 0x0101.
    f.session.editor().polarityChosen(1, 1);
    EXPECT_EQ(f.session.image().word(SignalPolarity), 0x0101);
    f.comm.silent = false;
    f.session.editor().polarityChosen(2, 1);
    f.timer.advance(200); // the first, unanswered, ends at its timeout; the second goes then
    f.answer();
    // 0x0101 with FR's bit 2 is 0x0105. Bit 1 from the unanswered BK choice is absent: the second
    // write builds on what the drive had acknowledged, not on what had been staged, which would
    // give 0x0107.
    EXPECT_EQ(f.session.image().word(SignalPolarity), 0x0105);
    EXPECT_EQ(f.drive.reg(SignalPolarity), 0x0105);
}

} // namespace
