#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

// The seven warnings of the Monitor page as coloured bands, one row each,
// under the charts and on their time scale: a band where the warning was
// set, a thin line where it was not.
class WarningStrip : public QWidget {
public:
    static constexpr int kRowHeight = 11;

    explicit WarningStrip(QWidget *parent = nullptr);

    // The warning bits of each pixel column of a plot that starts at x = left.
    void setColumns(std::vector<uint16_t> columns, int left);
    const std::vector<uint16_t> &columns() const { return m_columns; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<uint16_t> m_columns;
    int m_left = 0;
};
