/*
 * Words the warning that a saved file would hold other values than the connected drive's.
 * unheldCopyText walks the register map, passes over registers that are not downloaded, and groups
 * the settings the image does not hold by their origin. originText gives the phrase for one
 * origin, and the phrases are joined behind a sentence that tells whether some or all settings are
 * concerned.
 */
#include "savedcopy.h"

#include "parameterimage.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString originText(const WordOrigin &origin)
{
    switch (origin.kind) {
    case WordOrigin::Nothing:
        return QStringLiteral("0, as nothing was read or loaded for them");
    case WordOrigin::File:
        return QStringLiteral("the values of the parameter file loaded last");
    case WordOrigin::Unconfirmed:
        return QStringLiteral("values sent to the drive that it never confirmed");
    case WordOrigin::Drive:
        break;
    }
    if (origin.read.port.isEmpty())
        return QStringLiteral("the values written to a drive before the port was opened again");
    // Port and time go in by one arg call, so that a '%' in the port's name is not taken for a
    // place marker.
    return QStringLiteral("the values read from the drive at address %1 on %2 at %3")
        .arg(origin.read.address)
        .arg(origin.read.port, origin.read.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

QString unheldCopyText(const ParameterImage &image)
{
    // The settings not held, grouped by where their values came from, in
    // register order.
    std::vector<std::pair<WordOrigin, QStringList>> groups;
    QStringList names;
    int downloaded = 0;
    for (int k = 0; k < kImageWords; ++k) {
        if (!kRegisterMap[size_t(k)].downloaded)
            continue;
        ++downloaded;
        if (image.held(k))
            continue;
        names.append(QLatin1String(kRegisterMap[size_t(k)].name));
        const WordOrigin origin = image.origin(k);
        // The linear search keeps the groups in the order in which their first setting comes up.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == origin; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {origin, {}});
        group->second.append(QLatin1String(kRegisterMap[size_t(k)].name));
    }
    if (groups.empty())
        return {};
    // Both counts leave out registers that are not downloaded, so equal counts mean that no
    // downloaded setting is held.
    const bool none = names.size() == downloaded;
    if (none && groups.size() == 1 && groups.front().first.kind == WordOrigin::Nothing)
        return QStringLiteral("Nothing has been read from a drive or loaded from a file yet, so every setting in "
                              "the file would be 0.");
    QStringList what;
    for (const auto &[origin, settings] : groups) {
        // A single group needs no names here, as the head lists them or speaks of all. Two groups
        // read "for A, B 0, as nothing was read ...; for C the values of ...".
        what.append(groups.size() == 1 ? originText(origin)
                                       : QStringLiteral("for %1 %2").arg(settings.join(QStringLiteral(", ")),
                                                                         originText(origin)));
    }
    const QString head = none
        ? QStringLiteral("Nothing has been read since the port was last opened, so the file would not hold the values "
                         "of the drive the window is connected to now.")
        : QStringLiteral("These settings have not been read since the port was last opened, so the file would not hold "
                         "the drive's values for them: %1.")
              .arg(names.join(QStringLiteral(", ")));
    return head + QStringLiteral(" It would hold ") + what.join(QStringLiteral("; ")) + QLatin1Char('.');
}
