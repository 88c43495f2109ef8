#include "main/settings/SettingsSymbols.h"

#include "main/shell/menu/NimboMenuSymbols.h"

#include <QHash>
#include <QPainter>

namespace SettingsSymbols {

QString themeName(const QString &symbolName)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("display"), QStringLiteral("video-display")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("window-duplicate")},
        {QStringLiteral("square.stack"), QStringLiteral("view-list")},
        {QStringLiteral("clock"), QStringLiteral("appointment-soon")},
        {QStringLiteral("heart"), QStringLiteral("emblem-favorite")},
        {QStringLiteral("timer"), QStringLiteral("alarm-symbolic")},
        {QStringLiteral("bolt"), QStringLiteral("battery")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard")},
        {QStringLiteral("tray.full"), QStringLiteral("folder")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about")},
        {QStringLiteral("eye"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("computer-laptop")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("computer")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("edit-undo")},
        {QStringLiteral("xmark"), QStringLiteral("edit-clear")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
    };
    return names.value(symbolName);
}

QIcon icon(const QString &symbolName)
{
    const QIcon shipped = NimboMenuSymbols::icon(symbolName);
    if (!shipped.isNull())
        return shipped;
    const QString name = themeName(symbolName);
    if (name.isEmpty() || !QIcon::hasThemeIcon(name))
        return {};
    return QIcon::fromTheme(name);
}

QPixmap tinted(const QString &symbolName, const QColor &color, int size, qreal scale)
{
    const QIcon image = icon(symbolName);
    if (image.isNull())
        return {};
    QPixmap pixmap = image.pixmap(QSize(size, size), scale);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

} // namespace SettingsSymbols
