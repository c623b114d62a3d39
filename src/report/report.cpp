/*
 * Gathers the register words and the facts around them into a Report, whose texts are ready for
 * display but not yet escaped. makeReport() loads the words into a ParameterImage, fills the head,
 * takes the settings from compareRows() and, for a drive only, adds warnings and live values.
 * readReportFile() supplies the words when they come from a file, and settingsHeading() and
 * settingCells() give the writers matching columns.
 */
#include "report.h"

#include "comparetable.h"
#include "display.h"
#include "parameterimage.h"
#include "paramfile.h"

#include <QFileInfo>
#include <array>

// makeReport() pairs each name with live.lamps at the same index, so the order must follow the
// lamp bits.
const std::array<const char *, 7> kLampNames = {"Short",        "Hall value Err", "HALL Palse Err", "Over current",
                                                 "Low voltage",  "Over voltage",   "Soft Disable"};

namespace {

// The live values in the order of the window's panels, by their captions.
struct LiveRow {
    const char *caption;
    QString LiveView::*text;
};
const LiveRow kLiveRows[] = {
    {"Vel Feed", &LiveView::label13},         {"Vel Feedback", &LiveView::label14},
    {"Cur Feedback", &LiveView::label56},     {"Supply voltage", &LiveView::label21},
    {"Sv Input voltage", &LiveView::label22}, {"ADC offset", &LiveView::label23},
    {"En Pin", &LiveView::label12},           {"FR PIN", &LiveView::label25},
    {"BK PIN", &LiveView::label26},           {"HALL States", &LiveView::label27},
    {"X1,X2,X3", &LiveView::label28},
};

// For example "COM3, 115200 baud, 8N1"; the 8 data bits are fixed text, and a parity that is
// neither Even nor Odd shows as N.
QString lineText(const ReportSource &s)
{
    const char parity = s.parity == Comm::Parity::Even ? 'E' : s.parity == Comm::Parity::Odd ? 'O' : 'N';
    return QStringLiteral("%1, %2 baud, 8%3%4")
        .arg(s.port, QString::number(s.baud), QString(QLatin1Char(parity)), QString::number(s.stopBits));
}

} // namespace

int Report::differing() const
{
    int n = 0;
    for (const ReportSetting &s : settings)
        n += s.differs;
    return n;
}

// Three columns, or five when comparedName is set. settingCells() tests the same condition, and
// the two must change together or cells shift against their headings.
QStringList Report::settingsHeading() const
{
    QStringList heading{QStringLiteral("Setting"), QStringLiteral("Value"), QStringLiteral("Unit")};
    if (!comparedName.isEmpty())
        heading << comparedName << QStringLiteral("Differs");
    return heading;
}

QStringList Report::settingCells(const ReportSetting &s) const
{
    QStringList cells{s.name, s.value, s.unit};
    if (!comparedName.isEmpty())
        cells << s.compared << (s.differs ? QStringLiteral("yes") : QString());
    return cells;
}

Report makeReport(const ReportSource &source, const RegisterBlock &words, const std::optional<RegisterBlock> &compare,
                  const QLocale &locale)
{
    ParameterImage image;
    for (int k = 0; k < kImageWords; ++k)
        image.setWord(k, words[size_t(k)]);
    const int variant = image.driveVariantCode();

    Report r;
    r.title = QStringLiteral("Drive settings: %1").arg(editionName(variant));
    r.head.push_back({QStringLiteral("Edition"), editionTitle(variant).trimmed()});
    r.head.push_back({QStringLiteral("Date"), source.made.toString(QStringLiteral("yyyy-MM-dd HH:mm t"))});
    r.head.push_back({QStringLiteral("Tool"), source.tool});
    // An empty file name means that the words came from a drive; the same test further down
    // decides about warnings and live values.
    if (source.file.isEmpty()) {
        r.head.push_back({QStringLiteral("Port"), lineText(source)});
        r.head.push_back({QStringLiteral("Address"), QString::number(source.address)});
    } else {
        r.head.push_back({QStringLiteral("Parameter file"), QFileInfo(source.file).fileName()});
    }
    if (compare) {
        r.comparedName = QFileInfo(source.compareFile).fileName();
        r.head.push_back({QStringLiteral("Compared with"), r.comparedName});
    }

    // The comparison's rows: every setting, the bits no parameter names
    // too when they differ; without a file, the words against themselves.
    for (const CompareRow &row : compareRows(compare.value_or(words), words)) {
        // The words of the report are the second argument of compareRows() and fill the value
        // column; the file's text is left empty without a comparison.
        r.settings.push_back({row.name(), row.driveText(locale), row.unit(),
                              compare ? row.fileText(locale) : QString(), row.differs});
    }

    // Returning here leaves warnings and live empty, and the writers skip the sections of empty
    // lists.
    if (!source.file.isEmpty()) {
        r.note = QStringLiteral("Made from a parameter file: it holds no warnings or live values of a drive.");
        return r;
    }
    const LiveView live = liveView(image, locale);
    for (size_t bit = 0; bit < kLampNames.size(); ++bit)
        r.warnings.push_back({QLatin1String(kLampNames[bit]), lampText(live.lamps[bit])});
    for (const LiveRow &row : kLiveRows)
        r.live.push_back({QLatin1String(row.caption), live.*row.text});
    return r;
}

QString reportTool(const QString &program)
{
    return program + QLatin1Char(' ') + QLatin1String(BLDC_PROJECT_VERSION);
}

RegisterBlock readReportFile(const QString &fileName)
{
    ParameterImage image;
    LoadBinFileToServoPra(fileName, image);
    return image.words();
}
