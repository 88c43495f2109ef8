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

// The desktop theme's symbolic icons that stand for the menus' symbols where
// a tray host draws the menu itself: it colours them for its own menu, as it
// does its own items' (a picture of the symbol would keep the program's ink).
const QHash<QString, QStringList> &themeNames()
{
    // The first a theme has counts. Breeze has none of Adwaita's emoji-*
    // names: its nearest pictures follow them.
    static const QHash<QString, QStringList> names{
        {QStringLiteral("moon"), {QStringLiteral("weather-clear-night-symbolic")}},
        {QStringLiteral("sun.max"), {QStringLiteral("weather-clear-symbolic")}},
        {QStringLiteral("arrow.uturn.backward"), {QStringLiteral("edit-undo-symbolic")}},
        {QStringLiteral("arrow.down.circle"), {QStringLiteral("folder-download-symbolic")}},
        {QStringLiteral("gearshape"), {QStringLiteral("emblem-system-symbolic")}},
        {QStringLiteral("power"), {QStringLiteral("system-shutdown-symbolic")}},
        {QStringLiteral("bolt"), {QStringLiteral("battery-full-charging-symbolic")}},
        {QStringLiteral("timer"), {QStringLiteral("alarm-symbolic")}},
        {QStringLiteral("square.stack"), {QStringLiteral("view-grid-symbolic")}},
        {QStringLiteral("slider.horizontal.3"), {QStringLiteral("preferences-other-symbolic")}},
        {QStringLiteral("display"), {QStringLiteral("video-display-symbolic")}},
        {QStringLiteral("paintbrush"), {QStringLiteral("applications-graphics-symbolic")}},
        {QStringLiteral("list.bullet.rectangle"), {QStringLiteral("view-list-symbolic")}},
        {QStringLiteral("list.bullet"), {QStringLiteral("view-list-symbolic")}},
        {QStringLiteral("clock.arrow.circlepath"), {QStringLiteral("document-open-recent-symbolic")}},
        {QStringLiteral("bell"), {QStringLiteral("preferences-system-notifications-symbolic"), QStringLiteral("notifications-symbolic")}},
        {QStringLiteral("rectangle.on.rectangle"), {QStringLiteral("view-dual-symbolic")}},
        {QStringLiteral("rectangle.fill"), {QStringLiteral("media-playback-stop-symbolic")}},
        {QStringLiteral("cup.and.saucer"), {QStringLiteral("emoji-food-symbolic"), QStringLiteral("alarm-symbolic")}},
        {QStringLiteral("book"), {QStringLiteral("accessories-dictionary-symbolic")}},
        {QStringLiteral("briefcase"), {QStringLiteral("folder-documents-symbolic")}},
        {QStringLiteral("calendar"), {QStringLiteral("x-office-calendar-symbolic")}},
        {QStringLiteral("clock"), {QStringLiteral("preferences-system-time-symbolic")}},
        {QStringLiteral("plus.square"), {QStringLiteral("list-add-symbolic")}},
        {QStringLiteral("calendar.badge.clock"), {QStringLiteral("x-office-calendar-symbolic")}},
        {QStringLiteral("house"), {QStringLiteral("user-home-symbolic")}},
        {QStringLiteral("star"), {QStringLiteral("starred-symbolic")}},
        {QStringLiteral("sunrise"), {QStringLiteral("weather-few-clouds-symbolic")}},
        {QStringLiteral("bed.double"), {QStringLiteral("weather-clear-night-symbolic")}},
        {QStringLiteral("fork.knife.circle"), {QStringLiteral("emoji-food-symbolic"), QStringLiteral("food-symbolic"), QStringLiteral("alarm-symbolic")}},
        {QStringLiteral("headphones.circle"), {QStringLiteral("audio-headphones-symbolic")}},
        {QStringLiteral("play.rectangle"), {QStringLiteral("media-playback-start-symbolic")}},
        {QStringLiteral("gamecontroller"), {QStringLiteral("input-gaming-symbolic")}},
        {QStringLiteral("figure.walk.circle"), {QStringLiteral("emoji-people-symbolic"), QStringLiteral("im-user-symbolic")}},
        {QStringLiteral("leaf"), {QStringLiteral("emoji-nature-symbolic"), QStringLiteral("flower-shape-symbolic")}},
        {QStringLiteral("graduationcap"), {QStringLiteral("accessories-dictionary-symbolic")}},
        {QStringLiteral("video"), {QStringLiteral("camera-web-symbolic")}},
        {QStringLiteral("tram"), {QStringLiteral("emoji-travel-symbolic"), QStringLiteral("car-symbolic")}},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), {QStringLiteral("system-log-out-symbolic")}},
    };
    return names;
}

QIcon cached(const QString &path, const QString &themeName = QString())
{
    static QHash<QString, QIcon> cache;
    const QString key = themeName + QLatin1Char('|') + path;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QIcon icon = fromSvgFile(path, themeName);
    cache.insert(key, icon);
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

QIcon fromSvgFile(const QString &path, const QString &themeName)
{
    // Checked first: the renderer warns about a file it cannot open.
    if (!QFileInfo(path).isFile())
        return QIcon();
    auto renderer = std::make_shared<QSvgRenderer>(path);
    if (!renderer->isValid())
        return QIcon();
    QIcon icon(new TemplateIconEngine(
        [renderer](QPainter &painter, const QSize &size) { renderer->render(&painter, QRectF(QPointF(), size)); },
        std::nullopt, themeName));
    icon.setIsMask(true);
    return icon;
}

QIcon icon(const QString &symbolName)
{
    // Named only where the desktop's theme has the icon, or the plain one a
    // theme without symbolic icons (KDE's) gives for it: a host would show
    // none for a name it cannot find. A filled variant stands for itself.
    QString base = symbolName;
    if (!themeNames().contains(base) && base.endsWith(QLatin1String(".fill")))
        base.chop(5);
    QString themeName;
    for (const QString &name : themeNames().value(base))
        if (QIcon::hasThemeIcon(name) || QIcon::hasThemeIcon(QString(name).remove(QLatin1String("-symbolic")))) {
            themeName = name;
            break;
        }
    return cached(AppPaths::resources() + QStringLiteral("/symbols/") + symbolName + QStringLiteral(".svg"), themeName);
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
