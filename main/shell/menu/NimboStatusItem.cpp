#include "main/shell/menu/NimboStatusItem.h"

#include "main/shell/Localization.h"
#include "main/shell/menu/ExportedStatusMenu.h"
#include "main/shell/menu/MenuIcon.h"
#include "main/shell/menu/MenuKeyboardFocus.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/shell/menu/RightClickNimboScope.h"
#include "main/shell/menu/TrayIconSlot.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFont>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <syslog.h>

namespace {

constexpr qint64 kDiagnosticDelayMs = 800;
// The tray host embeds the icon some time after it is shown; until then
// nothing tells where the panel is.
constexpr qint64 kPanelCheckMs = 1000;
constexpr int kPanelChecks = 5;
const QColor kLightInk(245, 245, 245);
const QColor kDarkInk(0, 0, 0);
const QString kTitleWithoutImage = QStringLiteral("\u25D0");

// Tray icons carry no title: the "◐" fallback is drawn as the image.
QIcon titleIcon(const QString &title)
{
    QIcon icon;
    for (int size : {16, 22, 32, 44}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setPixelSize(int(size * 0.85));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, title);
        painter.end();
        icon.addPixmap(pixmap);
    }
    icon.setIsMask(true);
    return icon;
}

void writeDiagnosticLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
    syslog(LOG_USER | LOG_NOTICE, "Nimbrella MenuBar: %s", bytes.constData());
}

QString describe(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

NimboStatusItem::NimboStatusItem(UserDefaults &defaults, Clock &clock, Commands commands, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_commands(std::move(commands))
    , m_diagnosticSink(writeDiagnosticLine)
    , m_panelColorProbe([this] { return panelColor(); })
{
    // A new colour scheme arrives as a new application palette.
    qApp->installEventFilter(this);
}

bool NimboStatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        // The panel may follow the new scheme: looked at again.
        m_panelSample.reset();
        refreshStatusItemAppearance(m_appearance);
    }
    return false;
}

NimboStatusItem::~NimboStatusItem() = default;

bool NimboStatusItem::showsMenuBarIcon(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QStringLiteral("showMenuBarIcon"));
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

QIcon NimboStatusItem::operationModeImage(OperationMode mode, bool keepingAwake)
{
    switch (mode) {
    case OperationMode::daily: return NimboMenuSymbols::icon(QStringLiteral("sun.max"));
    case OperationMode::meeting:
        if (keepingAwake) {
            const QIcon awake = NimboMenuSymbols::icon(QStringLiteral("rectangle.fill.on.rectangle.fill"));
            if (!awake.isNull())
                return awake;
        }
        return NimboMenuSymbols::icon(QStringLiteral("rectangle.on.rectangle"));
    case OperationMode::blackScreen: return NimboMenuSymbols::icon(QStringLiteral("rectangle.fill"));
    }
    return QIcon();
}

void NimboStatusItem::obtain()
{
    // 1. Created once; a reinstall reuses it.
    // On Wayland an item made while no tray host runs could never show.
    const bool hostRuns = trayHostRuns();
    if (!m_tray && (hostRuns || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))) {
        createTray();
        // An icon must be set before the item may show; the first refresh replaces it.
        refreshStatusItemAppearance(Appearance());
        schedulePanelCheck();
    }
    // 3. Qt's X11 tray icon waits for a tray host that appears later; on other
    // platforms without a tray there is nothing to show the item.
    m_visible = showsMenuBarIcon(m_defaults);
    if (m_tray && (hostRuns || QGuiApplication::platformName() == QLatin1String("xcb")))
        m_tray->setVisible(m_visible);
    // Elsewhere the item is a StatusNotifierItem: registered again with each
    // tray host that starts later (or restarts), which never asks for it.
    if (QGuiApplication::platformName() != QLatin1String("xcb") && !m_trayHostWatcher) {
        m_trayHostWatcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
                                                    QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_trayHostWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            // Qt picks the item's kind once, when the icon is made: made anew.
            const bool first = !m_tray;
            createTray();
            if (first) {
                refreshStatusItemAppearance(m_appearance);
                schedulePanelCheck();
            }
            m_tray->setIcon(m_icon);
            m_tray->setToolTip(m_toolTip);
            m_tray->setVisible(m_visible);
        });
    }
}

