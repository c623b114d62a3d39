/*
 * Tells the user, for a write that got no valid acknowledgement, what became of it. handle()
 * rebuilds the values that were meant, then sorts the failure: writes that never went out, EEPROM
 * stores, refused single writes and registers that cannot be read back are settled without asking
 * the drive. What remains goes to readBack(), which reads the same registers and compares the
 * answer, found in the image by then, with the values meant. Each path ends in one message, except
 * that a port lost during the read-back is left to the port's own message.
 */
#include "lostwrite.h"

#include "comm.h"
#include "comparison.h"
#include "drivecommands.h"
#include "failurewords.h"
#include "imagenews.h"
#include "notifier.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "progress.h"
#include "replytimer.h"

namespace {

int firstWordOf(const Request &r) { return int(r.start) - kFirstRegister; }

// A multiple write carries its register count in value; a single write carries the value itself
// there, so its count is fixed at 1.
int countOf(const Request &r) { return r.function == kWriteMultipleRegisters ? int(r.value) : 1; }

bool inMap(const Request &r)
{
    // The whole range has to fit: 4 registers from word 10 need words 10 to 13, so 14 must not
    // exceed kImageWords. A register below kFirstRegister gives a negative word and fails here
    // too.
    const int word = firstWordOf(r);
    return word >= 0 && word + countOf(r) <= kImageWords;
}

bool isEepromStore(const Request &r)
{
    // The store goes to the first register, which is also word 0 of the image, so the value alone
    // tells it from an ordinary single write there.
    return r.function == kWriteSingleRegister && r.start == kFirstRegister
        && r.value == DriveCommands::kEepromStoreValue;
}

// "Vp (register 0x8006)", "Speed1 to Speed4 (registers 0x8001 to 0x8004)".
QString subject(const Request &r)
{
    const int word = firstWordOf(r);
    const int count = countOf(r);
    if (r.start == DriveCommands::kControlRegister && count == 1)
        return QStringLiteral("The drive command (register %1)").arg(registerHex(r.start));
    if (!inMap(r))
        return count == 1 ? QStringLiteral("Register %1").arg(registerHex(r.start))
                          : QStringLiteral("Registers %1 to %2").arg(registerHex(r.start), registerHex(r.start + count - 1));
    if (count == 1)
        return QStringLiteral("%1 (register %2)").arg(QLatin1String(kRegisterMap[size_t(word)].name), registerHex(r.start));
    return QStringLiteral("%1 to %2 (registers %3 to %4)")
        .arg(QLatin1String(kRegisterMap[size_t(word)].name),
             QLatin1String(kRegisterMap[size_t(word + count - 1)].name), registerHex(r.start),
             registerHex(r.start + count - 1));
}

// A word's value as the window shows it ("60 RPM"); a word that holds
// several settings, or none of the table's, as its number.
QString valueText(int word, uint16_t value)
{
    const Parameter *only = nullptr;
    int count = 0;
    for (const Parameter &p : kParameters) {
        if (p.word == word) {
            only = &p;
            ++count;
        }
    }
    // A word shared by two table entries gives count 2 and one absent gives 0, in which case only
    // is still null: the count must be tested first.
    if (count != 1 || only->mask != 0xFFFF || only->choices)
        return QString::number(value);
    return textWithUnit(only, value, QLocale());
}

QString valuesText(const Request &r, const std::vector<uint16_t> &values)
{
    QStringList texts;
    for (size_t i = 0; i < values.size(); ++i)
        texts.append(inMap(r) ? valueText(firstWordOf(r) + int(i), values[i]) : QString::number(values[i]));
    return texts.join(QStringLiteral(", "));
}

} // namespace

