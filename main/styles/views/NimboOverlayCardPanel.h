#pragma once

#include <QWidget>

// A frameless, always-on-top tool window that hosts an overlay card above the
// covers without taking focus from the application in front, unless its owner
// lets it take the keyboard for the immersive player.
class NimboOverlayCardPanel : public QWidget
{
    Q_OBJECT
public:
    NimboOverlayCardPanel();

    bool isImmersivePlayerKeyboardWindow() const { return m_immersive; }
    void setImmersivePlayerKeyboardWindow(bool on);

    bool canBecomeKey() const { return m_immersive; }
    bool canBecomeMain() const { return false; }

signals:
    // Escape in immersive mode: the panel gave up the keyboard and stays shown.
    void resignedKey();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_immersive = false;
};
