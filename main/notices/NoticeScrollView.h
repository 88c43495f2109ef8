#pragma once

#include <QPointer>
#include <QWidget>

// A clipped vertical viewport over a taller content widget, scrolled by the
// wheel or by setting its offset, with a thin indicator while scrolling is
// possible. Its geometry is known before it is shown, so layouts and reading
// positions can be computed at once.
class NoticeScrollView : public QWidget
{
    Q_OBJECT
public:
    explicit NoticeScrollView(QWidget *parent = nullptr);

    // Takes ownership; the content keeps its own size.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    int offset() const { return m_offset; }
    int maximumOffset() const;
    // Clamped to 0...maximumOffset().
    void setOffset(int offset);
    // The visible part of the content, in the content's coordinates.
    QRect visibleRect() const { return QRect(0, m_offset, width(), height()); }

signals:
    void offsetChanged(int offset);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_content;
    QWidget *m_indicator;
    int m_offset = 0;
};
