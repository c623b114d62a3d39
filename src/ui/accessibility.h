#pragma once

#include <QString>

// What assistive technology (a screen reader) finds in the windows.

// The name a caption gives the control beside it: its words, blanks
// collapsed, without the closing colon.
QString nameFromCaption(const QString &caption);

// The interfaces of the widgets that paint themselves: the gauge (a
// progress bar with its value), the help page (static text, all of it) and
// the lamps (indicators named by caption and state). Once per program;
// each of those widgets calls it.
void installAccessibleWidgets();
