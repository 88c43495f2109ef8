#include "main/shell/menu/NimboMenuSymbols.h"

#include "main/shell/menu/TemplateIconEngine.h"
#include "platform/AppPaths.h"

#include <QDataStream>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <functional>
#include <memory>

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

// The icon's pixmap at every size, each painted over by `paint`: for images
// that are not templates, which keep their own colours.
QIcon redrawn(const QIcon &icon, const std::function<void(QPainter &, int size)> &paint)
{
    QIcon result;
    for (int size : kSizes) {
        QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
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

// A template icon drawn from another template icon at the requested size.
QIcon templateFrom(const QIcon &icon, std::optional<QColor> ink,
                   const std::function<void(QPainter &, int size)> &paint = {})
{
    QIcon result(new TemplateIconEngine(
        [icon, paint](QPainter &painter, const QSize &size) {
            icon.paint(&painter, QRect(QPoint(), size));
            if (paint)
                paint(painter, size.width());
        },
        std::move(ink)));
    result.setIsMask(true);
    return result;
}

void paintKeepAwakeBadge(QPainter &painter, int size)
{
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
}

} // namespace

QIcon fromSvgFile(const QString &path)
{
    // Checked first: the renderer warns about a file it cannot open.
    if (!QFileInfo(path).isFile())
        return QIcon();
    auto renderer = std::make_shared<QSvgRenderer>(path);
    if (!renderer->isValid())
        return QIcon();
    QIcon icon(new TemplateIconEngine([renderer](QPainter &painter, const QSize &size) {
        renderer->render(&painter, QRectF(QPointF(), size));
    }));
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

bool isTemplate(const QIcon &icon)
{
    if (icon.isNull() || !icon.isMask())
        return false;
    // QIcon keeps its engine to itself; the engine's key leads its stream form.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << icon;
    QDataStream in(bytes);
    QString key;
    in >> key;
    return key == TemplateIconEngine::kKey;
}

QIcon asTemplate(const QIcon &icon)
{
    if (icon.isNull() || !icon.isMask())
        return icon;
    return templateFrom(icon, std::nullopt);
}

QIcon tinted(const QIcon &icon, const QColor &color)
{
    if (icon.isNull() || !icon.isMask())
        return icon;
    return templateFrom(icon, color);
}

QIcon outlined(const QIcon &icon, const QColor &ink, const QColor &outline)
{
    if (icon.isNull() || !icon.isMask())
        return icon;
    const QIcon inked = tinted(icon, ink);
    const QIcon edge = tinted(icon, outline);
    QIcon result;
    for (int size : kSizes) {
        // The drawing shrinks by the outline's width on each side.
        const int inner = size - 2;
        const QPixmap stroke = edge.pixmap(QSize(inner, inner), 1.0);
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        for (int dx = 0; dx <= 2; ++dx)
            for (int dy = 0; dy <= 2; ++dy)
                if (dx != 1 || dy != 1)
                    painter.drawPixmap(dx, dy, stroke);
        painter.drawPixmap(1, 1, inked.pixmap(QSize(inner, inner), 1.0));
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

QIcon withKeepAwakeBadge(const QIcon &icon)
{
    if (icon.isNull())
        return icon;
    if (icon.isMask())
        return templateFrom(icon, std::nullopt, paintKeepAwakeBadge);
    return redrawn(icon, paintKeepAwakeBadge);
}

} // namespace NimboMenuSymbols
