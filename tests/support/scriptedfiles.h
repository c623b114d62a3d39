#pragma once

#include "filechooser.h"

// File choosers that answer with what the test put there; empty: cancelled.
struct ScriptedFiles : FileChooser {
    QString openName;
    QString saveName;
    QString openFileName() override { return openName; }
    QString saveFileName() override { return saveName; }
};
