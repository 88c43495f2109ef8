#pragma once

#include <QWidget>

// A borderless black window over a whole screen that dims it: it never takes
// focus or clicks, and stays above other windows.
class NimboDimmingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NimboDimmingPanel(QWidget *parent = nullptr);
    // Opacity 1 - percent / 100; at 0 the panel sits just below menus.
    void setPercent(int percent);
    int percent() const { return m_percent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_percent = 100;
};
