#pragma once

#include <QImageReader>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>

// The file-name patterns of a file panel's name filters, and those of them
// that name a picture no installed reader decodes (nor a video).
namespace ReadableFilters {

inline QStringList patterns(const QString &filter)
{
    const QRegularExpressionMatch inside = QRegularExpression(QStringLiteral("\\(([^)]*)\\)")).match(filter);
    return inside.hasMatch() ? inside.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
}

inline QStringList unreadable(const QStringList &filters)
{
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    QStringList found;
    for (const QString &filter : filters)
        for (const QString &pattern : patterns(filter)) {
            const QString name = QStringLiteral("file") + QString(pattern).remove(QLatin1Char('*'));
            const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            if (!type.name().startsWith(QLatin1String("video/")) && !readable.contains(type.name().toLatin1()))
                found << pattern;
        }
    return found;
}

} // namespace ReadableFilters
