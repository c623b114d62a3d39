// convert: a .esp parameter file to a .bldc.json text file and back.
#include "apperror.h"
#include "clicontext.h"
#include "outputname.h"
#include "parameterfiles.h"
#include "parameterimage.h"
#include "perdrive.h"
#include "settingscheck.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace {

// File code reports by AppError, commands end by CliFailure: the wrap gives convert's file errors
// the ExitFile status and keeps their message.
CliFailure fileFailure(const AppError &e)
{
    return CliFailure{ExitFile, e.message()};
}

// What a text file left to the base, by register: "DriveVariant (low byte),
// AdcOffset, ..., SignalPolarity (bits no setting names)".
QString filledText(const RegisterBlock &held)
{
    QStringList words;
    for (int k = 0; k < kImageWords; ++k) {
        const QString name = QLatin1String(kRegisterMap[size_t(k)].name);
        // held has a bit set for each bit the text file decided. None set: the whole word came
        // from the base. 0xFFFF: the base gave nothing, and the word is left out. Anything between
        // is a mix: word 0 held as 0xFF00 reads "DriveVariant (low byte)".
        if (held[size_t(k)] == 0)
            words << name;
        else if (held[size_t(k)] != 0xFFFF)
            words << (k == DriveVariant ? name + QStringLiteral(" (low byte)")
                                        : name + QStringLiteral(" (bits no setting names)"));
    }
    return words.join(QStringLiteral(", "));
}

// The drive's 32 words: the base of a text file without one of its own.
RegisterBlock driveWords(CliContext &c, const QString &settingsFile)
{
    c.resolveBus(settingsFile);
    // One block is returned: a second drive's words would overwrite the first's, and with no
    // address it would stay all zeros.
    if (c.addresses.size() != 1)
        throw CliFailure{ExitUsage, QStringLiteral("convert reads one drive: give one --address.")};
    RegisterBlock words{};
    const int status = forEachDrive(c, [&](CliContext &, BusClient &bus, uint8_t) {
        words = bus.readAll();
        return int(ExitOk);
    });
    // On any other status words may still be the zeros it began with, which must not become a
    // base.
    if (status != ExitOk)
        throw CliFailure{ExitStatus(status), QStringLiteral("convert did not read the drive.")};
    return words;
}

// Refuses words the text form cannot say: a load of the text would refuse
// what it wrote for them, where the .esp at least keeps the drive's bits.
// They are named as a load names them; anything else the text would not
// read back, by what reading it says.
void requireSayableInText(const QString &from, const RegisterBlock &words)
{
    const QString name = QFileInfo(from).fileName();
    const std::vector<SettingFailure> failures = checkDownload(words, kVariantOfWords);
    if (!failures.empty())
        throw CliFailure{ExitFile, QStringLiteral("%1 holds values a %2 file cannot say, as a load refuses them: these "
                                                  "values are outside what the drive accepts: %3. Nothing was written.")
                                       .arg(name, kTextParameterSuffix, failuresText(failures, QLocale::c()))};
    std::vector<TextFileProblem> problems;
    // A trial in memory: the text is made and read straight back for the problems the reader
    // lists, and the set it returns is dropped. It catches what checkDownload let pass.
    TextParameterSet::read(parameterSetText(words, stampNow()), kVariantOfWords, &problems);
    QStringList reasons;
    for (const TextFileProblem &p : problems)
        reasons << p.reason;
    if (!reasons.isEmpty())
        throw CliFailure{ExitFile, QStringLiteral("%1 holds values a %2 file cannot say: %3. Nothing was written.")
                                       .arg(name, kTextParameterSuffix, reasons.join(QStringLiteral("; ")))};
}

} // namespace

// The kind of FROM picks the path. A .esp is checked and written out as text; a text file is laid
// over base words from --base or a drive and becomes a .esp. Either way TO is written after the
// checks and reads, so a refusal here comes before any output.
int runConvert(CliContext &c, const QString &settingsFile)
{
    const CliOptions &o = c.options;
    if (o.args.size() != 2)
        throw CliFailure{ExitUsage, QStringLiteral("convert needs two files: FROM and TO.")};
    const QString from = o.args.at(0);
    const QString to = o.args.at(1);
    requireParameterFileName(o.command, to);
    // Equal covers both wrong pairs, two .esp files and two text files. From here on the kind of
    // FROM settles that of TO.
    if (isTextParameterFile(from) == isTextParameterFile(to))
        throw CliFailure{ExitUsage, QStringLiteral("convert turns a .esp file into a %1 file or back; give one of "
                                                   "each.").arg(kTextParameterSuffix)};
    const bool fromDrive = !o.ports.isEmpty();
    if (!isTextParameterFile(from)) {
        // Every word of a .esp is there: the text needs nothing else.
        if (!o.base.isEmpty() || fromDrive)
            throw CliFailure{ExitUsage, QStringLiteral("convert from a .esp file takes neither --base nor --port: "
                                                       "the file holds every word.")};
        RegisterBlock words{};
        try {
            words = readParameterFile(from).words;
        } catch (const AppError &e) {
            throw fileFailure(e);
        }
        requireSayableInText(from, words);
        try {
            writeParameterFile(to, words, stampNow());
        } catch (const AppError &e) {
            throw fileFailure(e);
        }
        c.out << "converted " << from << " to " << to << '\n';
        return ExitOk;
    }

    // True when both sources are missing (true == true) or both given (false == false); past it
    // exactly one is there. Base alone then tells the message which case it was.
    if (o.base.isEmpty() == !fromDrive)
        throw CliFailure{ExitUsage, o.base.isEmpty()
                             ? QStringLiteral("A text file holds the variant and the settings; a .esp needs the "
                                              "other words too (word 0's low byte, the measured words, the bits no "
                                              "setting names). Give --base FILE.esp to take them from a .esp, or "
                                              "--port and --address to read them from a drive.")
                             : QStringLiteral("convert takes --base or --port, not both.")};
    RegisterBlock base{};
    QString source;
    int ceilingVariant = kVariantOfWords;
    try {
        if (fromDrive) {
            base = driveWords(c, settingsFile);
            source = QStringLiteral("the drive at address %1 on %2").arg(c.addresses.front()).arg(c.bus.port);
            // The variant is word 0's high byte: 0x0312 gives 3. The text is then read against the
            // variant of the drive that gave the base.
            ceilingVariant = base[DriveVariant] >> 8;
        } else {
            // Thrown as AppError inside the try, so the catch below gives it ExitFile as for an
            // unreadable file.
            if (isTextParameterFile(o.base))
                throw AppError(QStringLiteral("--base takes a .esp file, not %1.").arg(o.base));
            base = readParameterFile(o.base).words;
            source = o.base;
        }
        const ParameterFileRead read = readParameterFile(from, base, ceilingVariant);
        writeParameterFile(to, read.words, stampNow());
        // Goes to err, and after the write has succeeded: out gets just the line naming the two
        // files.
        c.err << "convert: " << filledText(read.held) << " from " << source << '\n';
    } catch (const AppError &e) {
        throw fileFailure(e);
    }
    c.out << "converted " << from << " to " << to << '\n';
    return ExitOk;
}
