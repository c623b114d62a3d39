/*
 * Supplies Qt's accessibility layer with descriptions of widgets it cannot know by itself.
 * installAccessibleWidgets() registers ownWidgets() as a factory; Qt then calls it with a class
 * name and an object, and it answers with a matching interface or null. The interfaces hold no
 * values of their own: they ask the widget at each query, so there is nothing to keep in step.
 */
#include "accessibility.h"

#include "gauge.h"
#include "helplabel.h"
#include "lampshape.h"

#include <QAccessibleWidget>

namespace {

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(Gauge *gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override
    {
        // The percentage also stands in for a missing description; one set on the widget goes
        // through the base class instead.
        if (t == QAccessible::Value || (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()))
            return QString::asprintf("%d%%", gauge()->value()); // as the bar shows it
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is a second base class, at another address than this, so the cast
        // must be made before the pointer becomes a void pointer.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return gauge()->value(); }
    void setCurrentValue(const QVariant &) override {} // shown, not set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    Gauge *gauge() const { return static_cast<Gauge *>(widget()); }
};

// All of the page's text, its lines ending in the line feeds that screen
// readers take as line ends (the page itself breaks at carriage returns).
class HelpAccessible : public QAccessibleWidget {
public:
    explicit HelpAccessible(HelpLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QString(static_cast<HelpLabel *>(widget())->text()).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *ownWidgets(const QString &className, QObject *object)
{
    if (className == QLatin1String("Gauge"))
        return new GaugeAccessible(static_cast<Gauge *>(object));
    if (className == QLatin1String("HelpLabel"))
        return new HelpAccessible(static_cast<HelpLabel *>(object));
    if (className == QLatin1String("LampShape")) // named by LampShape itself
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Indicator);
    // Null tells Qt that this factory does not know the class, so that it looks elsewhere.
    return nullptr;
}

} // namespace

QString nameFromCaption(const QString &caption)
{
    // "  Max   speed : " becomes "Max speed :", loses the colon, and trimmed() then takes the
    // blank that stood before it. A caption of nothing but colons ends up empty.
    QString name = caption.simplified();
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A))) // ':' or the full-width '：'
        name.chop(1);
    return name.trimmed();
}

void installAccessibleWidgets()
{
    // The initialiser of a function's static runs once, so repeated calls from the widgets
    // register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(ownWidgets);
        return true;
    }();
    Q_UNUSED(installed);
}