void LostWrite::handle(const Request &request, const DriveLink::Failure &failure)
{
    // The values meant: a multiple write's are in the copy, put there before it was sent.
    std::vector<uint16_t> written;
    if (request.function == kWriteMultipleRegisters) {
        // Outside the map the loop adds nothing and written stays empty; such a request never gets
        // as far as readBack(), which indexes written by register.
        for (int k = firstWordOf(request); inMap(request) && k < firstWordOf(request) + countOf(request); ++k)
            written.push_back(m_image.word(k));
    } else {
        written.push_back(request.value);
    }
    // Not sent at all: there is nothing to read back.
    if (failure.kind == DriveLink::Failure::Echoed) {
        m_notifier.message(echoOffText());
        return;
    }
    // The texts the window has always shown for a damaged acknowledgement lead.
    const QString prefix = failure.kind != DriveLink::Failure::Damaged      ? QString()
                           : request.function == kWriteMultipleRegisters ? QStringLiteral("crc error ")
                                                                         : QStringLiteral("feedback format error! ");
    if (isEepromStore(request)) {
        const QString store = QStringLiteral("the store to EEPROM");
        const QString why = capitalized(writeFailedText({store, store, 1}, failure));
        m_notifier.message(prefix + why
                           + (mayHaveTaken(failure) ? QStringLiteral(", so whether %1 stored is not known: click "
                                                                     "\"Save to EEPROM\" again.")
                                                          .arg(theDriveAfter(why))
                                                    : QStringLiteral(", so nothing was stored.")));
        return;
    }
    const QString lead =
        prefix + subject(request) + QStringLiteral(": ") + writeFailedText({valuesText(request, written), {}, 1}, failure);
    // A refused multiple write passes by this branch: its values are already in the copy, so the
    // read below is needed to bring the drive's own back.
    if (failure.kind == DriveLink::Failure::Refused && request.function == kWriteSingleRegister) {
        // Not carried out, and the copy took nothing: it holds what the drive holds.
        const int word = firstWordOf(request);
        const bool held = inMap(request) && m_image.held(word);
        m_notifier.message(lead + (held ? QStringLiteral("; it still holds %1.").arg(valueText(word, m_image.word(word)))
                                        : QStringLiteral(".")));
        redisplay();
        return;
    }
    if (!inMap(request) || !m_link.comm().isOpen()) {
        m_notifier.message(lead + QStringLiteral(", so whether it took it is not known."));
        return;
    }
    readBack(request, lead, written);
}

void LostWrite::readBack(const Request &request, const QString &lead, const std::vector<uint16_t> &written)
{
    // The callback below copies request, lead and written, since the answer can come after
    // handle() and its locals are gone.
    const int first = firstWordOf(request);
    const int count = countOf(request);
    // Its answer goes into the copy as any read's does, and is shown.
    m_user.send(LineRequest::read(request.start, uint16_t(count)), [=](const LineEnd &end) {
        // DriveSession::portLost() resets the gauge and sends the message in this case.
        if (end.portLost())
            return;
        m_progress.set(0);
        if (end.answered) {
            // With 100, 200, 300 written and 100, 200, 250 read, same is 2 of 3, so the text says
            // just "holds"; all equal gives "now holds", none equal "still holds".
            int same = 0;
            std::vector<uint16_t> now;
            for (int i = 0; i < count; ++i) {
                now.push_back(m_image.word(first + i));
                same += now.back() == written[size_t(i)];
            }
            const QString holds = same == count ? QStringLiteral("now holds")
                                  : same == 0   ? QStringLiteral("still holds")
                                                : QStringLiteral("holds");
            m_notifier.message(lead + QStringLiteral("; it %1 %2.").arg(holds, valuesText(request, now)));
            return;
        }
        m_image.markUnknown(first, count);
        m_notifier.message(lead
                           + QStringLiteral(", and what it holds is not known: asked, the drive %1. Check the link, "
                                            "then click \"Read Data to PC\".")
                                 .arg(driveFailedText(end.failure)));
        // Needed only on this path: an answered read is announced when its words are stored.
        redisplay();
    });
}

void LostWrite::redisplay()
{
    // Back to the copy's values: a field may still show what was typed.
    m_news.announce({0, kImageWords, false});
}
