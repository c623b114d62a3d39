#pragma once

#include <QFont>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

// Keeping what the window shows inside the boxes the design gives it,
// whatever font stands in for the designed one.

// The widest of texts in font, as wide as any hinting makes it: the
// screen's hinting (and so the advances) differs between scale factors.
int widestAdvance(const QFont &font, const QStringList &texts);

// Gives box the narrowest change of its font that holds every one of
// texts in width pixels: first condensed at the designed height, then, if
// that is not enough, smaller. A font that holds them already is kept.
void fitFontToTexts(QWidget *box, const QStringList &texts, int width);

// A list shows its whole current text as a tooltip, and its open list is
// as wide as its widest entry, both kept current as the text and the
// entries change.
void showWholeEntries(QComboBox *list);

// While an editable list's text field does not have the focus, a path
// wider than the field is shown cut in the middle ("/dev/…/sim1"): the
// device's name is what tells ports apart. The text itself stays whole, as
// does what the field shows while it is being edited.
void elideInTheMiddle(QComboBox *list);
// What the field shows.
QString middleElidedText(const QLineEdit *edit);

// For a child placed across its parent's edge: it paints only its part
// beyond the edge, so a control placed beyond the page stays in the tab
// order without showing a sliver of itself at the page's edge.
void paintOnlyOutsideParent(QWidget *child);
