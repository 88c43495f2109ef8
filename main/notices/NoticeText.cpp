/*
 * Draws wrapped plain text and derives the widget's height from the same wrapping. Painting and
 * height both go through lines(), so the room asked for matches what is drawn at that width.
 * Nothing is cached: each call lays the text out anew with the current font, so a setter has to
 * announce a new geometry or a repaint, not refresh stored lines.
 */
#include "main/notices/NoticeText.h"

#include "main/notices/NoticeStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

NoticeText::NoticeText(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    // Layouts ask heightForWidth() only when the size policy carries this flag.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void NoticeText::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    // New text can wrap to another number of lines, so the layout must ask again; colour and
    // alignment need just a repaint.
    updateGeometry();
    update();
}

void NoticeText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void NoticeText::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    updateGeometry();
    update();
}

void NoticeText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QStringList NoticeText::lines(int width) const
{
    QStringList all;
    if (m_text.isEmpty() || width <= 0)
        return all;
    // Hard line breaks start paragraphs; each wraps on its own.
    for (const QString &paragraph : m_text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            all.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            all.append(QString());
    }
    if (m_maximumLines <= 0 || all.size() <= m_maximumLines)
        return all;
    const QFontMetricsF metrics(font());
    const QChar ellipsis(0x2026);
    QStringList kept = all.mid(0, m_maximumLines);
    QString last = metrics.elidedText(all.mid(m_maximumLines - 1).join(QLatin1Char(' ')), Qt::ElideRight, width);
    // Short paragraphs can fit once joined, leaving no ellipsis: "A" and "B" limited to one line
    // give "A B", which becomes "A…" here.
    if (!last.endsWith(ellipsis))
        last = metrics.elidedText(kept.last() + ellipsis, Qt::ElideRight, width);
    kept.last() = last;
    return kept;
}

int NoticeText::heightForWidth(int width) const
{
    const int count = int(lines(width).size());
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * count));
}

QSize NoticeText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Measures the first paragraph alone; a longer later one wraps at this width.
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_text.section(QLatin1Char('\n'), 0, 0))));
    const int width = std::max(1, natural);
    return QSize(width, heightForWidth(width));
}

QSize NoticeText::minimumSizeHint() const
{
    return QSize(1, m_text.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

void NoticeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    double y = 0;
    for (const QString &line : lines(width())) {
        const QRectF box(0, y, width(), metrics.lineSpacing());
        painter.drawText(box, int(m_alignment | Qt::AlignVCenter), line);
        y += metrics.lineSpacing();
    }
}

void NoticeText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

int reminderMessageLineLimit(double height, double fontSize)
{
    const double line = QFontMetricsF(NoticeStyle::font(fontSize)).lineSpacing();
    // The negated test also catches NaN.
    if (!(line > 0) || !std::isfinite(height))
        return 1;
    return std::max(1, int(std::floor(height / line)));
}
