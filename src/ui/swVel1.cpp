/*
 * Hands SetpointDialog the widgets of a generated form with four speed fields, which start at the
 * same word, Speed0, as those of TForm5.
 */
#include "swVel1.h"

#include "ui_swVel1.h"

#include "parameterimage.h"

TForm6::TForm6(AppContext context, QWidget *parent)
    : SetpointDialog(context, QSize(381, 265), parent), m_ui(std::make_unique<Ui::TForm6>())
{
    m_ui->setupUi(this);
    resize(381, 265);
    Controls c;
    c.fields = {m_ui->Edit1, m_ui->Edit2, m_ui->Edit3, m_ui->Edit4};
    c.captions = {m_ui->Label5, m_ui->Label2, m_ui->Label8, m_ui->GroupBox1};
    c.firstWord = Speed0;
    c.ok = m_ui->Button1;
    c.exit = m_ui->Button2;
    c.internal = m_ui->RadioButton1;
    c.svAnalog = m_ui->RadioButton2;
    setControls(c);
}

// Defined here because unique_ptr needs the complete Ui::TForm6 to delete it.
TForm6::~TForm6() = default;
