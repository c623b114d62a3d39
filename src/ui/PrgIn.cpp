/*
 * Builds the form and hands its field, caption and buttons to SetpointDialog, tied to the
 * InternalSpeed word.
 */
#include "PrgIn.h"

#include "ui_PrgIn.h"

#include "parameterimage.h"

TForm4::TForm4(AppContext context, QWidget *parent)
    : SetpointDialog(context, QSize(273, 130), parent), m_ui(std::make_unique<Ui::TForm4>())
{
    // setupUi() creates the widgets, so it must run before their pointers go into Controls.
    m_ui->setupUi(this);
    resize(273, 130);
    Controls c;
    c.fields = {m_ui->Edit1};
    c.captions = {m_ui->Label1};
    c.firstWord = InternalSpeed;
    c.ok = m_ui->Button1;
    c.exit = m_ui->Button2;
    setControls(c);
}

TForm4::~TForm4() = default;
