#pragma once

#include <QFont>
#include <QStringList>

class QComboBox;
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

// For a child placed across its parent's edge: it paints only its part
// beyond the edge, so a control placed beyond the page stays in the tab
// order without showing a sliver of itself at the page's edge.
void paintOnlyOutsideParent(QWidget *child);
