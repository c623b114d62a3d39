/*
 * Tints fields whose text differs from what the drive holds and notes the reason on them. A
 * refused entry is marked at once. An entry sent at another value than its text names waits in
 * m_sent, under its image word, until committed() brings the value the drive took. clear() drops
 * both the marks and the waiting entries.
 */
#include "entrymarks.h"

#include "parameterimage.h"
#include "parametertable.h"
#include "valuecheck.h"

#include <QLocale>
#include <QPalette>
#include <QWidget>

namespace {

const char *const kNote = "notWrittenNote";
// Amber: something to look at, not an error of the user's.
const QColor kMarkColor(255, 236, 179);

} // namespace

void EntryMarks::notWritten(QWidget *field, const Parameter &p)
{
    // An earlier entry for this word may still be waiting, and its acknowledgement would overwrite
    // this note.
    m_sent.erase(p.word);
    const QString held = m_image.held(p.word)
        ? QStringLiteral("the drive holds %1.").arg(exactValueText(p, p.bitsOf(m_image.word(p.word)), QLocale()))
        : QStringLiteral("what the drive holds is not known until it is read.");
    mark(field, QStringLiteral("Not written: ") + held);
}

void EntryMarks::sent(QWidget *field, const Parameter &p, const QString &text, uint16_t value)
{
    // The text entered anew; its fate is learnt from the drive.
    written(field);
    // What the text names exactly; a text between two steps names none.
    const ValueVerdict exact = checkValue(p, text, QLocale(), DriveBounds(), Steps::Exact);
    // With steps of 0.5, for example, 1.5 is sent as typed and needs no mark, while 1.3 sent as
    // 1.5 is remembered. A later entry for the same word replaces the one waiting.
    if (exact.accepted() && exact.bits == value)
        m_sent.erase(p.word);
    else
        m_sent[p.word] = {field, &p, text};
}

void EntryMarks::written(QWidget *field)
{
    const auto it = m_marked.find(field);
    if (it == m_marked.end())
        return;
    unmark(it->second);
    m_marked.erase(it);
}

void EntryMarks::committed(int word, uint16_t value)
{
    const auto it = m_sent.find(word);
    if (it == m_sent.end())
        return;
    // Copied out, because erasing the entry ends the life of what the iterator points to.
    const Sent sent = it->second;
    m_sent.erase(it);
    // The pointer is null if the field was deleted while the drive's answer was awaited.
    if (sent.field)
        mark(sent.field, QStringLiteral("Written as %1.")
                             .arg(exactValueText(*sent.parameter, sent.parameter->bitsOf(value), QLocale())));
}

void EntryMarks::clear()
{
    for (auto &[key, field] : m_marked)
        unmark(field);
    m_marked.clear();
    m_sent.clear();
}

QString EntryMarks::note(const QWidget *field)
{
    return field->property(kNote).toString();
}

void EntryMarks::unmark(QWidget *field)
{
    // m_marked is keyed by plain address, so only the guarded pointer beside it tells whether the
    // field still exists.
    if (!field)
        return;
    // An empty palette makes the field inherit its colours again, so no earlier palette has to be
    // stored.
    field->setPalette(QPalette());
    field->setToolTip(QString());
    field->setAccessibleDescription(QString());
    field->setProperty(kNote, QVariant());
}

void EntryMarks::mark(QWidget *field, const QString &note)
{
    QPalette tinted = field->palette();
    // Both roles are set because entry fields paint their background with Base, while lists may
    // use Button.
    tinted.setColor(QPalette::Base, kMarkColor);
    tinted.setColor(QPalette::Button, kMarkColor);
    field->setPalette(tinted);
    field->setToolTip(note);
    field->setAccessibleDescription(note); // what a screen reader tells of the field
    field->setProperty(kNote, note);
    m_marked[field] = field;
}
