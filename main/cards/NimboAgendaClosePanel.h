#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>

class QToolButton;

// The close button of an agenda card, drawn inside the cover above the card,
// as the restore controls are: whatever keeps the cover above other windows
// keeps it too, on every window manager and compositor, and no desktop tiles
// or stacks it as a window of its own. The cover takes clicks on it while it
// otherwise lets the mouse through. It shows while the pointer is over the card.
class NimboAgendaClosePanel : public QWidget
{
    Q_OBJECT
public:
    explicit NimboAgendaClosePanel(const QString &title, QWidget *cover);

    QToolButton *button() const { return m_button; }
    QRectF cardFrame() const { return m_cardFrame; }
    bool showsButton() const { return m_showsButton; }
    std::function<void()> onClose;

    // Places the button 7 points inside the card's top-right corner (screen coordinates).
    void show(const QRectF &cardFrame, std::function<void()> onClose, const QPoint &pointer);
    // Fades in and out, at once where the desktop asks for less motion.
    void updateHover(const QPoint &pointer);
    void closeAgenda();
    // Gone at once, as when the card or the cover goes.
    void conceal();

private:
    QToolButton *m_button;
    QRectF m_cardFrame;
    bool m_showsButton = false;
    bool m_placed = false;
};
