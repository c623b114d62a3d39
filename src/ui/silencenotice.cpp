/*
 * Shows a message panel with two buttons over the bottom of its parent widget; either button hides
 * the panel, then runs the callback given for it.
 */
#include "silencenotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SilenceNotice::SilenceNotice(std::function<void()> stop, std::function<void()> findDrive, QWidget *parent)
    : QFrame(parent), m_text(new QLabel(this)), m_stop(new QPushButton(QStringLiteral("Stop"), this)),
      m_findDrive(new QPushButton(QStringLiteral("Find Drive..."), this))
{
    setObjectName(QStringLiteral("silenceNotice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("No answer yet"));
    m_text->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    buttons->addWidget(m_findDrive);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, [this, stop = std::move(stop)] {
        // Hidden first, so that a notice shown again by the callback stays up.
        hide();
        stop();
    });
    connect(m_findDrive, &QPushButton::clicked, this, [this, findDrive = std::move(findDrive)] {
        hide();
        findDrive();
    });
    // An explicit hide keeps the panel from appearing along with its parent.
    hide();
}

void SilenceNotice::showText(const QString &text)
{
    m_text->setText(text);
    // Over the foot of the window, where the gauge is: the fields stay in view.
    QWidget *window = parentWidget();
    // Leaves 20 pixels at each side, up to 520 wide: a 500 pixel parent gives 460.
    const int width = std::min(window->width() - 40, 520);
    // The wrapped text's height depends on the width, so the text is set before and the position
    // computed after.
    resize(width, layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height());
    move((window->width() - this->width()) / 2, window->height() - this->height() - 16);
    raise();
    show();
}
