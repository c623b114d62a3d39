#pragma once

#include <QString>

// Where the program's messages go. The core never opens a box itself.
class Notifier {
public:
    virtual ~Notifier() = default;
    // A modal message box; returns when the user has closed it.
    virtual void message(const QString &text) = 0;
    // The error box for an error that ended a handler. text is final (full
    // stop rule applied); detail is an optional second line of explanation.
    virtual void error(const QString &text, const QString &detail = {}) = 0;
};
