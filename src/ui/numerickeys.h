#pragma once

#include <QLocale>

class QKeyEvent;
class QLineEdit;
class QObject;

// The key filter of a numeric field on a key press: keys that make no
// character (arrows, Delete, Home, End), editing shortcuts (any key with
// Ctrl) and keys whose character is a control one (Escape) pass;
// characters go through NumericKeyFilter. False means the key is swallowed.
bool numericKeyPasses(const QKeyEvent *key, bool decimals, const QLocale &locale = QLocale());

// Makes field a numeric one: keyFilter, whose eventFilter applies
// numericKeyPasses, watches its keys, and a text put in any other way
// (paste, drop, the program) loses the characters that typing could not
// give; the rest stays. Judges characters, not the value.
void makeNumericField(QLineEdit *field, bool decimals, QObject *keyFilter);
