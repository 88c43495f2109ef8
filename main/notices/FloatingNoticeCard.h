#pragma once

#include <QWidget>

#include <functional>

class NoticeCloseButton;

// The body every desktop notice card shares: a summary above its actions at
// a fixed width, with a close button in the top-right corner that shows
// while the pointer is over the card or the button has keyboard focus.
class FloatingNoticeCard : public QWidget
{
    Q_OBJECT
public:
    FloatingNoticeCard(double width, const QString &closeHelp, bool dark, bool reduceMotion,
                       std::function<void()> onClose, QWidget *parent = nullptr);

    // Takes ownership of both; either may be replaced later.
    void setSummary(QWidget *summary);
    void setActions(QWidget *actions);
    QWidget *summary() const { return m_summary; }
    QWidget *actions() const { return m_actions; }
    NoticeCloseButton *closeButton() const { return m_close; }
    bool isHovered() const { return m_hovered; }
    // The width left for the summary and the actions.
    int innerWidth() const { return width() - 32; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHovered(bool hovered);
    void place(QWidget *&slot, QWidget *widget, int index);

    bool m_reduceMotion = false;
    bool m_hovered = false;
    QWidget *m_summary = nullptr;
    QWidget *m_actions = nullptr;
    NoticeCloseButton *m_close = nullptr;
};
