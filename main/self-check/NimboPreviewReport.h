#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// What a self-check run records before it changes anything, handed to the
// checks that follow.
struct NimboPreviewBaseline
{
    bool mouseThroughWasOff = false;
    bool toggleWasOff = false;
    // The active window where the desktop names it, else our own process
    // when it holds the keyboard; none when nothing is active.
    std::optional<quint64> frontmost;
    // Whether the desktop names its active window at all.
    bool frontmostKnown = false;
    QList<QRectF> framesBefore;
    bool frosted = false;
};

// One line of the self-check report: name=value fields joined by one blank,
// ended by a line feed. Booleans print "true"/"false", counts as integers,
// frame lists as "[(x, y, width, height), ...]" with every number in its
// shortest form carrying at least one fractional digit.
class NimboPreviewReport
{
public:
    NimboPreviewReport &add(const QString &name, bool value);
    NimboPreviewReport &add(const QString &name, int count);
    NimboPreviewReport &add(const QString &name, const QList<QRectF> &frames);
    QString line() const;

    static QString number(double value);
    static QString frame(const QRectF &rect);
    static QString frames(const QList<QRectF> &rects);

private:
    QStringList m_fields;
};
