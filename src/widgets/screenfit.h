#pragma once

#include <QRect>

class QWidget;

// Where a window's frame goes inside a screen's available area: no larger
// than the area, and moved no more than it takes to lie inside it. An empty
// area (no screen known) leaves the frame as it is.
QRect fitFrame(const QRect &available, const QRect &wantedFrame);

// Called before a dialog is shown: its frame, buttons and all, lies within
// the available area of the screen that anchor's window is on. A dialog too
// large for it shrinks, down to its minimum size, so that its scrolling
// views take the loss; a fixed-size one that fits keeps its size. The first
// time, it is centred on anchor's window; later it stays where it was left
// as far as it fits.
void fitToScreen(QWidget *dialog, const QWidget *anchor);
