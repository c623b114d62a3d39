/*
 * Builds a dialog that reads the drive and writes a report of what came back, set beside a
 * parameter file if one is named. The work is split by the read: save() settles the comparison
 * values and the target name, then starts m_read, and its completion callback passes them to
 * write(). The save button is disabled from the start of the read until its callback. Port
 * settings, the drive's values and the page size are picked up in write(), after the read.
 */
#include "reportdialog.h"

#include "comm.h"
#include "drivelink.h"
#include "drivesession.h"
#include "filechooser.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "notifier.h"
#include "report.h"
#include "sendgate.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ReportDialog::ReportDialog(AppContext context, FileChooser &reportFiles, QWidget *parent)
    : QDialog(parent), m_context(context), m_reportFiles(reportFiles), m_user(context.link, LinePriority::User), m_read(m_user)
{
    setWindowTitle(QStringLiteral("Settings Report"));
    auto *intro = new QLabel(QStringLiteral("The drive is read once; the report holds every setting, the warnings "
                                            "and the live values of that read."),
                             this);
    intro->setWordWrap(true);
    m_compareFile = new QLineEdit(this);
    m_compareFile->setPlaceholderText(QStringLiteral("none"));
    m_compareFile->setAccessibleName(QStringLiteral("Compare with file"));
    m_choose = new QPushButton(QStringLiteral("Choose..."), this);
    m_page = new QComboBox(this);
    m_page->addItems({QStringLiteral("A4"), QStringLiteral("Letter")});
    // Only the US measurement system preselects Letter, entry 1; every other locale gets A4, entry
    // 0.
    m_page->setCurrentIndex(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? 1 : 0);
    m_page->setAccessibleName(QStringLiteral("Page size"));
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_save = new QPushButton(QStringLiteral("Save Report..."), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // In a QDialog push buttons are auto-default, so Enter in the file field would otherwise click
    // one of them.
    for (QPushButton *b : {m_choose, m_save, close})
        b->setAutoDefault(false);
    clickButtonsOnEnter(this);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_compareFile, 1);
    fileRow->addWidget(m_choose);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Compare with file:"), fileRow);
    form->addRow(QStringLiteral("PDF page size:"), m_page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(460, sizeHint().height());

    connect(m_choose, &QPushButton::clicked, this, [this] { chooseCompareFile(); });
    connect(m_save, &QPushButton::clicked, this, [this] { runGuarded(m_context.notifier, [this] { save(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void ReportDialog::chooseCompareFile()
{
    const QString name = m_context.files.openFileName();
    // An empty name means nothing was chosen, and the earlier entry stays.
    if (!name.isEmpty())
        m_compareFile->setText(name);
}

void ReportDialog::save()
{
    // Comes first, so that a refusal costs the user no file choice.
    if (refusedToSend(m_context.link))
        return;
    // The file is read before anything else, so that a bad one stops here.
    const QString compareName = m_compareFile->text().trimmed();
    // Stays empty when the field is blank or holds only spaces, and the report is then made
    // without a comparison.
    std::optional<RegisterBlock> compare;
    if (!compareName.isEmpty())
        compare = readReportFile(compareName);
    QString name = m_reportFiles.saveFileName();
    if (name.isEmpty())
        return;
    // "drive" becomes "drive.pdf", while "drive.v2" already has the suffix "v2" and is left as it
    // is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    m_status->setText(QStringLiteral("Reading the drive..."));
    m_save->setEnabled(false);
    // The callback can run after save() has returned, so it holds copies of the names and values,
    // and tests the QPointer before it touches a member.
    m_read.start([this, alive = QPointer<ReportDialog>(this), name, compare, compareName](bool answered) {
        if (!alive)
            return;
        // Before the test of the answer, so that the button comes back after a failed read too.
        m_save->setEnabled(true);
        if (!answered) {
            m_status->setText(QStringLiteral("No report was written: the drive did not answer."));
            return;
        }
        m_status->clear();
        // A guard of its own, as the one around save() no longer covers a callback that runs
        // later.
        runGuarded(m_context.notifier, [&] { write(name, compare, compareName); });
    });
}

void ReportDialog::write(const QString &fileName, const std::optional<RegisterBlock> &compare,
                         const QString &compareName)
{
    ReportSource source;
    source.tool = reportTool(QStringLiteral("bldc-config"));
    source.made = QDateTime::currentDateTime();
    source.port = m_context.comm.commName();
    source.baud = m_context.comm.baudRate();
    source.parity = m_context.comm.parity();
    source.stopBits = m_context.comm.stopBits();
    source.address = m_context.link.terminalAddress();
    source.compareFile = compareName;
    const QLocale locale;
    const Report report = makeReport(source, m_context.session.image().words(), compare, locale);
    // Index 1 is "Letter" by the order in which the constructor adds the entries.
    const ReportPage page = m_page->currentIndex() == 1 ? ReportPage::Letter : ReportPage::A4;
    writeReportFile(fileName, report, reportFormatOf(fileName), page);
    // Reached only if writeReportFile returns; an exception from it leaves the status empty, as
    // cleared before the call.
    m_status->setText(QStringLiteral("Saved %1.").arg(QFileInfo(fileName).fileName()));
}
