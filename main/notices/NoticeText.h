#pragma once

#include <QColor>
#include <QWidget>

// Plain text that wraps to the widget's width and stops at a number of lines,
// the last one cut with an ellipsis. Its height follows its width.
class NoticeText : public QWidget
{
    Q_OBJECT
public:
    explicit NoticeText(const QString &text = QString(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }
    void setAlignment(Qt::Alignment alignment);

    // The lines drawn at a width, after the limit and the ellipsis.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_maximumLines = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// How many lines of the system font of `fontSize` fit into `height` (at least one).
int reminderMessageLineLimit(double height, double fontSize);
