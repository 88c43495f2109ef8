#include "main/shell/menu/NimboMenuSymbols.h"

#include "platform/AppPaths.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <functional>

namespace NimboMenuSymbols {
namespace {

constexpr int kSizes[] = {16, 22, 32, 44};

QIcon cached(const QString &path)
{
    static QHash<QString, QIcon> cache;
    const auto found = cache.constFind(path);
    if (found != cache.constEnd())
        return *found;
    QIcon icon = fromSvgFile(path);
    cache.insert(path, icon);
    return icon;
}

// The icon's pixmap at every size, each painted over by `paint`.
QIcon redrawn(const QIcon &icon, const std::function<void(QPainter &, int size)> &paint)
{
    QIcon result;
    for (int size : kSizes) {
        QPixmap pixmap = icon.pixmap(size, size);
        if (pixmap.isNull())
            continue;
        QPainter painter(&pixmap);
        paint(painter, size);
        painter.end();
        result.addPixmap(pixmap);
    }
    result.setIsMask(icon.isMask());
    return result;
}

} // namespace

QIcon fromSvgFile(const QString &path)
{
    // Checked first: the renderer warns about a file it cannot open.
    if (!QFileInfo(path).isFile())
        return QIcon();
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    for (int size : kSizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    icon.setIsMask(true);
    return icon;
}

QIcon icon(const QString &symbolName)
{
    return cached(AppPaths::resources() + QStringLiteral("/symbols/") + symbolName + QStringLiteral(".svg"));
}

QIcon menuBarIcon(const QString &name)
{
    return cached(AppPaths::resources() + QStringLiteral("/menubar/") + name + QStringLiteral(".svg"));
}

QIcon tinted(const QIcon &icon, const QColor &color)
{
    if (icon.isNull() || !icon.isMask())
        return icon;
    return redrawn(icon, [&color](QPainter &painter, int) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(painter.window(), color);
    });
}

QIcon withKeepAwakeBadge(const QIcon &icon)
{
    if (icon.isNull())
        return icon;
    return redrawn(icon, [](QPainter &painter, int size) {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal d = size * 0.38;
        const QRectF badge(size - d, size - d, d, d);
        // A clear ring keeps the badge readable over the symbol's strokes.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(badge.adjusted(-size * 0.06, -size * 0.06, size * 0.06, size * 0.06));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawEllipse(badge);
    });
}

} // namespace NimboMenuSymbols
