#include "portlist.h"

#include "comm.h"
#include "portdiscovery.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cerrno>

namespace {

const QString kDash = QStringLiteral(" \u2013 ");

// The open list shows each entry's note after its text; the text, which
// the closed list and isp.ini go by, stays the path.
class NotedEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString note = index.data(kPortNoteRole).toString();
        if (!note.isEmpty())
            option->text += QStringLiteral("   ") + note;
    }
};

// What opens the list: a click on it (its text field takes its own
// clicks), F4 or Alt+Down, and Space when it has no text field, as
// QComboBox has it.
bool opensList(const QComboBox *list, const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_F4:
        return key->modifiers() == Qt::NoModifier;
    case Qt::Key_Down:
        return key->modifiers() & Qt::AltModifier;
    case Qt::Key_Space:
        return !list->isEditable();
    default:
        return false;
    }
}

bool isRecent(const QComboBox *list, int row)
{
    return list->itemData(row, kRecentPortRole).toBool();
}

// Keeps the selection and the text across changes of the entries: an entry
// added to an empty list would become the selection, and what the user
// typed or chose must stay.
class KeptChoice {
public:
    explicit KeptChoice(QComboBox *list)
        : m_list(list), m_block(list), m_text(list->currentText()),
          m_selected(list->currentIndex() >= 0 ? list->itemText(list->currentIndex()) : QString())
    {
    }
    ~KeptChoice()
    {
        // Each text is in the list once.
        const int index = m_selected.isEmpty() ? -1 : m_list->findText(m_selected, Qt::MatchExactly);
        if (m_list->currentIndex() != index)
            m_list->setCurrentIndex(index);
        if (m_list->currentText() != m_text)
            m_list->setEditText(m_text);
    }
    KeptChoice(const KeptChoice &) = delete;
    KeptChoice &operator=(const KeptChoice &) = delete;

private:
    QComboBox *m_list;
    const QSignalBlocker m_block;
    QString m_text;
    QString m_selected;
};

bool samePort(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return a == b || (!ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath());
}

} // namespace

QString portNote(const PortInfo &info)
{
    QStringList names;
    for (const QString &name : {info.description, info.serialNumber}) {
        if (!name.isEmpty())
            names.append(name);
    }
    if (names.isEmpty() && !info.byIdPath.isEmpty())
        names.append(QFileInfo(info.byIdPath).fileName());
    QString note = names.join(kDash);
    if (info.mayOpen)
        return note;

    QString state;
    if (isPermissionError(info.error))
        state = QStringLiteral("no access: group %1").arg(info.group.isEmpty() ? QStringLiteral("dialout") : info.group);
    else if (isNoSuchPort(info.error))
        state = QStringLiteral("not connected");
    else if (info.error == EBUSY)
        state = QStringLiteral("in use");
    else
        state = info.reason.chopped(info.reason.endsWith(QLatin1Char('.')) ? 1 : 0);
    return note.isEmpty() ? state : QStringLiteral("%1 (%2)").arg(note, state);
}

QString portDetails(const PortInfo &info)
{
    QStringList lines;
    if (!info.byIdPath.isEmpty())
        lines.append(info.byIdPath);
    if (!info.description.isEmpty())
        lines.append(info.description);
    if (!info.serialNumber.isEmpty())
        lines.append(QStringLiteral("Serial number: %1").arg(info.serialNumber));
    if (!info.mayOpen)
        lines.append(isNoSuchPort(info.error) ? QStringLiteral("Not connected now.") : info.reason);
    return lines.join(QLatin1Char('\n'));
}

PortList::PortList(QComboBox *list, Comm &comm, const PortRoots &roots)
    : QObject(list), m_list(list), m_comm(comm), m_roots(roots)
{
    list->setItemDelegate(new NotedEntryDelegate(list));
    list->installEventFilter(this);
}

bool PortList::eventFilter(QObject *watched, QEvent *event)
{
    // Before the list handles the event: the open list then shows what
    // the probe found, even when the list was empty and would not open.
    if (watched == m_list && m_list->isEnabled() && opensList(m_list, event))
        refresh();
    return false;
}

void PortList::refresh()
{
    QList<PortInfo> found = discoverPortInfo(m_comm, m_roots);
    // The port this program holds is busy to the probe: it is no one else's.
    for (PortInfo &info : found) {
        if (m_comm.isOpen() && samePort(info.device, m_comm.commName())) {
            info.mayOpen = true;
            info.error = 0;
            info.reason.clear();
        }
    }

    const KeptChoice kept(m_list);
    const int known = probedCount();
    for (int row = 0; row < known; ++row) {
        const QString device = m_list->itemText(row);
        const auto same = [&](const PortInfo &info) { return info.device == device; };
        const auto it = std::find_if(found.begin(), found.end(), same);
        if (it == found.end()) {
            PortInfo gone;
            gone.device = device;
            gone.mayOpen = false;
            gone.error = ENOENT;
            describe(row, gone);
            continue;
        }
        describe(row, *it);
        found.erase(it);
    }
    // New ports go after the probed ones, so that their indices stay; a
    // typed name that is one of them now is one of them only.
    int row = known;
    for (const PortInfo &info : found) {
        for (int r = m_list->count() - 1; r >= row; --r) {
            if (m_list->itemText(r) == info.device)
                m_list->removeItem(r);
        }
        m_list->insertItem(row, info.device);
        describe(row, info);
        ++row;
    }
}

int PortList::probedCount() const
{
    int rows = 0;
    while (rows < m_list->count() && !isRecent(m_list, rows))
        ++rows;
    return rows;
}

void PortList::setRecent(const QStringList &names)
{
    const KeptChoice kept(m_list);
    const int probed = probedCount();
    while (m_list->count() > probed)
        m_list->removeItem(probed);
    QStringList probedNames;
    for (int row = 0; row < probed; ++row)
        probedNames.append(m_list->itemText(row));
    for (const QString &name : names) {
        if (probedNames.contains(name))
            continue;
        m_list->addItem(name);
        const int row = m_list->count() - 1;
        m_list->setItemData(row, true, kRecentPortRole);
        m_list->setItemData(row, QStringLiteral("typed before"), kPortNoteRole);
    }
}

void PortList::describe(int row, const PortInfo &info)
{
    const QString details = portDetails(info);
    m_list->setItemData(row, portNote(info), kPortNoteRole);
    m_list->setItemData(row, details.isEmpty() ? QVariant() : QVariant(details), Qt::ToolTipRole);
    m_list->setItemData(row, details.isEmpty() ? QVariant() : QVariant(details), Qt::AccessibleDescriptionRole);
}
