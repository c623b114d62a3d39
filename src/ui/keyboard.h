#pragma once

class QWidget;

// Enter and Return click the push button that has the focus, as Space
// does, in window and every page in it (not in other windows it owns),
// also in buttons made after this call. The entry fields keep their own
// Enter: it never reaches a button.
void clickButtonsOnEnter(QWidget *window);

// The first control of window that Tab reaches (enabled, shown with the
// window, taking focus from Tab), nullptr when there is none.
QWidget *firstInTabOrder(QWidget *window);
