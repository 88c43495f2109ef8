#include "main/shell/menu/TrayIconSlot.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

// Qt's window for an icon embedded in an XEmbed tray.
bool isTrayIconWindow(QObject *object)
{
    if (!object->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(object);
    return widget->isWindow() && widget->objectName() == QLatin1String("QSystemTrayIconSys");
}

QString &iconName()
{
    static QString name;
    return name;
}

void applyName(QWidget *window)
{
    if (iconName().isEmpty())
        return;
    window->setWindowTitle(iconName());
    window->setAccessibleName(iconName());
}

} // namespace

void TrayIconSlot::setName(const QString &name)
{
    iconName() = name;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (isTrayIconWindow(window))
            applyName(window);
}

void TrayIconSlot::install()
{
    static TrayIconSlot *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new TrayIconSlot(qApp);
    qApp->installEventFilter(filter);
}

std::optional<int> TrayIconSlot::side(const QSize &slot)
{
    if (slot.isEmpty() || slot.width() == slot.height())
        return std::nullopt;
    return std::min(slot.width(), slot.height());
}

bool TrayIconSlot::eventFilter(QObject *watched, QEvent *event)
{
    // The host sizes the window from its minimum size (XEmbed hosts read it
    // from the size hints, and read it again when it changes). Only ever
    // smaller, so that host and icon never take turns.
    if (event->type() == QEvent::Resize && isTrayIconWindow(watched)) {
        auto *window = static_cast<QWidget *>(watched);
        if (const std::optional<int> side = TrayIconSlot::side(window->size());
            side && *side < std::max(window->minimumWidth(), window->minimumHeight()))
            window->setMinimumSize(*side, *side);
    }
    if (event->type() == QEvent::Show && isTrayIconWindow(watched))
        applyName(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}
