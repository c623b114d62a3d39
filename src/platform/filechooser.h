#pragma once

#include <QString>
#include <QStringList>

// The open and save dialogs of the parameter files. An empty name means the
// user cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual QString openFileName() = 0;
    virtual QString saveFileName() = 0;
    // A save dialog offering these file types ("PNG image (*.png)");
    // *chosenType gets the one the user left selected.
    virtual QString saveFileName(const QStringList &types, QString *chosenType)
    {
        *chosenType = types.value(0);
        return saveFileName();
    }
};
