// save, load, diff: parameter files against drives.
#include "apperror.h"
#include "clicontext.h"
#include "comparison.h"
#include "download.h"
#include "fileadoption.h"
#include "interrupt.h"
#include "outputname.h"
#include "parameterimage.h"
#include "parameterfiles.h"
#include "perdrive.h"
#include "progressbar.h"
#include "quantitytext.h"
#include "settingscheck.h"

#include <QLocale>
#include <QStringList>
#include <map>
#include <mutex>

namespace {

const QLocale kOut = QLocale::c();

QString fileArgument(const CliContext &c)
{
    if (c.options.args.size() != 1)
        throw CliFailure{ExitUsage, QStringLiteral("%1 needs one parameter file.").arg(c.options.command)};
    return c.options.args.first();
}

// A parameter file of either kind, to compare. A text file's words are its
// settings over nothing: laid over each drive's own words (read.over), the
// drive keeps what a text file does not say.
ParameterFileRead loadFile(const QString &name)
{
    try {
        return readParameterFile(name);
    } catch (const AppError &e) {
        throw CliFailure{ExitFile, e.message()};
    }
}

// A side of a difference as the tool writes every value; a word that no
// parameter names as its hexadecimal.
QString sideText(const Difference &d, uint16_t word)
{
    return d.parameter ? quantityText(*d.parameter, word, kOut) : settingText(nullptr, word, kOut);
}

// One line per difference; the number of them. A planned change reads as
// "Vp: 300 -> 400", a comparison as "Vp: file 400, drive 300".
int printDifferences(CliContext &c, const QString &prefix, const RegisterBlock &file, const RegisterBlock &drive,
                     bool asChange = false)
{
    const std::vector<Difference> rows = compareSettings(file, drive);
    if (c.options.json) {
        // [{"name": "Vp", "from": "300", "to": "400"}] or with "file" and "drive".
        QStringList items;
        for (const Difference &d : rows) {
            items << QStringLiteral("{\"name\": %1, \"%2\": %3, \"%4\": %5}")
                         .arg(jsonString(d.name()), QLatin1String(asChange ? "from" : "drive"),
                              jsonString(sideText(d, d.held)), QLatin1String(asChange ? "to" : "file"),
                              jsonString(sideText(d, d.wanted)));
        }
        c.jsonFields.push_back({QLatin1String(asChange ? "changes" : "differences"),
                                QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']')});
        return int(rows.size());
    }
    for (const Difference &d : rows) {
        c.out << prefix << d.name() << ": ";
        if (asChange)
            c.out << sideText(d, d.held) << " -> " << sideText(d, d.wanted) << '\n';
        else
            c.out << "file " << sideText(d, d.wanted) << ", drive " << sideText(d, d.held) << '\n';
    }
    return int(rows.size());
}

// The drive's variant as it reads word 0, or the file's when it does not
// answer: the writes that follow then say that it is silent.
int driveVariant(BusClient &bus)
{
    try {
        return bus.read(DriveVariant, 1).front() >> 8;
    } catch (const CliFailure &) {
        return kVariantOfWords;
    }
}

// The file as judged for each drive, before anything is sent to any of
// them; the buses check on threads of their own.
class JudgedFile {
public:
    explicit JudgedFile(const QString &name) : m_name(name) {}

    // Every drive of the bus must accept every value of the file, judged by
    // its own variant. A file that cannot be read stops at the first drive.
    void check(const CliContext &c, BusClient &bus)
    {
        QStringList refusals;
        for (uint8_t address : c.addresses) {
            bus.setAddress(address);
            FileAdoption adoption = adoptParameterFile(m_name, {}, {driveVariant(bus)});
            if (!adoption.unreadable.isEmpty())
                throw CliFailure{ExitFile, drivePrefix(c, address) + adoption.unreadable};
            if (!adoption.accepted())
                refusals.append(drivePrefix(c, address) + adoption.refusal(kOut));
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_judged[{c.bus.port, address}] = std::move(adoption);
        }
        if (!refusals.isEmpty())
            throw CliFailure{ExitFile, refusals.join(QLatin1Char('\n'))};
    }

    // The file as check() judged it for the drive at address on the bus.
    FileAdoption of(const CliContext &c, uint8_t address) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_judged.at({c.bus.port, address});
    }

