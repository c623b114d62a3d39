/*
 * Lets the user pick parity, stop bits and echo mode from three lists. showFor() copies the
 * settings it is given, selects the matching entries and opens the dialog; once it is accepted,
 * chosen() lays the picked entries over that copy. List entries and enum values are tied by
 * position alone, so the texts added in the constructor and the arrays below must keep the same
 * order.
 */
#include "linesettingsdialog.h"

#include "screenfit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Entries in the order of their enums.
const Comm::Parity kParities[] = {Comm::Parity::None, Comm::Parity::Even, Comm::Parity::Odd};
const DriveLink::EchoMode kEchoModes[] = {DriveLink::EchoMode::Auto, DriveLink::EchoMode::On,
                                          DriveLink::EchoMode::Off};

// A value that is not in the array gives 0, so the list falls back to its first entry: None for
// parity, Auto for echo.
template <typename T, size_t N> int indexOf(const T (&values)[N], T value)
{
    for (size_t i = 0; i < N; ++i) {
        if (values[i] == value)
            return int(i);
    }
    return 0;
}

} // namespace

LineSettingsDialog::LineSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Line Settings"));
    Controls &c = m_controls;
    c.parity = new QComboBox(this);
    c.parity->addItems({QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd")});
    c.parity->setAccessibleName(QStringLiteral("Parity"));
    c.stopBits = new QComboBox(this);
    c.stopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
    c.stopBits->setAccessibleName(QStringLiteral("Stop bits"));
    c.echo = new QComboBox(this);
    c.echo->addItems({QStringLiteral("Auto"), QStringLiteral("On"), QStringLiteral("Off")});
    c.echo->setAccessibleName(QStringLiteral("Echo"));
    c.echo->setToolTip(QStringLiteral("Whether the adapter hands back every byte it sends, as half-duplex RS-485 "
                                      "adapters do. Auto learns it from the first answer after the port opens."));
    c.buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Parity:"), c.parity);
    form->addRow(QStringLiteral("&Stop bits:"), c.stopBits);
    form->addRow(QStringLiteral("&Echo:"), c.echo);
    auto *note = new QLabel(QStringLiteral("Parity and stop bits take effect when the port next opens; "
                                           "the drive's Modbus default is Even, 1."),
                            this);
    note->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(c.buttons);

    connect(c.buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(c.buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void LineSettingsDialog::showFor(const LineSettings &settings)
{
    // Kept whole, because chosen() must hand back unchanged the fields that have no list here.
    m_shown = settings;
    m_controls.parity->setCurrentIndex(indexOf(kParities, settings.parity));
    // Any count other than 2 is shown as 1, and chosen() then returns 1 for it.
    m_controls.stopBits->setCurrentIndex(settings.stopBits == 2 ? 1 : 0);
    m_controls.echo->setCurrentIndex(indexOf(kEchoModes, settings.echo));
    m_controls.parity->setFocus(Qt::OtherFocusReason);
    fitToScreen(this, parentWidget());
    // Returns at once; the owner learns of the choice from the dialog's accepted signal and must
    // not read chosen() right after this call.
    open();
}

LineSettings LineSettingsDialog::chosen() const
{
    LineSettings s = m_shown;
    // With no entry selected the index is -1, which the clamp turns into 0. The upper bound 2 is
    // the last index of the array and has to grow with it.
    s.parity = kParities[std::clamp(m_controls.parity->currentIndex(), 0, 2)];
    s.stopBits = m_controls.stopBits->currentIndex() == 1 ? 2 : 1;
    s.echo = kEchoModes[std::clamp(m_controls.echo->currentIndex(), 0, 2)];
    return s;
}
