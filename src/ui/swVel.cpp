/*
 * Hands the widgets of the generated form to SetpointDialog: eight speed fields with their
 * captions, the first word they belong to, and the buttons.
 */
#include "swVel.h"

#include "ui_swVel.h"

#include "parameterimage.h"

TForm5::TForm5(AppContext context, QWidget *parent)
    : SetpointDialog(context, QSize(367, 390), parent), m_ui(std::make_unique<Ui::TForm5>())
{
    // Creates the widgets, so it must come before Controls takes their pointers.
    m_ui->setupUi(this);
    resize(367, 390);
    Controls c;
    c.fields = {m_ui->Edit1, m_ui->Edit2, m_ui->Edit3, m_ui->Edit4, m_ui->Edit5, m_ui->Edit6, m_ui->Edit7, m_ui->Edit8};
    c.captions = {m_ui->Label5, m_ui->Label2, m_ui->Label8, m_ui->Label3,
                  m_ui->Label4, m_ui->Label1, m_ui->Label6, m_ui->GroupBox1};
    c.firstWord = Speed0;
    c.ok = m_ui->Button1;
    c.exit = m_ui->Button2;
    c.internal = m_ui->RadioButton1;
    c.svAnalog = m_ui->RadioButton2;
    setControls(c);
}

TForm5::~TForm5() = default;
