/*
 * Turns typed speed set-points into register values and sends them to the drive. enterSpeed and
 * lastSpeedSource leave the image word to Staging until the reply, while confirm puts its words
 * into the image first and sends them from there. All three check refusedToSend before they send.
 */
#include "setpoints.h"

#include "download.h"
#include "drivelink.h"
#include "apperror.h"
#include "editing.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "staging.h"
#include "valuecheck.h"

uint16_t Setpoints::speedValue(int word, const QString &text) const
{
    for (const Parameter &p : kParameters) {
        if (p.word == word && p.writable) {
            // Every set-point speed converts alike; the locale does not matter for whole RPM.
            return checkedBits(p, text, QLocale::c(), DriveBounds::ofImage(m_image));
        }
    }
    throw AppError(QStringLiteral("No setting in register %1").arg(registerHex(registerOf(word))));
}

void Setpoints::enterSpeed(int word, const QString &text)
{
    // Converted before the send: a word without a writable parameter throws here, with nothing
    // sent or staged.
    const uint16_t value = speedValue(word, text);
    if (refusedToSend(m_link))
        return;
    m_link.ModbusSetSigReg(registerOf(word), value);
    m_staging.StageImageWord(word, value);
}

void Setpoints::confirm(int firstWord, const QStringList &texts)
{
    if (refusedToSend(m_link))
        return;
    for (int i = 0; i < texts.size(); ++i)
        m_image.setWord(firstWord + i, speedValue(firstWord + i, texts.at(i)));
    // One word goes out as a single-register write, several as one write taken from consecutive
    // image words.
    if (texts.size() == 1)
        m_link.ModbusSetSigReg(registerOf(firstWord), m_image.word(firstWord));
    else
        m_link.ModbusWrMulReg(registerOf(firstWord), m_image.data() + firstWord, uint16_t(texts.size()));
}

bool Setpoints::lastSpeedSource(bool svAnalog)
{
    if (refusedToSend(m_link))
        return false;
    if (refusedUntilRead(m_link, m_image, SignalPolarity, QStringLiteral("the source of the last speed")))
        return false;
    const uint16_t word = m_image.word(SignalPolarity);
    // Changes what kLastSpeedFromSv masks and sends the word's other bits back as the image holds
    // them.
    const uint16_t value = svAnalog ? uint16_t(word | kLastSpeedFromSv) : uint16_t(word & ~kLastSpeedFromSv);
    m_link.ModbusSetSigReg(registerOf(SignalPolarity), value);
    m_staging.StageImageWord(SignalPolarity, value);
    return true;
}
