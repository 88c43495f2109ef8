// Scenario: the global shortcuts of the operation modes and custom modes:
// key labels, where the mode picker opens, default and explicit bindings
// shadowing each other, the keys that pass keyboard protection while the
// picker is open, presses through the real hot-key path, and the stored
// bindings read back.
#include "main/Nimbrella.h"
#include "main/self-check/NimboPreviewStop.h"

#include "main/self-check/NimboSavedSettings.h"
#include "main/settings/ShortcutKeys.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QScopeGuard>
#include <QVariantMap>

#include <algorithm>

namespace {

// Takes shortcut bindings from the stored settings through the registered hot keys to the menu
// entries and the operation mode that a press selects. Most steps write to the defaults, call
// refreshHotKeys and then compare the hotKeys table, so a write without the refresh would test the
// old table. The steps build on each other: the custom mode stored early on gets its own binding
// midway, and the menu and key-press steps rely on it. A scope guard puts the settings back on
// every exit after they were saved.
QVariantMap bindingValue(const ShortcutBinding &binding)
{
    return {{QStringLiteral("code"), int(binding.code)}, {QStringLiteral("modifiers"), int(binding.modifiers)}};
}

// The character a menu item shows for its shortcut, lower-cased as a key
// equivalent is; empty without a shortcut.
QString keyEquivalent(const QAction *item)
{
    // A missing item is treated like one without a shortcut, so both end as an empty string.
    const QKeySequence shortcut = item ? item->shortcut() : QKeySequence();
    if (shortcut.isEmpty())
        return {};
    // Only the key of the first chord counts and its modifiers are dropped, so Ctrl+Alt+D gives
    // "d". Portable text keeps the result independent of the interface language.
    return QKeySequence(shortcut[0].key()).toString(QKeySequence::PortableText).toLower();
}

QString keyEquivalent(const std::optional<ShortcutBinding> &binding)
{
    return binding ? binding->menuKeyEquivalent() : QString();
}

} // namespace

