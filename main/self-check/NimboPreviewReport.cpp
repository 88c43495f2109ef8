/*
 * Collects name=value fields in the order they are added and joins them into one line of text.
 * Each add returns the report itself, so calls can be chained, and a frame list is built up from
 * number through frame to frames.
 */
#include "main/self-check/NimboPreviewReport.h"

#include <QLocale>

NimboPreviewReport &NimboPreviewReport::add(const QString &name, bool value)
{
    m_fields << name + QLatin1Char('=') + (value ? QStringLiteral("true") : QStringLiteral("false"));
    return *this;
}

NimboPreviewReport &NimboPreviewReport::add(const QString &name, int count)
{
    m_fields << name + QLatin1Char('=') + QString::number(count);
    return *this;
}

NimboPreviewReport &NimboPreviewReport::add(const QString &name, const QList<QRectF> &rects)
{
    m_fields << name + QLatin1Char('=') + frames(rects);
    return *this;
}

QString NimboPreviewReport::line() const
{
    return m_fields.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

QString NimboPreviewReport::number(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // A whole value comes out without a point, so 1920 gives "1920" and becomes "1920.0", while
    // 0.5 stays "0.5"; infinity and NaN keep their plain text.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

QString NimboPreviewReport::frame(const QRectF &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QString NimboPreviewReport::frames(const QList<QRectF> &rects)
{
    QStringList parts;
    for (const QRectF &rect : rects)
        parts << frame(rect);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
