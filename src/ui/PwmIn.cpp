/*
 * Builds the form and hands its field, caption and buttons to SetpointDialog, tied to the
 * MaxInputSpeed word.
 */
#include "PwmIn.h"

#include "ui_PwmIn.h"

#include "parameterimage.h"

TForm3::TForm3(AppContext context, QWidget *parent)
    : SetpointDialog(context, QSize(367, 116), parent), m_ui(std::make_unique<Ui::TForm3>())
{
    m_ui->setupUi(this);
    // Comes after setupUi(), which may set a size of its own from the form.
    resize(367, 116);
    Controls c;
    c.fields = {m_ui->Edit1};
    c.captions = {m_ui->Label1};
    c.firstWord = MaxInputSpeed;
    c.ok = m_ui->Button1;
    c.exit = m_ui->Button2;
    setControls(c);
}

TForm3::~TForm3() = default;
