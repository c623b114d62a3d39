// Taking a parameter file into the copy a download writes from: the one
// judgement the window, the bus page and the command line share.
#include "fileadoption.h"
#include "filebytes.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "textparamfile.h"

#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A drive's words as read, variant 1 (20 A ceiling), Vp changed.
RegisterBlock fileWords(uint8_t variant, uint16_t current, uint16_t inputSelect = 2)
{
    // The entries for the three words assigned below are overwritten, so variant, current limit
    // and input mode come from the arguments: fileWords(1, 1500) is a 20 A drive limited to 15.00
    // A.
    RegisterBlock words = {0x0100, 200, 1000, 50, 32768, 2400, 410, 50, 0, 0, 0, 1, 0, 5000, 1667, 0x0102,
                           2, 6667, 10, 10, 0, 833, 1667, 2500, 3333, 4167, 5000, 5833, 0, 0, 1, 83};
    words[DriveVariant] = uint16_t(variant << 8);
    words[CurrentLimit] = current;
    words[InputSelect] = inputSelect;
    return words;
}

// The window's copy: what a text file does not set is taken from it.
RegisterBlock copyWords()
{
    // The values set here differ from what fileWords gives for the same words, so a test can tell
    // which side a result came from: Vp is 300 here and 410 in the file.
    RegisterBlock copy{};
    copy[DriveVariant] = 0x0407; // the low byte a text file leaves
    copy[Vp] = 300;
    copy[SvInputVoltage] = 5;
    copy[SignalPolarity] = 0x8000; // a bit no parameter names
    return copy;
}

const TextFileStamp kStamp{QStringLiteral("bldc-config 9.9"), QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC),
                           QString()};

QByteArray textOf(const RegisterBlock &words, const char *from = nullptr, const char *to = nullptr)
{
    QString text = QString::fromUtf8(parameterSetText(words, kStamp));
    if (from) {
        // A replacement that finds nothing would leave the text intact and let a row meant to be
        // damaged run on a good file.
        EXPECT_TRUE(text.contains(QLatin1String(from))) << from;
        text.replace(QLatin1String(from), QLatin1String(to));
    }
    return text.toUtf8();
}

QByteArray espOf(const RegisterBlock &words)
{
    // Low byte first: 410 is 0x019A and is stored as 9A 01. The 32 words make the 64 bytes a .esp
    // must have.
    QByteArray bytes;
    for (uint16_t w : words)
        bytes.append(char(w & 0xFF)).append(char(w >> 8));
    return bytes;
}

} // namespace

