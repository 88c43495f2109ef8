/*
 * Turns MIME type names into file-panel filters through Qt's MIME database; the image variant
 * first drops types that no installed image reader decodes, then uses the same pattern lookup.
 */
#include "main/shell/ReadableFileTypes.h"

#include <QDir>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace ReadableFileTypes {

QStringList patterns(const QStringList &mimeTypes)
{
    const QMimeDatabase database;
    QStringList result;
    // A name the database doesn't know yields no patterns and so adds nothing; a pattern shared by
    // two types stays at its first place.
    for (const QString &name : mimeTypes)
        for (const QString &pattern : database.mimeTypeForName(name).globPatterns())
            if (!result.contains(pattern))
                result << pattern;
    return result;
}

QStringList imagePatterns(const QStringList &mimeTypes)
{
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    QStringList decoded;
    for (const QString &name : mimeTypes)
        if (readable.contains(name.toLatin1()))
            decoded << name;
    return patterns(decoded);
}

QString nameFilter(const QString &title, const QStringList &patterns)
{
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // writableLocation can name a folder that was never created, hence the exists test too.
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

} // namespace ReadableFileTypes
