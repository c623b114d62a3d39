#pragma once

class QWidget;

// Enter and Return click the push button that has the focus, as Space
// does, in every push button of window. The entry fields keep their own
// Enter: it never reaches a button.
void clickButtonsOnEnter(QWidget *window);

// The first control of window that Tab reaches (enabled, shown with the
// window, taking focus from Tab), nullptr when there is none.
QWidget *firstInTabOrder(QWidget *window);
