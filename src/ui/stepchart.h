#pragma once

#include "steptest.h"

#include <QWidget>
#include <vector>

// The runs of a step test over one another, each from the write of its
// target speed: the set-point written, VelFeed and VelFeedback, with the
// measured points of each edge marked (10 %, 90 %, the peak, settled),
// and with the drive's ramps kept, the ramp's end they are measured from.
class StepChart : public QWidget {
public:
    explicit StepChart(QWidget *parent = nullptr);
    void setRuns(const std::vector<StepRun> &runs);
    QSize sizeHint() const override { return {560, 240}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<StepRun> m_runs;
};
