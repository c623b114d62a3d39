/*
 * Lets a command refuse an output name by its ending alone, before a file is written under it.
 */
#include "outputname.h"

#include "clifailure.h"
#include "textparamfile.h"

void requireParameterFileName(const QString &command, const QString &name)
{
    // Upper case is accepted too for this ending, so drive.ESP passes.
    if (name.endsWith(QLatin1String(".esp"), Qt::CaseInsensitive) || isTextParameterFile(name))
        return;
    throw CliFailure{ExitUsage, QStringLiteral("%1 writes a parameter file whose name ends in .esp (64 bytes) or %2 "
                                               "(text); %3 ends in neither.")
                                    .arg(command, kTextParameterSuffix, name)};
}
