#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>

class ParameterImage;
class QWidget;
struct Parameter;

// The marks of fields and lists whose text is not what the drive holds: an
// entry refused (the field keeps the typed text, so it can be corrected),
// or one the drive took at another step than typed. A mark tints the field
// and tells why in its tooltip, until the next display puts the copy back.
class EntryMarks {
public:
    explicit EntryMarks(const ParameterImage &image) : m_image(image) {}

    // Nothing of this entry or choice was written.
    void notWritten(QWidget *field, const Parameter &p);
    // The entry was sent as value; once the drive acknowledges it, a value
    // held otherwise than text reads is marked.
    void sent(QWidget *field, const Parameter &p, const QString &text, uint16_t value);
    // A choice was sent as it was made: nothing to mark.
    void written(QWidget *field);
    // The drive acknowledged value for image word.
    void committed(int word, uint16_t value);
    // A display: the fields show the copy again.
    void clear();

    // Why the field is marked; empty when it is not.
    static QString note(const QWidget *field);

private:
    struct Sent {
        QPointer<QWidget> field;
        const Parameter *parameter;
        QString text;
    };
    void mark(QWidget *field, const QString &note);
    static void unmark(QWidget *field);

    const ParameterImage &m_image;
    std::map<int, Sent> m_sent; // by image word
    std::map<QWidget *, QPointer<QWidget>> m_marked;
};
