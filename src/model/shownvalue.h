#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

struct Parameter;

// A parameter's value in the words of the window: a list's item text
// ("Deg_300"), the pole pairs as their list shows them ("4 pair"), any
// other value as parameterText gives it. A code that no item stands for is
// shown as its number, so that it is never mistaken for an item.
QString shownText(const Parameter &p, uint16_t word, const QLocale &locale);
// The unit the window puts beside the value: empty for list items.
QString shownUnit(const Parameter &p);
