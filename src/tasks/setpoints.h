#pragma once

#include "linequeue.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class DriveLink;
class ParameterImage;
class Staging;
class Unanswered;

// The writes of the input-mode dialogs: set-point speeds entered in RPM,
// and the source of the last speed (bit 8 of the polarity word).
class Setpoints {
public:
    static constexpr uint16_t kLastSpeedFromSv = 0x0100;

    Setpoints(DriveLink &link, ParameterImage &image, Staging &staging, Unanswered &unanswered)
        : m_link(link), m_image(image), m_staging(staging), m_unanswered(unanswered), m_user(link, LinePriority::User)
    {
    }

    // Register speed of a field's text for word. Throws AppError for a text
    // that is no integer or a speed outside 0..39321 RPM; the message says
    // when the drive limits its speed below it.
    uint16_t speedValue(int word, const QString &text) const;

    // Enter in a field: one write, staged.
    void enterSpeed(int word, const QString &text);
    // OK: the fields in order into the words from firstWord on, at once;
    // then one write (single for one field, multiple otherwise). A field
    // that does not convert ends it with the fields before it stored.
    void confirm(int firstWord, const QStringList &texts);
    // A radio button selected by the user: write the polarity word with bit
    // 8 set (Sv analog input) or cleared (internal), staged. Whether it
    // sent: the word holds other settings, so it waits for a read of it.
    bool lastSpeedSource(bool svAnalog);

private:
    DriveLink &m_link;
    ParameterImage &m_image;
    Staging &m_staging;
    Unanswered &m_unanswered;
    LineUser m_user;
};