bool NimboStatusItem::trayHostRuns()
{
    // Qt asks the tray host once and keeps the answer for good: not before
    // one is known to run, or a host that starts later could never be used.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        if (!bus || !bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
            return false;
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void NimboStatusItem::createTray()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        TrayIconSlot::install();
    m_tray.reset();
    m_tray = std::make_unique<QSystemTrayIcon>();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &NimboStatusItem::handleStatusClick);
    if (m_exported)
        m_tray->setContextMenu(m_exported->menu());
}

void NimboStatusItem::remakeTray()
{
    createTray();
    if (!m_icon.isNull())
        m_tray->setIcon(m_icon);
    m_tray->setToolTip(m_toolTip);
    m_tray->setVisible(m_visible);
}

void NimboStatusItem::wire(QMenu *menu)
{
    m_menu = menu;
    exportMenu();
}

void NimboStatusItem::exportMenu()
{
    // X11 tray icons show no menu of ours; with right clicks toggling the
    // covers the host must report them rather than open a menu.
    const bool wanted = m_menu && m_tray && QGuiApplication::platformName() != QLatin1String("xcb")
        && !m_defaults.boolValue(QStringLiteral("rightClickTogglesNimbo"));
    if (wanted && m_exported) {
        m_exported->setSource(m_menu);
        return;
    }
    if (!wanted && !m_exported)
        return;
    // Qt's D-Bus tray icon keeps the menu it was given for good: one taken
    // back needs a new icon, made before the copy it refers to goes.
    if (!wanted) {
        std::unique_ptr<ExportedStatusMenu> previous = std::move(m_exported);
        remakeTray();
        return;
    }
    QPointer<NimboStatusItem> self(this);
    m_exported = std::make_unique<ExportedStatusMenu>(m_menu, [self](QMenu *menu) {
        if (self)
            popUpUnanchored(menu, self->m_commands.popUpMenu);
    });
    m_tray->setContextMenu(m_exported->menu());
}

void NimboStatusItem::handleStatusClick(QSystemTrayIcon::ActivationReason reason)
{
    // 1. The right click has its own behaviour.
    if (reason == QSystemTrayIcon::Context) {
        handleStatusRightClick();
        return;
    }
    // 2. A left click opens the menu unless it is already open.
    // A tray host that activates the item from the keyboard reports a
    // trigger with no button held.
    if (reason == QSystemTrayIcon::Trigger)
        popUpMenu(QGuiApplication::mouseButtons() == Qt::NoButton);
}

void NimboStatusItem::openMenuFromKeyboard() { popUpMenu(true); }

void NimboStatusItem::popUpMenu(bool fromKeyboard)
{
    if (!m_tray || !m_menu || m_menu->isVisible())
        return;
    if (fromKeyboard)
        MenuKeyboardFocus::chooseItemWhenShown(m_menu);
    const QRect frame = m_tray->geometry();
    if (frame.isValid())
        m_menu->popup(frame.bottomLeft());
    else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        popUpUnanchored(m_menu, m_commands.popUpMenu);
    else
        m_menu->popup(QCursor::pos());
}

void NimboStatusItem::popUpUnanchored(QMenu *menu, const std::function<void(QMenu *, QPoint)> &popUp)
{
    menu->ensurePolished();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QPoint fallback = area.isValid() ? QPoint(area.right() - menu->sizeHint().width(), area.top()) : QPoint();
    if (popUp) {
        popUp(menu, fallback);
        return;
    }
    // Without a parent window Wayland makes the menu a window of its own; a
    // tiling compositor stretches a window of free size over the workspace,
    // and floats one whose size is fixed.
    menu->setFixedSize(menu->sizeHint());
    menu->popup(fallback);
}

