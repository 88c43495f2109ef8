#pragma once

#include <QWidget>

#include <memory>

class ScreenDimmer;
class ScreenVeil;

// A borderless black window over a whole screen that dims it: it never takes
// focus or clicks, and stays above other windows. Where the session dims
// through a veil of its own (Wayland), the window is never put on screen and
// the veil follows its screen, visibility and opacity instead.
class NimboDimmingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NimboDimmingPanel(ScreenDimmer *dimmer = nullptr, QWidget *parent = nullptr);
    ~NimboDimmingPanel() override;
    // Opacity 1 - percent / 100; at 0 the panel sits just below menus.
    void setPercent(int percent);
    int percent() const { return m_percent; }
    // Whether a session veil stands in for the window.
    bool isVeiled() const { return m_veil != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateVeil();

    int m_percent = 100;
    std::unique_ptr<ScreenVeil> m_veil;
};
