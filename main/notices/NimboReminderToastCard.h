#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class NoticeCloseButton;
class QMenu;

// The small AppKit-like pieces of the reminder toasts on covers: the plain
// action button, the snooze-lengths menu button, the card content that shows
// its close cross while hovered, and the edges of collapsed cards.
namespace NimboReminderToastParts {

// A push button that runs its closure when pressed.
class ActionButton : public QPushButton
{
    Q_OBJECT
public:
    // Room between a title and the button's edges, whatever the style draws.
    static constexpr int kTitlePadding = 12;

    ActionButton(const QString &title, std::function<void()> perform, QWidget *parent = nullptr);
    void performAction();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    const std::function<void()> m_perform;
};

// The chevron beside the snooze button: a menu of snooze lengths and the
// skip entry, hanging from the button's lower edge.
class SnoozeMenuButton : public QPushButton
{
    Q_OBJECT
public:
    SnoozeMenuButton(std::function<void(int)> onSnooze, std::function<void()> onSkip, bool once, QWidget *parent = nullptr);
    QMenu *durations() const { return m_menu; }
    void showDurations();
    void selectDuration(QAction *entry);
    void skipToday();

private:
    QMenu *m_menu;
    const std::function<void(int)> m_onSnooze;
    const std::function<void()> m_onSkip;
};

// The card's content: it shows its close cross while the pointer is over it.
class HoverCardContent : public QWidget
{
    Q_OBJECT
public:
    explicit HoverCardContent(QWidget *parent = nullptr);
    void setCloseButton(NoticeCloseButton *button);
    bool isHovered() const { return m_hovered; }
    void updateHover(bool hovered);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_hovered = false;
    QPointer<NoticeCloseButton> m_close;
};

// The strips of hidden cards peeking out on the side of the stack away from
// the cards, the farther ones narrower.
class StackedEdges : public QWidget
{
    Q_OBJECT
public:
    StackedEdges(int layers, bool growsUpward, const QRect &frame, QWidget *parent = nullptr);
    int layers() const { return m_layers; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_layers;
    const bool m_growsUpward;
};

} // namespace NimboReminderToastParts