void NimboStatusItem::handleStatusRightClick()
{
    const ClickState state = m_commands.clickState ? m_commands.clickState() : ClickState();
    // 1-3.
    if (state.operationMode == OperationMode::meeting)
        return;
    if (!m_defaults.boolValue(QStringLiteral("rightClickTogglesNimbo")))
        return;
    if (state.restoreAuthenticationPending || state.restoreTransitionInProgress)
        return;
    // 4. A preview ends instead.
    if (state.previewShows) {
        if (m_commands.restoreFromPanel)
            m_commands.restoreFromPanel();
        return;
    }
    // 5. The scope of the right click.
    switch (RightClickNimboScopes::defaults(m_defaults)) {
    case RightClickNimboScope::followDisplaySettings:
        if (m_commands.toggleCover)
            m_commands.toggleCover();
        break;
    case RightClickNimboScope::all:
        if (m_commands.toggleAllDisplays)
            m_commands.toggleAllDisplays();
        break;
    case RightClickNimboScope::selected: {
        const QStringList displays = m_commands.displayIdentifiers ? m_commands.displayIdentifiers() : QStringList();
        const QSet<QString> selection = RightClickNimboScopes::selectedIdentifiers(m_defaults, displays);
        QStringList targets;
        for (const QString &identifier : displays)
            if (selection.contains(identifier))
                targets.append(identifier);
        if (m_commands.toggleNimbos)
            m_commands.toggleNimbos(targets);
        break;
    }
    }
}

void NimboStatusItem::refreshStatusItemAppearance(const Appearance &appearance)
{
    // 2. Keeping awake is decided by the caller.
    const bool keepingAwake = appearance.keepingAwake;

    // 3. Image, first match wins.
    QIcon image;
    if (appearance.customModeName && !appearance.customModeIcon.isNull()) {
        image = appearance.customModeIcon;
        image.setIsMask(true);
    } else if (appearance.operationMode != OperationMode::daily) {
        image = operationModeImage(appearance.operationMode, keepingAwake);
        image.setIsMask(true);
    }
    if (image.isNull()) {
        const MenuIcon chosen =
            MenuIcon::fromRawValue(m_defaults.stringValue(QStringLiteral("menuIcon"))).value_or(MenuIcon::nightMist);
        const QVariant custom = m_defaults.value(QStringLiteral("customMenuIcon"));
        image = chosen.image(keepingAwake, custom.typeId() == QMetaType::QByteArray ? custom.toByteArray() : QByteArray());
        if (image.isNull())
            image = MenuIcon(MenuIcon::nimbo).image(keepingAwake);
    }

    // 4. Image, or the title when there is none. Symbols are masks, drawn
    // light on a dark panel, as the system drew template images; the shipped
    // symbols, which follow the windows' palette, are pinned dark on a light one.
    m_appearance = appearance;
    m_hasImage = !image.isNull();
    m_title = m_hasImage ? QString() : kTitleWithoutImage;
    m_icon = m_hasImage ? image : titleIcon(kTitleWithoutImage);
    const std::optional<QColor> panel = m_panelColorProbe ? m_panelColorProbe() : std::nullopt;
    if (!panel && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A Wayland client cannot see the panel: light strokes with a dark
        // edge read on a dark bar and on a light one.
        m_forDarkPanel = true;
        m_icon = NimboMenuSymbols::outlined(m_icon, kLightInk, kDarkInk);
    } else {
        m_forDarkPanel = panel ? panel->lightnessF() < 0.5 : QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
        if (m_forDarkPanel)
            m_icon = NimboMenuSymbols::tinted(m_icon, kLightInk);
        else if (NimboMenuSymbols::isTemplate(m_icon))
            m_icon = NimboMenuSymbols::tinted(m_icon, kDarkInk);
    }

    // 5. Tooltip and accessibility label.
    QStringList parts{L("品牌名称")};
    if (appearance.customModeName)
        parts.append(*appearance.customModeName);
    if (!appearance.statusMenuActivity.isEmpty())
        parts.append(appearance.statusMenuActivity);
    if (keepingAwake)
        parts.append(L("正在保持 Mac 唤醒"));
    m_toolTip = parts.join(QStringLiteral(" · "));
    m_accessibilityLabel = parts.join(L("名称分隔符"));

    // The right-click setting may have changed since.
    exportMenu();
    // 1. Only the in-memory record changes without a tray icon.
    if (m_tray) {
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(m_toolTip);
        TrayIconSlot::setName(m_accessibilityLabel);
    }
}

