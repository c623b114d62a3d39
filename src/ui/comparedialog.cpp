/*
 * Builds a table from a parameter file's registers and the drive's image, and writes the rows the
 * user leaves ticked. showComparison() keeps the file and computes m_rows, and fill() turns them
 * into table rows in the same order, which lets ticks and rows be matched by index. writeTicked()
 * checks the values, starts the session's selected write and returns. The result arrives in a
 * callback that compares again, while a timer looks out for a write that ended without one.
 * m_writing links these paths and keeps a second write from starting.
 */
#include "comparedialog.h"

#include "comm.h"
#include "drivesession.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "notifier.h"
#include "sendgate.h"
#include "settingscheck.h"
#include "valuecheck.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QColor kDiffering(255, 214, 190);

} // namespace

CompareDialog::CompareDialog(DriveSession &session, Notifier &notifier, QWidget *parent)
    : QDialog(parent), m_session(session), m_notifier(notifier)
{
    setWindowTitle(QStringLiteral("Compare With File"));
    setModal(false);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_table = new QTableWidget(0, 5, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Write"), QStringLiteral("Setting"), QStringLiteral("File"),
                                        QStringLiteral("Drive"), QStringLiteral("Unit")});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAccessibleName(QStringLiteral("Settings of the file and the drive"));
    // Tab goes on to the buttons; the arrows move from cell to cell.
    m_table->setTabKeyNavigation(false);
    // The units take what room is left, however the values change.
    m_table->horizontalHeader()->setSectionResizeMode(Unit, QHeaderView::Stretch);
    // The filter sees a key before the table does, so Space can be handled for the whole row.
    m_table->installEventFilter(this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_write = new QPushButton(QStringLiteral("Write Ticked to Drive"), this);
    m_copy = new QPushButton(QStringLiteral("Copy Table"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // Buttons in a QDialog are auto-default, so Enter pressed in the table could otherwise click
    // one of them, even the one that writes.
    for (QPushButton *b : {m_write, m_copy, close})
        b->setAutoDefault(false);
    markSendingButton(m_write);
    clickButtonsOnEnter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_write);
    buttons->addWidget(m_copy);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(560, 620);

    connect(m_write, &QPushButton::clicked, this, [this] { runGuarded(m_notifier, [this] { writeTicked(); }); });
    connect(m_copy, &QPushButton::clicked, this, [this] { copyTable(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Runs only during a write, so a write that ended without a result is noticed about a quarter
    // of a second later at most, as long as the event loop runs.
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, [this] { watchWrite(); });
}

void CompareDialog::showComparison(const QString &fileName, const RegisterBlock &file)
{
    // Kept as a copy, because the rows are built anew from it after a write, when the caller's
    // block may be gone.
    m_file = file;
    m_rows = compareRows(m_file, m_session.image().words());
    setWindowTitle(QStringLiteral("Compare With File - %1").arg(QFileInfo(fileName).fileName()));
    m_status->clear();
    fill();
    keepFocusOffSendingButtons(this, m_table);
    // Sized to this comparison once: the file's texts are those a write
    // brings, so the columns keep their widths after it.
    for (int c = Tick; c < Unit; ++c)
        m_table->resizeColumnToContents(c);
}

// Rebuilds every row from m_rows, so ticks the user changed are lost: a row is ticked again
// exactly when it differs.
void CompareDialog::fill()
{
    const QLocale locale;
    int differing = 0;
    m_table->setRowCount(int(m_rows.size()));
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const CompareRow &r = m_rows[size_t(i)];
        // The flag counts as 0 or 1, so the sum is the number of differing rows.
        differing += r.differs;
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        tick->setCheckState(r.differs ? Qt::Checked : Qt::Unchecked);
        // The table takes ownership of the item and deletes the one that was in the cell before.
        m_table->setItem(i, Tick, tick);
        const QString texts[] = {r.name(), r.fileText(locale), r.driveText(locale), r.unit()};
        for (int c = Setting; c <= Unit; ++c) {
            // The tick column has no text, so the texts start at Setting: File is column 2 and
            // takes texts[1].
            auto *item = new QTableWidgetItem(texts[c - Setting]);
            // Enabled but not checkable: the arrows can still reach the cell, and the row has a
            // single tick box.
            item->setFlags(Qt::ItemIsEnabled);
            if (c == File || c == Drive)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(i, c, item);
        }
        // A second pass, once the row's items all exist, so that the tick cell is coloured as
        // well.
        for (int c = Tick; c <= Unit; ++c) {
            QTableWidgetItem *item = m_table->item(i, c);
            if (r.differs) {
                item->setBackground(kDiffering);
                QFont bold = m_table->font();
                bold.setBold(true);
                item->setFont(bold);
            }
        }
    }
    m_summary->setText(differing == 0 ? QStringLiteral("The drive holds every setting of the file.")
                                      : QStringLiteral("%1 of %2 settings differ (highlighted and ticked).")
                                            .arg(differing)
                                            .arg(m_rows.size()));
    // A new comparison can be shown while a write is still running, and the button must stay off
    // until that write ends.
    m_write->setEnabled(!m_writing);
}

// Space ticks or unticks the current row from any of its cells, not only
// from the tick box's own.
bool CompareDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_table || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int row = m_table->currentRow();
    // Space with a modifier, or with no current cell, is left to the usual handling.
    if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier || row < 0)
        return QDialog::eventFilter(watched, event);
    QTableWidgetItem *tick = m_table->item(row, Tick);
    // A held key ticks once.
    if (tick && !key->isAutoRepeat())
        tick->setCheckState(tick->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // The key is consumed even when it only repeats. Passed on, it would let the table toggle the
    // tick box itself, undoing the change just made or flickering while held.
    return true;
}

// One entry per table row, in the order of m_rows, as writesFor() takes the two side by side.
std::vector<bool> CompareDialog::ticked() const
{
    std::vector<bool> ticks;
    for (int i = 0; i < m_table->rowCount(); ++i)
        ticks.push_back(m_table->item(i, Tick)->checkState() == Qt::Checked);
    return ticks;
}

void CompareDialog::writeTicked()
{
    if (m_writing || refusedToSend(m_session.link()))
        return;
    const std::vector<SelectedWrite::Write> writes = writesFor(m_rows, ticked());
    if (writes.empty()) {
        m_status->setText(QStringLiteral("Nothing is ticked."));
        return;
    }
    // Judged by the drive's variant: the comparison read the drive first.
    const std::vector<SettingFailure> failures = checkWrites(writes, m_session.image().driveVariantCode());
    if (!failures.empty()) {
        m_status->setText(QStringLiteral("Nothing was written."));
        QString text = QStringLiteral("Nothing was written: these values are outside what the drive accepts: %1.")
                           .arg(failuresText(failures, QLocale()));
        for (const SettingFailure &f : failures) {
            // Each ceiling text goes in front of what is there already, so with several of them
            // the last failure's stands at the top.
            if (f.ceiling > 0)
                text = ceilingText(f.ceiling) + QLatin1Char('\n') + text; // the drive's own words first
        }
        m_notifier.message(text);
        return;
    }
    // Set before start(), since the callback could run before start() returns. The flag is then
    // false again by the time it is tested below.
    m_writing = true;
    m_write->setEnabled(false);
    m_status->setText(QStringLiteral("Writing %1 registers...").arg(writes.size()));
    // The session does not belong to the dialog, so the callback may come after the dialog is
    // deleted. The guarded pointer is tested before any member is touched.
    m_session.selectedWrite().start(writes, [this, alive = QPointer<CompareDialog>(this)](
                                                const SelectedWrite::Result &result) {
        if (!alive)
            return; // closed for good meanwhile
        m_writing = false;
        m_watch.stop();
        m_status->setText(result.text(QLocale()));
        // The image holds what the drive answered to the read-back.
        m_rows = compareRows(m_file, m_session.image().words());
        // Rows that still differ are ticked again, ready for another try. The write button comes
        // back on here, because m_writing is already false.
        fill();
        keepFocusOffSendingButtons(this, m_table);
    });
    // Not started when the result came within start(), as there is nothing left to watch.
    if (m_writing)
        m_watch.start();
}

void CompareDialog::watchWrite()
{
    // A write no longer running while m_writing is still set means that the callback never
    // delivered a result.
    if (!m_writing || m_session.selectedWrite().running())
        return;
    // Ended without its result: the port went, and its message said where.
    m_writing = false;
    m_watch.stop();
    m_status->setText(QStringLiteral("Stopped: the serial port closed before the writes were checked."));
    // Set directly, as fill() is not called here: the table keeps the rows and ticks from before
    // the write.
    m_write->setEnabled(true);
    keepFocusOffSendingButtons(this, m_table);
}

void CompareDialog::copyTable()
{
    // Made from the rows and not from the cells, so ticks the user changed have no effect on the
    // text.
    QApplication::clipboard()->setText(compareTableText(m_rows, QLocale()));
}
