/*
 * Joins the parts of a drive session around one link and one shared image, and sets the link's
 * hooks. Words the drive sends enter the image through storeWords, which also ends a running read.
 * A lost write is put into words by describeWrite, and the display then goes back to the image's
 * value if there is one.
 */
#include "drivesession.h"

#include "notifier.h"

namespace {

// What a lost write was meant to do, in the register map's names.
QString describeWrite(const Request &r)
{
    // An offset from the first register, so 0x800C becomes word 12. It can be negative or past the
    // map, so inMap must hold before it is used as an index.
    const int word = int(r.start) - kFirstRegister;
    const bool inMap = word >= 0 && word < kImageWords;
    // Here value is the number of registers: start word 3 with value 4 ends at word 6. A range
    // that runs past the map is described by numbers only.
    if (r.function == kWriteMultipleRegisters) {
        const int last = word + r.value - 1;
        if (inMap && last < kImageWords)
            return QStringLiteral("%1 to %2 (registers %3 to %4)")
                .arg(QLatin1String(kRegisterMap[size_t(word)].name), QLatin1String(kRegisterMap[size_t(last)].name),
                     registerHex(r.start), registerHex(r.start + r.value - 1));
        return QStringLiteral("%1 registers from %2").arg(r.value).arg(registerHex(r.start));
    }
    // This and the control register lie inside the map as well, so they are tested before it;
    // otherwise a command would be described as a parameter value.
    if (r.start == kFirstRegister && r.value == DriveCommands::kEepromStoreValue)
        return QStringLiteral("the store to EEPROM (register %1 = %2)").arg(registerHex(r.start)).arg(r.value);
    if (r.start == DriveCommands::kControlRegister)
        return QStringLiteral("the drive command (register %1 = %2)").arg(registerHex(r.start)).arg(r.value);
    if (inMap)
        return QStringLiteral("%1 = %2 (register %3)")
            .arg(QLatin1String(kRegisterMap[size_t(word)].name))
            .arg(r.value)
            .arg(registerHex(r.start));
    return QStringLiteral("register %1 = %2").arg(registerHex(r.start)).arg(r.value);
}

} // namespace

// The hooks and the download's read-back keep this, and the lost-write hook keeps a reference to
// the notifier, so both must outlive any call the link makes to them.
DriveSession::DriveSession(DriveLink &link, Notifier &notifier)
    : m_link(link),
      m_staging(link, m_image),
      m_editor(link, m_image, m_staging, notifier),
      m_commands(link, m_image, notifier),
      m_download(link, m_image, [this] { m_commands.readBack(); }),
      m_setpoints(link, m_image, m_staging),
      m_selectedWrite(link, m_image)
{
    // The words are stored before they are marked as the drive's own. Any accepted block counts,
    // whichever command asked for it.
    m_link.hooks().storeWords = [this](int firstWord, const std::vector<uint16_t> &words) {
        for (size_t i = 0; i < words.size(); ++i)
            m_image.setWord(firstWord + int(i), words[i]);
        m_image.markFromDrive(firstWord, int(words.size()));
        m_commands.readAccepted();
    };
    // The download's text goes first; the selected write is asked only when that is empty.
    m_link.hooks().interruptedWork = [this] {
        const QString download = m_download.interruptionText();
        return download.isEmpty() ? m_selectedWrite.interruptionText() : download;
    };
    m_link.hooks().writeLost = [this, &notifier](const Request &request) {
        // A register outside the image counts as held, so the display is refreshed for it too.
        const int word = int(request.start) - kFirstRegister;
        // Nothing read yet: the copy's zeros are no value to go back to.
        const bool held = word < 0 || word >= kImageWords || m_image.held(word);
        notifier.message(QStringLiteral("The drive did not answer the write of %1, so it was not written.")
                             .arg(describeWrite(request))
                         + (held ? QStringLiteral(" The window shows the value the tool holds.") : QString()));
        // Back to the copy's value: the field still shows what was typed.
        if (held && m_link.hooks().fullDisplay)
            m_link.hooks().fullDisplay();
    };
}