std::optional<QColor> NimboStatusItem::panelColor()
{
    // Looking costs a copy of the screen under the icon: the panel is looked
    // at again only when its colour can have changed (the icon moved, the
    // screens or the colour scheme changed), not at every menu refresh.
    if (!m_tray || !m_visible)
        return std::nullopt;
    const QRect frame = m_tray->geometry();
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    if (m_panelSample && m_panelSample->frame == frame && m_panelSample->screens == screens)
        return m_panelSample->color;
    const std::optional<QColor> color = sampledPanelColor(frame);
    if (color)
        m_panelSample = PanelSample{frame, screens, *color};
    else
        m_panelSample.reset();
    return color;
}

std::optional<QColor> NimboStatusItem::sampledPanelColor(const QRect &frame)
{
    QScreen *screen = frame.isValid() ? QGuiApplication::screenAt(frame.center()) : nullptr;
    if (!screen)
        return std::nullopt;
    const QRect local = frame.translated(-screen->geometry().topLeft());
    const QImage shot = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    if (shot.isNull())
        return std::nullopt;
    // The icon's strokes cover a minority of its square: the median pixel is the panel.
    QList<QRgb> pixels;
    pixels.reserve(qsizetype(shot.width()) * shot.height());
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            pixels.append(shot.pixel(x, y));
    const auto middle = pixels.begin() + pixels.size() / 2;
    std::nth_element(pixels.begin(), middle, pixels.end(), [](QRgb a, QRgb b) { return qGray(a) < qGray(b); });
    return QColor(*middle);
}

void NimboStatusItem::schedulePanelCheck()
{
    m_panelTimer = m_clock.createTimer();
    m_panelTimer->setSingleShot(true);
    connect(m_panelTimer.get(), &ClockTimer::timeout, this, [this] {
        refreshStatusItemAppearance(m_appearance);
        if (m_tray && !m_tray->geometry().isValid() && ++m_panelChecks < kPanelChecks)
            m_panelTimer->start(kPanelCheckMs);
    });
    m_panelTimer->start(kPanelCheckMs);
}

QString NimboStatusItem::diagnosticLine() const
{
    const bool registered = m_tray && m_visible;
    const QRect frame = m_tray ? m_tray->geometry() : QRect();
    const bool windowVisible = registered && trayHostRuns() && frame.isValid();
    const QString frameText = frame.isValid()
        ? QStringLiteral("(%1, %2, %3, %4)").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
        : QStringLiteral("nil");
    return QStringLiteral("registered=") + describe(registered) + QStringLiteral(" hasImage=") + describe(m_hasImage)
        + QStringLiteral(" windowVisible=") + describe(windowVisible) + QStringLiteral(" frame=") + frameText;
}

void NimboStatusItem::scheduleDiagnosticLine()
{
    m_diagnosticTimer = m_clock.createTimer();
    m_diagnosticTimer->setSingleShot(true);
    QPointer<QSystemTrayIcon> item = m_tray.get();
    connect(m_diagnosticTimer.get(), &ClockTimer::timeout, this, [this, item] {
        if (!item)
            return;
        if (m_diagnosticSink)
            m_diagnosticSink(diagnosticLine());
    });
    m_diagnosticTimer->start(kDiagnosticDelayMs);
}
