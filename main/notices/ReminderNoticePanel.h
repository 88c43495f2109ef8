#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>

class WindowEffects;

// A frameless, always-on-top tool window that shows notices without taking
// the keyboard from the application in front; it takes the keyboard only
// when made key on purpose (a date editor, the attention card).
class ReminderNoticePanel : public QWidget
{
    Q_OBJECT
public:
    ReminderNoticePanel();

    // The hosted view fills the panel, or the frame set below; the previous
    // one is deleted.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // Where the view lies in the panel, in its coordinates; a null rectangle
    // (the default) fills the panel.
    void setContentFrame(const QRect &frame);

    bool canBecomeKey() const { return true; }
    bool canBecomeMain() const { return false; }

    // Shows the panel in front without activating the application.
    void orderFront();
    // Shows it in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Hides it; the panel stays for a later showing.
    void orderOut();
    bool isKey() const;

    // Where nothing composites the panel with the desktop, its transparent
    // parts (the gaps between cards, the rounded corners) would show black:
    // the window is then cut to what its content paints.
    void setShapedWithoutCompositor(const WindowEffects *effects) { m_effects = effects; }
    // The cut taken instead of the painted pixels, in the panel's coordinates:
    // a content whose look is known (the attention card's body) keeps its
    // whole outline, whatever is hovered, pressed or not yet laid out.
    void setShape(std::function<QRegion()> shape) { m_shape = std::move(shape); }
    // Cuts the window to the painted pixels now (or lifts the cut).
    void refreshShape();
    // The pixels that `widget` paints at least half opaque, in its coordinates.
    static QRegion paintedRegion(QWidget *widget);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect contentFrame() const { return m_contentFrame.isNull() ? rect() : m_contentFrame; }

    QPointer<QWidget> m_content;
    QRect m_contentFrame;
    const WindowEffects *m_effects = nullptr;
    std::function<QRegion()> m_shape;
    bool m_shapePending = false;
};
