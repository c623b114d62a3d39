// "Load From File" and "Save To File".
#include "main.h"
#include "ui_main.h"

#include "afterpaint.h"
#include "apperror.h"
#include "download.h"
#include "drivelink.h"
#include "drivesession.h"
#include "fileadoption.h"
#include "filechooser.h"
#include "handlerguard.h"
#include "notifier.h"
#include "parameterimage.h"
#include "savedcopy.h"
#include "sendgate.h"

#include <QFileInfo>

void TForm1::Button11Click()
{
    // Loading replaces the copy the download is writing from, and the
    // download needs the port.
    if (refusedToSend(m_context.link))
        return;
    const QString name = m_context.files.openFileName();
    if (name.isEmpty())
        return;
    DriveSession &s = m_context.session;
    // Judged as entries would be: by the drive's ceiling once it was read.
    // What a text file does not set stays what the window holds from the
    // drive or a file, 0 where it holds nothing.
    const int variant = s.image().fromDrive(DriveVariant) ? s.image().driveVariantCode() : kVariantOfWords;
    const FileAdoption adoption = adoptParameterFile(name, heldWords(s.image()), {variant});
    if (!adoption.unreadable.isEmpty())
        throw AppError(adoption.unreadable);
    if (!adoption.accepted()) {
        m_context.notifier.message(adoption.refusal(QLocale()));
        return;
    }
    s.image() = imageOf(adoption.words);
    s.image().markFromFile();
    ServoReadWriteData_PrarDisplay();
    m_ui->Gauge1->setValue(0);
    // The closed dialog leaves the window to repaint, in synchronous round
    // trips to the display: the first write waits for that, so that no
    // answer of the drive waits on it. Nothing else is sent meanwhile.
    ParameterDownload &download = s.download();
    download.prepare();
    m_ui->Gauge1->catchUp(); // its 0 painted with the rest, not a frame later amid the writes
    AfterPaint::run(this, [this, &download] { runGuarded(m_context.notifier, [&download] { download.sendFirst(); }); });
}

void TForm1::Button15Click()
{
    // Such a file would download zeros, or another drive's values, into
    // the settings: the question says which.
    const QString what = unheldCopyText(m_context.session.image());
    if (what.isEmpty()) {
        saveToFile();
        return;
    }
    m_context.notifier.askThen(what + QStringLiteral(" Save it anyway?"), QStringLiteral("Save"),
                               [this] { saveToFile(); });
}

void TForm1::saveToFile()
{
    const QString name = m_context.files.saveFileName();
    if (name.isEmpty())
        return;
    const RegisterBlock &words = m_context.session.image().words();
    writeParameterFile(name, words, stampNow());
    // Saved all the same, as a backup of what the window holds; judged as a
    // load of the file would judge it, by its own variant.
    const std::vector<SettingFailure> failures = checkDownload(words, kVariantOfWords);
    if (!failures.empty())
        m_context.notifier.message(notLoadableText(QFileInfo(name).fileName(), failures, QLocale()));
}