TEST(FileAdoption, EachKindIsAdoptedOrRefusedByTheCeilingOfTheDrivesItIsFor)
{
    // Stands in the list for a drive whose variant is not known; the file's own variant word then
    // supplies the ceiling.
    const int unknown = kVariantOfWords;
    const RegisterBlock fine = fileWords(1, 1500);
    struct Row {
        const char *name;
        const char *file; // its name: the kind
        QByteArray bytes;
        std::vector<int> variants;
        const char *unreadable; // how the message starts; empty: read
        const char *failures;   // failuresText; empty: none
    };
    // The same excess current surfaces in two ways. In a .esp it lands in failures, since the
    // words can be read whatever they hold. A text is held to the ceiling while it is read, so it
    // becomes unreadable with a line number. The exception is the list of 1 and unknown with a
    // file of variant 0: reading passes 15.00 A under the known drive's 20 A, and the check
    // against the file's own 10 A then puts it in failures.
    const Row rows[] = {
        {".esp fine", "set.esp", espOf(fine), {1}, "", ""},
        {".esp above the drive's ceiling", "set.esp", espOf(fine), {0}, "", "CurrentLimit 15.00 A (0 to 10.00 A)"},
        {".esp above its own ceiling, the drive's not known", "set.esp", espOf(fileWords(0, 1500)), {unknown}, "",
         "CurrentLimit 15.00 A (0 to 10.00 A)"},
        {".esp above its own ceiling, within the drive's", "set.esp", espOf(fileWords(0, 1500)), {1}, "", ""},
        {".esp for several drives: the one with the lower ceiling refuses", "set.esp", espOf(fine), {1, unknown, 0}, "",
         "CurrentLimit 15.00 A (0 to 10.00 A)"},
        {".esp with a mode no entry names", "set.esp", espOf(fileWords(1, 1500, 7)), {1}, "", "InputSelect 7 (0 to 4)"},
        {".esp damaged", "set.esp", espOf(fine).left(63), {1},
         "Not a parameter file: set.esp must be exactly 64 bytes.", ""},
        {"text fine", "set.bldc.json", textOf(fine), {1}, "", ""},
        {"text above the drive's ceiling names the line", "set.bldc.json", textOf(fine), {0},
         "set.bldc.json: line 10: CurrentLimit 15.00 A is outside 0 to 10.00 A (Max portect current 10A)", ""},
        {"text above its own ceiling, the drive's not known", "set.bldc.json", textOf(fileWords(0, 1500)), {unknown},
         "set.bldc.json: line 10: CurrentLimit 15.00 A is outside 0 to 10.00 A", ""},
        {"text above its own ceiling, within the drive's", "set.bldc.json", textOf(fileWords(0, 1500)), {1}, "", ""},
        {"text for several drives: read by the lowest ceiling", "set.bldc.json", textOf(fine), {1, unknown, 0},
         "set.bldc.json: line 10: CurrentLimit 15.00 A is outside 0 to 10.00 A", ""},
        {"text for several drives, one not known: its own variant judges too", "set.bldc.json",
         textOf(fileWords(0, 1500)), {1, unknown}, "", "CurrentLimit 15.00 A (0 to 10.00 A)"},
        {"text omitting a parameter", "set.bldc.json", textOf(fine, "    \"Vp\": \"410\",\n", ""), {1},
         "set.bldc.json: line 8: Vp is missing from the parameters", ""},
        {"text damaged", "set.bldc.json", textOf(fine, "\"Vp\": \"410\",", "\"Vp\": \"410\""), {1},
         "set.bldc.json: line 13: expected ',' or '}'", ""},
    };
    QTemporaryDir dir;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir.filePath(QLatin1String(r.file));
        writeAll(path, r.bytes);
        const FileAdoption a = adoptParameterFile(path, copyWords(), r.variants);
        // Only the start is compared, as some rows give just that. With an empty prefix this check
        // holds for any message, so the next one has to require that there is none.
        EXPECT_EQ(a.unreadable.left(int(strlen(r.unreadable))), QLatin1String(r.unreadable))
            << a.unreadable.toStdString();
        EXPECT_EQ(a.unreadable.isEmpty(), !*r.unreadable) << a.unreadable.toStdString();
        EXPECT_EQ(failuresText(a.failures, QLocale::c()), QLatin1String(r.failures));
        EXPECT_EQ(a.accepted(), !*r.unreadable && !*r.failures);
        EXPECT_EQ(a.refusal(QLocale::c()),
                  *r.failures ? notDownloadedText(a.failures, QLocale::c()) : a.unreadable);
        if (!a.unreadable.isEmpty())
            continue;
        // Every value judged is the file's: over any other copy, the same verdict.
        const FileAdoption overNothing = adoptParameterFile(path, {}, r.variants);
        EXPECT_EQ(overNothing.accepted(), a.accepted());
        // Two ways to the same words must agree: adopting the file over a copy, and applying an
        // earlier adoption to that copy with over().
        EXPECT_EQ(a.over(RegisterBlock{}), overNothing.words);
        EXPECT_EQ(a.over(copyWords()), a.words);
    }
}

// What is adopted: a .esp whole, a text file's settings over the copy.
TEST(FileAdoption, ATextFileKeepsTheCopysWordsWhereItSetsNothing)
{
    QTemporaryDir dir;
    const RegisterBlock file = fileWords(1, 1500);
    const QString esp = dir.filePath(QStringLiteral("set.esp"));
    const QString text = dir.filePath(QStringLiteral("set.bldc.json"));
    writeAll(esp, espOf(file));
    writeAll(text, textOf(file));

    // A .esp carries all 32 words, so nothing of the copy survives, not even the 0x07 in the
    // variant's low byte.
    EXPECT_EQ(adoptParameterFile(esp, copyWords(), {1}).words, file);

    const FileAdoption a = adoptParameterFile(text, copyWords(), {1});
    ASSERT_TRUE(a.accepted()) << a.refusal(QLocale::c()).toStdString();
    EXPECT_EQ(a.words[DriveVariant], 0x0107); // the file's variant, the copy's low byte
    EXPECT_EQ(a.words[SvInputVoltage], 5);
    // The file's polarity word is 1, so the result is 0x8001: no parameter covers the copy's bit
    // 15, and it stays.
    EXPECT_EQ(a.words[SignalPolarity], 0x8000 | file[SignalPolarity]);
    EXPECT_EQ(a.words[Vp], 410);
    EXPECT_EQ(a.words[CurrentLimit], 1500);
    for (const Parameter &p : kParameters) {
        if (p.writable) {
            // Compared by each parameter's own bits, because whole words may rightly differ: the
            // variant's word is 0x0107 here and 0x0100 in the file.
            EXPECT_EQ(p.bitsOf(a.words[size_t(p.word)]), p.bitsOf(file[size_t(p.word)])) << p.name;
        }
    }
}
