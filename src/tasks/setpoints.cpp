/*
 * Converts the speeds typed in the input-mode dialogs and writes them, either staged one at a time
 * or as one direct request. confirm() puts the values in the image first and builds the request
 * from there, which is also where a later report of a lost multiple write finds them.
 */
#include "setpoints.h"

#include "drivelink.h"
#include "apperror.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "sendgate.h"
#include "staging.h"
#include "unanswered.h"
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
    // Converted before the gate is asked, so a bad text throws even with the port closed;
    // confirm() asks the gate first.
    const uint16_t value = speedValue(word, text);
    if (refusedToSend(m_link))
        return;
    m_staging.StageImageWord(word, value);
}

void Setpoints::confirm(int firstWord, const QStringList &texts)
{
    if (refusedToSend(m_link))
        return;
    for (int i = 0; i < texts.size(); ++i)
        m_image.setWord(firstWord + i, speedValue(firstWord + i, texts.at(i)));
    const auto lost = [this](const LineEnd &end) {
        if (!end.answered)
            m_unanswered.tellWrite(end);
    };
    // Three texts from word 1 send words 1 to 3 in one request; the vector copies them out of the
    // image.
    if (texts.size() == 1)
        m_user.send(LineRequest::write(registerOf(firstWord), m_image.word(firstWord)), lost);
    else
        m_user.send(LineRequest::writeMany(registerOf(firstWord), std::vector<uint16_t>(m_image.data() + firstWord,
                                                                                         m_image.data() + firstWord
                                                                                             + texts.size())),
                    lost);
}

bool Setpoints::lastSpeedSource(bool svAnalog)
{
    if (refusedToSend(m_link))
        return false;
    if (refusedUntilRead(m_link, m_image, SignalPolarity, QStringLiteral("the source of the last speed")))
        return false;
    const uint16_t word = m_image.word(SignalPolarity);
    // A word of 0x0005 becomes 0x0105 for the analog input and 0x0005 again for the internal
    // source, so the polarity bits stay as they were.
    const uint16_t value = svAnalog ? uint16_t(word | kLastSpeedFromSv) : uint16_t(word & ~kLastSpeedFromSv);
    m_staging.StageImageWord(SignalPolarity, value);
    return true;
}
