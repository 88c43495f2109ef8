#include "main/styles/views/NimboOverlayCardPanel.h"

#include <QKeyEvent>

NimboOverlayCardPanel::NimboOverlayCardPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(0, 0);
}

void NimboOverlayCardPanel::setImmersivePlayerKeyboardWindow(bool on)
{
    if (on == m_immersive)
        return;
    m_immersive = on;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !on);
    // Changing window flags hides a window; keep it where it was.
    if (shown)
        show();
}

void NimboOverlayCardPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_immersive) {
        if (QWidget *focus = focusWidget())
            focus->clearFocus();
        emit resignedKey();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
