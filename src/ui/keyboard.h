#pragma once

class QPushButton;
class QWidget;

// Enter and Return click the push button that has the focus, as Space
// does, in window and every page in it (not in other windows it owns),
// also in buttons made after this call. The entry fields keep their own
// Enter: it never reaches a button.
void clickButtonsOnEnter(QWidget *window);

// button writes to the drive or moves the motor: it is never a default
// button, and Enter (Return, or the keypad's) clicks it only when the user
// put the focus on it, by Tab, a click or its shortcut; where the focus
// merely landed (the dialog opened, the focused control was disabled, the
// program put it there) Enter does nothing. Space clicks it as before.
void markSendingButton(QPushButton *button);

// Puts the focus on harmless when the focus of area's window is on a button
// of area that sends, or on a control of area that is off, or, when area is
// a window, on nothing: as a dialog opens and when a run ends, so that
// Enter pressed out of habit sends nothing. Focus elsewhere in the window
// stays where the user put it.
void keepFocusOffSendingButtons(QWidget *area, QWidget *harmless);

// The first control of window that Tab reaches (enabled, shown with the
// window, taking focus from Tab), nullptr when there is none.
QWidget *firstInTabOrder(QWidget *window);
