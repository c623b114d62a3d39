#pragma once

#include <functional>

class QComboBox;

// Runs chosen when the user picks an entry of a list: from its popup, with
// the arrow keys or the wheel on the closed list, or by typing an entry's
// text and pressing Enter. The focus leaving the list picks nothing: Qt
// then selects an entry whose text was typed, which is taken back (the
// typed text stays). chosen returns whether the pick was taken; a refused
// pick puts back what the list showed before it.
void onUserChoice(QComboBox *list, std::function<bool()> chosen);

// What a refused pick puts back: the program records each text or entry
// it shows in a list.
void rememberShown(QComboBox *list);
void showRemembered(QComboBox *list);
