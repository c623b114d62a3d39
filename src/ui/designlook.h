#pragma once

#include <QFont>
#include <QString>

class QWidget;

// The look the windows were designed with: their fonts, and labels that
// hold their text whatever font stands in for the designed one.

// Fonts of the design, with the closest installed families (designFont
// installs the substitutes on its first call).
void installFontSubstitutes();
QFont designFont(const QString &family, int pixelHeight);
// Sizes the labels of a window marked "fitsText" to their text, and gives
// every other label with a text a font in which the text fits its box.
void fitLabelsToText(QWidget *window);
inline const QString kSansSerif = QStringLiteral("MS Sans Serif");
inline const QString kSongTi = QStringLiteral("宋体");
