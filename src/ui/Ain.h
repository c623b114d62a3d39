#pragma once

#include "setpointdialog.h"

#include <memory>

namespace Ui {
class TForm2;
}

// "Analog Input": the speed at 5 V on the analog input.
class TForm2 : public SetpointDialog {
public:
    explicit TForm2(AppContext context, QWidget *parent = nullptr);
    ~TForm2() override;
    Ui::TForm2 *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TForm2> m_ui;
};