private:
    QString m_name;
    mutable std::mutex m_mutex;
    std::map<std::pair<QString, uint8_t>, FileAdoption> m_judged;
};

} // namespace

int runSave(CliContext &c)
{
    const QString pattern = fileArgument(c);
    requireParameterFileName(c.options.command, pattern);
    if (c.addresses.size() > 1 && !pattern.contains(QLatin1String("%a")))
        throw CliFailure{ExitUsage, QStringLiteral("save with several addresses needs %a in the file name, "
                                                   "such as drive-%a.esp.")};
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const RegisterBlock block = bus.readAll();
        const QString name = QString(pattern).replace(QLatin1String("%a"), QString::number(address));
        try {
            writeParameterFile(name, block, stampNow());
        } catch (const AppError &e) {
            throw CliFailure{ExitFile, e.message()};
        }
        if (c.options.json)
            c.jsonFields.push_back({QStringLiteral("file"), jsonString(name)});
        else
            c.out << drivePrefix(c, address) << "saved " << name << '\n';
        // The file holds what the drive holds, as a backup should; whoever
        // relies on it learns now what a load of it would refuse. Judged as
        // a load into this drive would be, by its own variant.
        const std::vector<SettingFailure> failures = checkDownload(block, kVariantOfWords);
        if (!failures.empty())
            c.err << drivePrefix(c, address) << "warning: " << notLoadableText(name, failures, kOut) << '\n';
        return int(ExitOk);
    });
}

int runLoad(CliContext &c)
{
    const QString name = fileArgument(c);
    JudgedFile judged(name);
    const auto check = [&](CliContext &c, BusClient &bus) { judged.check(c, bus); };
    const InterruptGuard ctrlC;
    return forEachDrive(c, check, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const QString prefix = drivePrefix(c, address);
        // Every value judged is one the file sets: laid over the drive's own
        // words, what a text file does not set stays the drive's.
        const FileAdoption read = judged.of(c, address);
        if (c.options.dryRun) {
            const RegisterBlock drive = bus.readAll();
            const int changes = printDifferences(c, prefix, read.over(drive), drive, true);
            if (changes == 0 && !c.options.json)
                c.out << prefix << "nothing would change\n";
            return int(ExitOk);
        }
        const RegisterBlock file = read.file.text ? read.over(bus.readAll()) : read.words;
        const int total = int(DownloadTable.size());
        const QString label = driveLabel(c, address) + QLatin1Char(':');
        for (int i = 0; i < total; ++i) {
            const int word = DownloadTable[size_t(i)];
            if (InterruptGuard::interrupted())
                throw stoppedByCtrlC(bus.where(), i ? DownloadTable[size_t(i - 1)] : -1, i, total);
            c.progress->show(label, i, total);
            try {
                bus.write(word, file[size_t(word)]);
            } catch (const CliFailure &f) {
                // The window's words: a load that wrote nothing leaves the old
                // values, the one refused too.
                DownloadStop stop = stoppedAt(word, i);
                stop.failure = bus.writeFailure();
                stop.sent = bus.writeSent();
                throw CliFailure{f.status, QStringLiteral("%1 Loading %2: %3")
                                               .arg(f.message, name, downloadEndText(stop, DownloadWords::Line))};
            }
        }
        c.progress->clear(); // before the drive's lines, on a terminal shared with the bar
        if (c.options.json)
            c.jsonFields.push_back({QStringLiteral("file"), jsonString(name)});
        if (!c.options.verify) {
            if (!c.options.json)
                c.out << prefix << "loaded " << name << '\n';
            return int(ExitOk);
        }
        if (printDifferences(c, prefix, file, bus.readAll()) > 0)
            throw CliFailure{ExitRefused, QStringLiteral("The drive at %1 did not take every setting of %2.")
                                              .arg(bus.where(), name)};
        if (!c.options.json)
            c.out << prefix << "loaded " << name << ", verified\n";
        return int(ExitOk);
    });
}

int runDiff(CliContext &c)
{
    const QString name = fileArgument(c);
    const ParameterFileRead read = loadFile(name);
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const RegisterBlock drive = bus.readAll();
        return printDifferences(c, drivePrefix(c, address), read.over(drive), drive) > 0 ? int(ExitRefused)
                                                                                          : int(ExitOk);
    });
}
