/*
 * Tells a user's pick in a combo box from the selection Qt makes as the focus leaves. A filter
 * object owned by the list runs the callback on activated, then records what the list shows in
 * properties of the list, or puts the recorded entry and text back.
 */
#include "listchoice.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

const char *const kShownIndex = "shownIndex";
const char *const kShownText = "shownText";

class ListChoice : public QObject {
public:
    ListChoice(QComboBox *list, std::function<bool()> chosen) : QObject(list), m_list(list), m_chosen(std::move(chosen))
    {
        list->installEventFilter(this);
        connect(list, &QComboBox::activated, this, [this] {
            if (m_leaving)
                return;
            if (m_chosen())
                rememberShown(m_list);
            else
                showRemembered(m_list);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_list || event->type() != QEvent::FocusOut || m_leaving)
            return false;
        // Delivered here, so that what Qt does on leaving is known to be that.
        const int index = m_list->currentIndex();
        const QString text = m_list->currentText();
        m_leaving = true;
        // Calling event() directly does not pass through the event filters again. An activated
        // signal sent during the call finds m_leaving set and is ignored.
        static_cast<QObject *>(m_list)->event(event);
        m_leaving = false;
        if (m_list->currentIndex() != index) {
            const QSignalBlocker block(m_list);
            // Selecting an entry also replaces the text, so the typed text has to be put back
            // after it.
            m_list->setCurrentIndex(index);
            m_list->setEditText(text);
        }
        // The list has handled the event above; false would deliver it a second time.
        return true;
    }

private:
    QComboBox *m_list;
    std::function<bool()> m_chosen;
    bool m_leaving = false;
};

} // namespace

void onUserChoice(QComboBox *list, std::function<bool()> chosen)
{
    new ListChoice(list, std::move(chosen));
}

void rememberShown(QComboBox *list)
{
    list->setProperty(kShownIndex, list->currentIndex());
    list->setProperty(kShownText, list->currentText());
}

void showRemembered(QComboBox *list)
{
    const QVariant index = list->property(kShownIndex);
    if (!index.isValid())
        return;
    const QSignalBlocker block(list);
    list->setCurrentIndex(index.toInt());
    list->setEditText(list->property(kShownText).toString());
    if (QLineEdit *edit = list->lineEdit())
        edit->setCursorPosition(0);
}
