#include "trafficpage.h"

#include "drivelink.h"
#include "filechooser.h"
#include "filewriter.h"
#include "handlerguard.h"
#include "keyboard.h"
#include "main.h"
#include "notifier.h"
#include "ui_main.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QVBoxLayout>

TrafficPage::TrafficPage(AppContext context, FileChooser &logFiles, QWidget *parent, const FileWriter *writer)
    : QWidget(parent), m_context(context), m_logFiles(logFiles), m_writer(writer ? *writer : FileWriter::standard())
{
    setObjectName(QStringLiteral("TrafficPage"));
    Controls &c = m_controls;
    c.pause = new QPushButton(QStringLiteral("&Pause"), this);
    c.pause->setCheckable(true);
    c.pause->setToolTip(QStringLiteral("Frames that come while paused are counted, not kept."));
    c.clear = new QPushButton(QStringLiteral("C&lear"), this);
    c.save = new QPushButton(QStringLiteral("Save &Log..."), this);
    c.status = new QLabel(this);
    // Made after the buttons: the focus goes from them to the list.
    c.view = new QPlainTextEdit(this);
    c.view->setReadOnly(true);
    c.view->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.view->setMaximumBlockCount(TrafficLog::kMaxLines);
    c.view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    c.view->setAccessibleName(QStringLiteral("Frames sent and received"));
    // Read-only text still takes the focus, so that the keys scroll and select it.
    c.view->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    c.view->setFocusPolicy(Qt::StrongFocus);
    for (QPushButton *b : {c.pause, c.clear, c.save})
        b->setAutoDefault(false);
    clickButtonsOnEnter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(c.pause);
    buttons->addWidget(c.clear);
    buttons->addWidget(c.save);
    buttons->addSpacing(12);
    buttons->addWidget(c.status, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(3);
    layout->addLayout(buttons);
    layout->addWidget(c.view, 1);

    connect(c.pause, &QPushButton::toggled, this, [this](bool on) { pauseToggled(on); });
    connect(c.clear, &QPushButton::clicked, this, [this] { clearClicked(); });
    connect(c.save, &QPushButton::clicked, this,
            [this] { runGuarded(m_context.notifier, [this] { saveClicked(); }); });
    m_batch.setSingleShot(true);
    m_batch.setInterval(kBatchMs);
    connect(&m_batch, &QTimer::timeout, this, [this] { takeBatch(); });
    showState();
}

TrafficPage::~TrafficPage()
{
    m_context.link.traffic().unwatch(this);
}

void TrafficPage::addTo(TForm1 &window)
{
    window.ui()->PageControl1->addTab(this, QStringLiteral("Traffic"));
    m_context.link.traffic().watch(this, [this](const TrafficRecord &record) { recordArrived(record); });
}

void TrafficPage::recordArrived(const TrafficRecord &record)
{
    // Between a reply and the next request: queue it and nothing more.
    m_log.add(record);
    // Paused, the batch only shows how many were dropped.
    if (!m_batch.isActive())
        m_batch.start();
}

void TrafficPage::takeBatch()
{
    m_batch.stop();
    const QStringList batch = m_log.take();
    if (!batch.isEmpty()) {
        m_controls.view->appendPlainText(batch.join(QLatin1Char('\n')));
        // The view follows its cursor: at the start of the last line, the
        // time and direction stay in sight, not the end of a long frame.
        QTextCursor cursor = m_controls.view->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        m_controls.view->setTextCursor(cursor);
    }
    showState();
}

void TrafficPage::pauseToggled(bool paused)
{
    // What was queued before the pause is shown; only later records drop.
    if (paused)
        takeBatch();
    m_log.setPaused(paused);
    showState();
}

void TrafficPage::clearClicked()
{
    m_log.clear();
    m_controls.view->clear();
    showState();
}

void TrafficPage::saveClicked()
{
    takeBatch();
    const QString name = m_logFiles.saveFileName();
    if (name.isEmpty())
        return;
    QString error;
    // Whole or not at all: a full disk leaves the file that was there.
    if (!m_writer.write(name, m_log.text().toUtf8(), &error))
        m_context.notifier.message(QStringLiteral("Cannot save the traffic log to %1: %2.").arg(name, error));
}

void TrafficPage::showState()
{
    QString text = QStringLiteral("%1 frames").arg(m_log.lines().size());
    if (m_log.paused())
        text += QStringLiteral("; paused, %1 dropped").arg(m_log.dropped());
    if (m_controls.status->text() != text)
        m_controls.status->setText(text);
}
