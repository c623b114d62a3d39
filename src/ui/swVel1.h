#pragma once

#include "setpointdialog.h"

#include <memory>

namespace Ui {
class TForm6;
}

// "X1,X2,X3 Sel mode2": four speeds selected by the X1, X2, X3 inputs.
class TForm6 : public SetpointDialog {
public:
    explicit TForm6(AppContext context, QWidget *parent = nullptr);
    ~TForm6() override;
    Ui::TForm6 *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TForm6> m_ui;
};
