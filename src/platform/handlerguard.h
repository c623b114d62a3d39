#pragma once

#include <QString>
#include <functional>

class Notifier;

// The text of the error box: the message with a full stop appended unless
// it already ends in '.' or a character with a lower code (such as a blank).
QString errorBoxText(const QString &message);

// The application's title: the executable's file name up to its first full
// stop, every letter after the first in lower case.
QString applicationTitle(const QString &executablePath);

// Runs one handler body. An error escaping it ends the handler and is shown
// in the error box; nothing crosses the event loop.
void runGuarded(Notifier &notifier, const std::function<void()> &body);
