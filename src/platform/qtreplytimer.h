#pragma once

#include "replytimer.h"

#include <QTimer>

// ReplyTimer on a QTimer, which by itself would restart on every start()
// and on every setInterval().
class QtReplyTimer : public ReplyTimer {
public:
    explicit QtReplyTimer(int intervalMs);
    void setEnabled(bool enabled) override;
    bool isEnabled() const override;
    void setInterval(int ms) override;
    int interval() const override;

private:
    QTimer m_timer;
};
