#pragma once

#include "editfields.h"
#include "valuecheck.h"

#include <QLocale>
#include <QString>
#include <cstdint>

class DriveLink;
class Notifier;
class ParameterImage;
class Staging;

// Editing single parameters from the main window.
class ParameterEditor {
public:
    ParameterEditor(DriveLink &link, ParameterImage &image, Staging &staging, Notifier &notifier)
        : m_link(link), m_image(image), m_staging(staging), m_notifier(notifier) {}

    // Enter in a field; true when the value was sent. Throws AppError for a
    // text that is no number or a value outside the setting's range; a
    // current limit above the drive's ceiling (the lowest of any drive
    // before a read) is refused with the drive's own words. Nothing is sent
    // then: a value goes out only as the user typed it.
    bool commitField(EditField field, const QString &text, const QLocale &locale = QLocale());

    // The register value a field's text stands for, judged by the register
    // alone.
    static uint16_t registerValue(EditField field, const QString &text, const QLocale &locale);

    // The list choices of the user, by entry index (-1: nothing selected,
    // nothing written). Each returns whether it sent. A list whose setting
    // shares its register with others (Hall phase and pole pairs, the three
    // polarities) writes the drive's word with only its own bits changed,
    // so it is refused, with a message, until that word has been read.
    bool ComboBox4Change(int index);
    bool hallPhaseChosen(int index);
    bool polePairChosen(int index);
    // bit 0 EN, 1 BK, 2 FR.
    bool polarityChosen(int bit, int index);

private:
    bool writeWord(int word, uint16_t value);
    void sendStaged(int word, uint16_t value);
    bool writeMerged(const char *name, int word, uint16_t mask, uint16_t bits);

    DriveLink &m_link;
    ParameterImage &m_image;
    Staging &m_staging;
    Notifier &m_notifier;
};