bool Nimbrella::testModeShortcuts()
{
    // 1.
    struct Label
    {
        quint32 code;
        // Absent and empty are separate cases here: both must fall back to the label of the key
        // code itself.
        std::optional<QString> translated;
        std::optional<QString> expected;
    };
    // Code 0 without a translation gives "A", and 18 with an empty one gives "1". For code 12 the
    // translated "a" wins and is upper-cased. Code 127 has no label at all, so the result must be
    // absent, not empty.
    const Label labels[] = {
        {0, std::nullopt, QStringLiteral("A")},
        {18, QString(), QStringLiteral("1")},
        {96, std::nullopt, QStringLiteral("F5")},
        {12, QStringLiteral("a"), QStringLiteral("A")},
        {127, std::nullopt, std::nullopt},
    };
    for (const Label &label : labels)
        if (shortcutKeyLabel(label.code, label.translated) != label.expected)
            return false;
    // 2. Screen coordinates grow downwards: the menu bar with the icon lies
    //    above the visible area, whose top the menu hangs from.
    const QRectF visible(-1440, 24, 1440, 876);
    const QRectF icon(-160, -3, 24, 24);
    // With the icon, the menu's right edge meets the icon's: -160 + 24 - 320 = -456. Without it,
    // the menu stays 8 inside the right edge: 0 - 8 - 320 = -328. A width of 1600 would start at
    // -1736, so it is held at -1440 + 8 = -1432. The top is 24 + 4 = 28.
    if (modeMenuAnchor(visible, icon, 320) != QPointF(-456, 28) || modeMenuAnchor(visible, std::nullopt, 320) != QPointF(-328, 28)
        || modeMenuAnchor(visible, icon, 1600).x() != -1432)
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 3.
    clearNimbos(OperationMode::daily);
    const QString bindingsKey = QStringLiteral("modeShortcutBindings"), disabledKey = QStringLiteral("disabledShortcuts");
    // Has to be taken before the first write below, since it holds the values the guard restores.
    const NimboSavedSettings saved(defaults, {QStringLiteral("shortcutCode"), QStringLiteral("shortcutModifiers"), bindingsKey,
                                              disabledKey, QString::fromLatin1(NimboRestScene::kDefaultsKey),
                                              QStringLiteral("nimboLocalModeScripts")});
    // The settings return first, because the hot keys and the menu are then rebuilt from them.
    const auto restore = qScopeGuard([&] {
        clearNimbos(OperationMode::daily);
        saved.restore();
        refreshHotKeys();
        refreshMenu();
    });
    if (NimboPreviewStop::requested(*this))
        return false;
    // 4.
    NimboRestScene modeA;
    modeA.id = QUuid::createUuid();
    modeA.name = QStringLiteral("QA mode shortcut");
    modeA.savedIcon = NimboRestScene::rawValue(NimboRestScene::Icon::moon);
    // This id is the key both in the hotKeys table and in the stored bindings. It rests on the
    // mode's UUID, not its name, so renaming the mode keeps its shortcut.
    const QString modeAID = QStringLiteral("mode.") + NimboRestScene::uuidString(modeA.id);
    NimboRestScene::save({modeA}, defaults);
    refreshHotKeys();
    installStatusMenu();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 5.
    NimboStatusMenu *menu = statusMenu();
    if (!menu)
        return false;
    // Kept as a reference, so the later menu check reads the entries as they are after
    // refreshMenu.
    const NimboStatusMenu::Items &items = menu->items();
    if (!items.toggleItem || !items.operationModeItem || !items.displayMenuItem)
        return false;
    const QList<QAction *> actions = menu->menu()->actions();
    const qsizetype toggleAt = actions.indexOf(items.toggleItem.data());
    const qsizetype displayAt = actions.indexOf(items.displayMenuItem.data());
    const qsizetype modeAt = actions.indexOf(items.operationModeItem.data());
    // indexOf gives -1 for a missing action. Testing toggleAt alone is enough, as the ordering
    // then forces the other two above zero.
    if (toggleAt < 0 || !(toggleAt < displayAt && displayAt < modeAt))
        return false;
    // 6.
    const std::pair<NimboStatusMenuState::OperationMode, std::pair<const char *, quint32>> modeKeys[] = {
        {NimboStatusMenuState::OperationMode::daily, {"mode.daily", 29}},
        {NimboStatusMenuState::OperationMode::meeting, {"mode.meeting", 46}},
        {NimboStatusMenuState::OperationMode::blackScreen, {"mode.black_screen", 11}},
    };
    for (const auto &[mode, key] : modeKeys) {
        // Held by the desktop, where it binds shortcuts itself.
        const auto registered = hotKeys.constFind(QLatin1String(key.first));
        if (registered == hotKeys.cend() || registered->binding.code != key.second || !awaitShortcutBinding(QLatin1String(key.first)))
            return false;
        // The menu must show the key that is really registered, not just some default.
        if (keyEquivalent(items.modeMenuItems.value(mode)) != keyEquivalent(registered->binding))
            return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 7.
    const auto picker = hotKeys.constFind(modePickerShortcutID);
    if (picker == hotKeys.cend() || picker->binding.code != 40 || !awaitShortcutBinding(modePickerShortcutID))
        return false;
    // 8.
    if (configuredShortcut(modeAID) || hotKeys.contains(modeAID))
        return false;
    // 9.
    const std::optional<ShortcutBinding> meetingDefault = defaultShortcut(QStringLiteral("mode.meeting"));
    if (!meetingDefault)
        return false;
    // m is the clash value for the steps that follow: meeting holds it by default, and others try
    // to claim it.
    const ShortcutBinding m = *meetingDefault;
    defaults.setValue(QStringLiteral("shortcutCode"), int(m.code));
    defaults.setValue(QStringLiteral("shortcutModifiers"), int(m.modifiers));
    refreshHotKeys();
    const auto scope = hotKeys.constFind(scopeShortcutID);
    // An explicit scope shortcut equal to meeting's default wins, and meeting drops out of the
    // table instead of being registered twice.
    if (scope == hotKeys.cend() || scope->binding != m || hotKeys.contains(QStringLiteral("mode.meeting")))
        return false;
    // Gives m back to meeting; the refusal tested further down depends on meeting holding it
    // again.
    defaults.remove(QStringLiteral("shortcutCode"));
    defaults.remove(QStringLiteral("shortcutModifiers"));
    refreshHotKeys();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 10.
    for (const QString &shadowed : {scopeShortcutID, QStringLiteral("shortRest")}) {
        const std::optional<ShortcutBinding> d = defaultShortcut(shadowed);
        if (!d)
            return false;
        // Each round replaces the whole map, so the second one no longer carries the first
        // binding. The custom mode's explicit binding must push out the built-in shortcut whose
        // default it copies.
        defaults.setValue(bindingsKey, QVariantMap{{modeAID, bindingValue(*d)}});
        refreshHotKeys();
        const auto own = hotKeys.constFind(modeAID);
        if (own == hotKeys.cend() || own->binding != *d || hotKeys.contains(shadowed))
            return false;
    }
    defaults.remove(bindingsKey);
    refreshHotKeys();
    if (NimboPreviewStop::requested(*this))
        return false;
    // 11, 12.
    if (!saveShortcut(modeAID, m))
        return false;
    // A set result from saveShortcut means the binding was refused. So m, held by meeting, must
    // give one, while the free binding u must give none. The custom mode keeps u until it is
    // cleared near the end.
    const ShortcutBinding u{32, defaultModifiers};
    if (saveShortcut(modeAID, u))
        return false;
    // 13.
    {
        isModeMenuOpen = true;
        // Resets the flag at the end of this block, also on a failed check, so the later steps run
        // with the picker closed.
        const auto closed = qScopeGuard([this] { isModeMenuOpen = false; });
        for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape})
            if (!allowsProtectedShortcut(key, Qt::NoModifier))
                return false;
        // The exception covers the picker's own keys; an ordinary letter stays blocked even while
        // it is open.
        if (allowsProtectedShortcut(Qt::Key_A, Qt::NoModifier))
            return false;
    }
    if (NimboPreviewStop::requested(*this))
        return false;
    // 14.
    NimboRestScene modeB;
    modeB.id = QUuid::createUuid();
    modeB.name = QStringLiteral("Another QA mode");
    NimboRestScene renamedA = modeA;
    renamedA.name = QStringLiteral("Renamed QA mode");
    // The custom mode is stored under a new name and in second place but with its old id, so its
    // entry must still show u.
    NimboRestScene::save({modeB, renamedA}, defaults);
    refreshMenu();
    const QMenu *modes = items.operationModeItem ? items.operationModeItem->menu() : nullptr;
    if (!modes)
        return false;
    const QList<QAction *> modeItems = modes->actions();
    if (std::none_of(modeItems.cbegin(), modeItems.cend(), [&u](const QAction *item) {
            return item->text() == QLatin1String("Renamed QA mode") && keyEquivalent(item) == keyEquivalent(u);
        }))
        return false;
    // 15.
    const QString meeting = QStringLiteral("mode.meeting"), black = QStringLiteral("mode.black_screen"),
                  daily = QStringLiteral("mode.daily");
    // The release is sent only if the press was accepted, and the result is true only if both
    // were.
    auto pressAndRelease = [this](const QString &id) {
        return dispatchTestHotKey(id, true) && dispatchTestHotKey(id, false);
    };
    auto is = [this](OperationMode expected) { return operationMode == expected; };
    if (!dispatchTestHotKey(meeting, true) || !is(OperationMode::meeting))
        return false;
    // A second press without a release stands for a held key. If it counted as a new press, it
    // would toggle the mode straight back to daily.
    if (!dispatchTestHotKey(meeting, true) || !is(OperationMode::meeting))
        return false;
    if (!dispatchTestHotKey(meeting, false) || !is(OperationMode::meeting))
        return false;
    // Only after the release does the next press count, and it leaves the mode that is already
    // active.
    if (!pressAndRelease(meeting) || !is(OperationMode::daily))
        return false;
    if (!pressAndRelease(modeAID) || !isRestSceneActive(renamedA))
        return false;
    if (!pressAndRelease(modeAID) || activeRestScene || !is(OperationMode::daily))
        return false;
    if (!pressAndRelease(black) || !is(OperationMode::blackScreen) || covers.isEmpty())
        return false;
    if (!pressAndRelease(black) || !is(OperationMode::daily) || !covers.isEmpty())
        return false;
    // From here the modes change without passing through daily: meeting, the custom mode, then
    // black screen. Each must end the one before, so activeRestScene has to be empty under black
    // screen.
    if (!pressAndRelease(meeting) || !is(OperationMode::meeting))
        return false;
    if (!pressAndRelease(modeAID) || !isRestSceneActive(renamedA))
        return false;
    if (!pressAndRelease(black) || !is(OperationMode::blackScreen) || activeRestScene)
        return false;
    if (!pressAndRelease(daily) || !is(OperationMode::daily) || !covers.isEmpty())
        return false;
    // Daily is no toggle: pressing its key while it is active changes nothing.
    if (!pressAndRelease(daily) || !is(OperationMode::daily))
        return false;
    // 16.
    clearShortcut(meeting);
    // As with saveShortcut, a set result from restoreShortcut means failure. Success brings back
    // the default m.
    if (hotKeys.contains(meeting) || restoreShortcut(meeting))
        return false;
    const auto restored = hotKeys.constFind(meeting);
    if (restored == hotKeys.cend() || restored->binding != m)
        return false;
    // 17.
    clearShortcut(modeAID);
    // A custom mode has no default to fall back on, so clearing its binding leaves nothing
    // configured or registered.
    if (configuredShortcut(modeAID) || hotKeys.contains(modeAID))
        return false;
    // 18.
    defaults.setValue(bindingsKey, QVariantMap{{meeting, bindingValue(ShortcutBinding{32, 4864})}});
    defaults.setValue(disabledKey, QVariantList{modePickerShortcutID});
    // Read without refreshHotKeys, so this tests the stored values themselves. The picker has a
    // default, yet its entry in the disabled list must leave it without a shortcut.
    return configuredShortcut(meeting) == ShortcutBinding{32, 4864} && !configuredShortcut(modePickerShortcutID);
}
