/*
 * Paints a text line by line from the top left, starting a new line only at a carriage return, and
 * tells assistive technology of a new text as a change of name.
 */
#include "helplabel.h"

#include "accessibility.h"

#include <QAccessible>
#include <QPainter>

// Lines end in a carriage return alone; two lines keep no-break spaces.
const QString kHelpText = QString::fromUtf16(
    u"In the operating software before you read the following\r"
    u"\r"
    u"1, confirm that the drive is connected properly with the computer hardware, and \r"
    u"    then select and open the serial port\r"
    u"\r"
    u"2, the use of this software should comply with \"'Read - change - write\" rules. \r"
    u"    Press \"read data to PC\" will show the data. Then you want to \r"
    u"    be more\u00A0 Change the value of the change, press the Enter key after the \r"
    u"    change  takes effect after the data.\r"
    u"3, if it is continuous observation parameters, continuous click \"read data into \r"
    u"    the computer\" update parameter values.\r"
    u"\r"
    u"4, adjust parameters press' \"Save EEPROM\" to save, to prevent parameters \r"
    u"    after power loss. Stop when you save EEPROM\u00A0\u00A0 To save, otherwise it may\r"
    u"    cause harm to the motor.\r"
    u"\r"
    u"5, the specific parameter settings and content description please refer to the\r"
    u"    software manual.");

HelpLabel::HelpLabel(QWidget *parent) : QWidget(parent)
{
    installAccessibleWidgets();
}

void HelpLabel::setText(const QString &text)
{
    m_text = text;
    update();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void HelpLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setClipRect(rect());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    // drawText takes y as the baseline, so the first line sits one ascent down to keep its top
    // inside the widget. With an ascent of 12 and a height of 15, the baselines are at 12, 27 and
    // 42.
    int y = metrics.ascent();
    // Two carriage returns in a row give an empty piece, which draws nothing but still moves y
    // down, so blank lines keep their space.
    for (const QString &line : m_text.split(QLatin1Char('\r'))) {
        p.drawText(0, y, line);
        y += metrics.height();
    }
}
