#pragma once

#include <QString>
#include <QWidget>

// A fixed-size label whose text breaks into lines at carriage returns
// only: no wrapping, clipped at its edges.
class HelpLabel : public QWidget {
    Q_OBJECT

public:
    explicit HelpLabel(QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The text of the "Help" page.
extern const QString kHelpText;
