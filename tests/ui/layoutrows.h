#pragma once

#include <QString>
#include <QWidget>
#include <ostream>
#include <vector>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The main window's layout table, with what the tests derive from it.
struct LayoutRow {
    const char *name;
    const char *parent;
    const char *className;
    int x, y, w, h;
    bool fitsText;
    const char *text;
    int tab;
};

inline const LayoutRow kLayout[] = {
#include "layouttable.inc"
};

inline bool is(const char *a, const char *b)
{
    return QLatin1String(a) == QLatin1String(b);
}

// The caption beside a field or list: the label on its row to its left,
// else the label just above it.
inline const LayoutRow *captionRowOf(const LayoutRow &field)
{
    const LayoutRow *left = nullptr;
    const LayoutRow *above = nullptr;
    const int middle = field.y + field.h / 2;
    for (const LayoutRow &row : kLayout) {
        if (!is(row.parent, field.parent) || !is(row.className, "QLabel") || !row.text || !*row.text)
            continue;
        if (std::abs(row.y + row.h / 2 - middle) <= 6 && row.x < field.x && (!left || row.x > left->x))
            left = &row;
        const bool overlaps = row.x < field.x + field.w && field.x < row.x + row.w;
        if (row.y + row.h <= field.y && overlaps && (!above || row.y > above->y))
            above = &row;
    }
    return left ? left : above;
}

// The words a screen reader should say for a caption: no closing colon
// (plain or full-width), blanks collapsed.
inline QString spokenCaption(const QString &caption)
{
    QString words = caption.simplified();
    while (words.endsWith(QLatin1Char(':')) || words.endsWith(QStringLiteral("：")))
        words.chop(1);
    return words.trimmed();
}

// The designed tab order of the "Parameter settings" page: the page-level
// order with each group box expanded in its own order; the page's tab bar
// comes before the page.
inline QStringList designedTabOrder()
{
    std::vector<const LayoutRow *> pageLevel;
    for (const LayoutRow &row : kLayout) {
        if (is(row.parent, "TabSheet1"))
            pageLevel.push_back(&row);
    }
    std::sort(pageLevel.begin(), pageLevel.end(), [](auto *a, auto *b) { return a->tab < b->tab; });
    QStringList order{QStringLiteral("PageControl1")};
    for (const LayoutRow *container : pageLevel) {
        if (!is(container->className, "QGroupBox")) {
            order.append(QLatin1String(container->name));
            continue;
        }
        // The warning box's one control, "Clear", is outside the table.
        if (is(container->name, "GroupBox11"))
            order.append(QStringLiteral("Button3"));
        std::vector<const LayoutRow *> inside;
        for (const LayoutRow &row : kLayout) {
            if (is(row.parent, container->name) && row.tab >= 0)
                inside.push_back(&row);
        }
        std::sort(inside.begin(), inside.end(), [](auto *a, auto *b) { return a->tab < b->tab; });
        for (const LayoutRow *row : inside)
            order.append(QLatin1String(row->name));
    }
    return order;
}
