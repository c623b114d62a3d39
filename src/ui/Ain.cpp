/*
 * Builds the form and hands its field, caption and buttons to SetpointDialog, tied to the
 * MaxInputSpeed word.
 */
#include "Ain.h"

#include "ui_Ain.h"

#include "parameterimage.h"

TForm2::TForm2(AppContext context, QWidget *parent)
    : SetpointDialog(context, QSize(287, 124), parent), m_ui(std::make_unique<Ui::TForm2>())
{
    m_ui->setupUi(this);
    resize(287, 124);
    Controls c;
    c.fields = {m_ui->Edit1};
    c.captions = {m_ui->Label1};
    c.firstWord = MaxInputSpeed;
    c.ok = m_ui->Button1;
    c.exit = m_ui->Button2;
    setControls(c);
}

// Defined here, where Ui::TForm2 is a complete type, which unique_ptr needs to delete it.
TForm2::~TForm2() = default;
