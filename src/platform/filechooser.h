#pragma once

#include <QString>

// The open and save dialogs of the parameter files. An empty name means the
// user cancelled.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual QString openFileName() = 0;
    virtual QString saveFileName() = 0;
};
