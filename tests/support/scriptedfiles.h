#pragma once

#include "filechooser.h"

// File choosers that answer with what the test put there; empty: cancelled.
struct ScriptedFiles : FileChooser {
    QString openName;
    QString saveName;
    QString saveType;          // the file type left selected; empty: the first offered
    QStringList offeredTypes; // as the last typed save dialog offered them
    QString openFileName() override { return openName; }
    QString saveFileName() override { return saveName; }
    QString saveFileName(const QStringList &types, QString *chosenType) override
    {
        offeredTypes = types;
        *chosenType = saveType.isEmpty() ? types.value(0) : saveType;
        return saveName;
    }
};
