#pragma once

#include "setpointdialog.h"

#include <memory>

namespace Ui {
class TForm3;
}

// "PWM Input": the speed at 100 % PWM duty.
class TForm3 : public SetpointDialog {
public:
    explicit TForm3(AppContext context, QWidget *parent = nullptr);
    ~TForm3() override;
    Ui::TForm3 *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TForm3> m_ui;
};
