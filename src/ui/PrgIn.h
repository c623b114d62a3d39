/*
 * Declares a set-point dialog that owns its generated form, which is only forward-declared to keep
 * ui_PrgIn.h out of here.
 */
#pragma once

#include "setpointdialog.h"

#include <memory>

namespace Ui {
class TForm4;
}

// "internal Setting": the internal speed set-point.
class TForm4 : public SetpointDialog {
public:
    explicit TForm4(AppContext context, QWidget *parent = nullptr);
    ~TForm4() override;
    Ui::TForm4 *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TForm4> m_ui;
};
