#pragma once

#include <QLocale>

class QKeyEvent;

// The key filter of a numeric field on a key press: keys that make no
// character (arrows, Delete, Home, End) pass; characters go through
// NumericKeyFilter. False means the key is swallowed.
bool numericKeyPasses(const QKeyEvent *key, bool decimals, const QLocale &locale = QLocale());
