#pragma once

#include "setpointdialog.h"

#include <memory>

namespace Ui {
class TForm5;
}

// "X1,X2,X3 Sel mode1": eight speeds selected by the X1, X2, X3 inputs.
class TForm5 : public SetpointDialog {
public:
    explicit TForm5(AppContext context, QWidget *parent = nullptr);
    ~TForm5() override;
    Ui::TForm5 *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TForm5> m_ui;
};
