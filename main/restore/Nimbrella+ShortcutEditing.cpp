// The shortcuts page's rows and edits: recording a combination, switching a
// shortcut off, bringing back its default and resetting them all.
#include "main/Nimbrella.h"

#include "main/rest/NimboRestScene.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QVariantMap>

#include <algorithm>

namespace {

// Takes the list by value, so sorting leaves the caller's copy alone. The same set is always
// stored the same way: b, a, b becomes a, b. Callers may therefore append an id without checking
// for it first.
void storeDisabled(UserDefaults &defaults, QStringList ids)
{
    ids.removeDuplicates();
    std::sort(ids.begin(), ids.end());
    defaults.setValue(QStringLiteral("disabledShortcuts"), QVariant(ids).toList());
}

QStringList disabledShortcuts(const UserDefaults &defaults)
{
    QStringList ids;
    for (const QVariant &id : defaults.arrayValue(QStringLiteral("disabledShortcuts")))
        ids << id.toString();
    return ids;
}

} // namespace

// Builds the rows afresh from the current state on each call. saveShortcut() also searches them
// for conflicts and shortcutTitle() for names, so a kind of shortcut left out here would escape
// the conflict check as well as the page.
QList<ShortcutSetting> Nimbrella::shortcutSettings() const
{
    const QStringList disabled = disabledShortcuts(defaults);
    auto row = [&](const QString &id, const QString &title, ShortcutSetting::Target target) {
        ShortcutSetting setting;
        setting.id = id;
        setting.title = title;
        setting.target = target;
        // Without a configured binding the label keeps its initial value.
        if (const std::optional<ShortcutBinding> binding = configuredShortcut(id))
            setting.label = shortcutDescription(*binding);
        setting.available = isShortcutBound(id);
        // The holder is looked up only for a shortcut that is not bound.
        if (!setting.available)
            setting.heldBy = shortcutHolder(id);
        // Both parts are needed: a shortcut must be switched off and have a default to return to.
        // restoreShortcut() applies the same test.
        setting.canRestoreDefault = disabled.contains(id) && defaultShortcut(id).has_value();
        return setting;
    };
    QList<ShortcutSetting> rows;
    rows << row(allDisplaysShortcutID, L(QStringLiteral("全部显示器")), ShortcutSetting::Target::scope);

    const QList<NimboDisplay> ordered = orderedDisplays();
    ShortcutSetting scope = row(scopeShortcutID, L(QStringLiteral("当前休息范围")), ShortcutSetting::Target::scope);
    QStringList names;
    // Names are worked out against the full ordered list, as in the display rows below, so a
    // display is called the same in both places. Two targets A and B give "A · B".
    for (const NimboDisplay &display : targetDisplays())
        names << displayName(display, ordered);
    scope.detail = names.isEmpty() ? L(QStringLiteral("当前没有可用的显示器")) : names.join(QStringLiteral(" · "));
    rows << scope;

    for (const NimboDisplay &display : ordered) {
        ShortcutSetting setting = row(display.identifier, displayName(display, ordered), ShortcutSetting::Target::display);
        setting.isBuiltIn = display.isBuiltIn;
        rows << setting;
    }
    for (ShortcutOverlay overlay : ShortcutOverlays::allCases()) {
        ShortcutSetting setting =
            row(ShortcutOverlays::rawValue(overlay), ShortcutOverlays::title(overlay), ShortcutSetting::Target::overlay);
        setting.overlay = overlay;
        rows << setting;
    }
    ShortcutSetting picker = row(modePickerShortcutID, L(QStringLiteral("打开模式列表")), ShortcutSetting::Target::mode);
    picker.modeIcon = NimboMenuSymbols::icon(QStringLiteral("list.bullet"));
    rows << picker;
    const std::array<std::tuple<const char *, const char *, OperationMode>, 3> modes{{
        {"mode.daily", "恢复日常模式", OperationMode::daily},
        {"mode.meeting", "会议模式", OperationMode::meeting},
        {"mode.black_screen", "黑屏模式", OperationMode::blackScreen},
    }};
    for (const auto &[id, title, operation] : modes) {
        ShortcutSetting setting = row(QLatin1String(id), L(QString::fromUtf8(title)), ShortcutSetting::Target::mode);
        // The cast carries over only the number, so the two enums must give each mode the same
        // value. Reordering one of them would put the wrong icon on a row.
        setting.modeIcon = NimboStatusItem::operationModeImage(NimboStatusMenuState::OperationMode(int(operation)), false);
        rows << setting;
    }
    for (const NimboRestScene &scene : NimboRestScene::load(defaults)) {
        // The "mode." prefix is part of the stored id, and clearShortcut() uses it to recognise
        // modes.
        ShortcutSetting setting = row(QStringLiteral("mode.") + NimboRestScene::uuidString(scene.id), scene.name,
                                      ShortcutSetting::Target::mode);
        setting.modeIcon = NimboRestScene::image(scene.icon(), false);
        rows << setting;
    }
    return rows;
}

// Returns nothing on success and a message for the user on refusal. All conflict checks and the
// registration come before the first write.
std::optional<QString> Nimbrella::saveShortcut(const QString &id, const ShortcutBinding &binding)
{
    // 1.
    const QList<ShortcutSetting> rows = shortcutSettings();
    // The row being edited is skipped, so recording its present combination again is no conflict.
    // A row without a binding never matches, since an empty optional is not equal to a value.
    for (const ShortcutSetting &row : rows)
        if (row.id != id && configuredShortcut(row.id) == binding && !isShadowedShortcutDefault(row.id, binding))
            return L(QStringLiteral("此快捷键已用于 %@。"), row.title);
    // 2. Displays that are not connected keep their keys.
    QStringList absent = displayBindings().keys() + displaySlots().keys();
    for (const QString &display : std::as_const(absent)) {
        // Listed displays were already judged in step 1, which lets shadowed defaults pass. This
        // loop has no such exception and would refuse them.
        const bool listed = std::any_of(rows.cbegin(), rows.cend(), [&display](const ShortcutSetting &r) { return r.id == display; });
        if (display != id && !listed && configuredShortcut(display) == binding)
            return L(QStringLiteral("此快捷键已用于未连接的显示器。"));
    }
    // 3. Registered before anything is stored, so a refusal changes nothing.
    if (!registerShortcut(id, binding))
        return L(QStringLiteral("无法启用该快捷键，可能已被其他应用占用。"));
    // 4.
    if (id == scopeShortcutID) {
        // The scope shortcut lives in two keys of its own; the others share dictionaries that map
        // an id to its code and modifiers.
        defaults.setValue(QStringLiteral("shortcutCode"), qint64(binding.code));
        defaults.setValue(QStringLiteral("shortcutModifiers"), qint64(binding.modifiers));
    } else {
        const QString key = shortcutBindingsKey(id);
        // The whole dictionary is read, changed and written back so that the bindings of other ids
        // survive.
        QVariantMap stored = defaults.dictionaryValue(key);
        stored.insert(id, QVariantMap{{QStringLiteral("code"), qint64(binding.code)},
                                      {QStringLiteral("modifiers"), qint64(binding.modifiers)}});
        defaults.setValue(key, stored);
    }
    // 5.
    QStringList disabled = disabledShortcuts(defaults);
    // Recording a combination switches a disabled shortcut on again. The list is written only if
    // the id was in it.
    if (disabled.removeAll(id) > 0)
        storeDisabled(defaults, disabled);
    // 6.
    refreshHotKeys();
    refreshMenu();
    return std::nullopt;
}

// Only for ids kept in a dictionary; the scope shortcut's two keys are removed in
// restoreShortcut().
void Nimbrella::removeStoredShortcut(const QString &id)
{
    const QString key = shortcutBindingsKey(id);
    QVariantMap stored = defaults.dictionaryValue(key);
    if (stored.remove(id) > 0)
        defaults.setValue(key, stored);
}

void Nimbrella::clearShortcut(const QString &id)
{
    // The combination is released at once, before the stored state changes.
    unregisterShortcut(id);
    QStringList disabled = disabledShortcuts(defaults);
    if (id.startsWith(QLatin1String("mode.")) && !defaultShortcut(id)) {
        // A custom mode has no default to come back to: its key goes entirely.
        removeStoredShortcut(id);
        disabled.removeAll(id);
    } else {
        // Other shortcuts keep their stored binding and are only marked as off. The mark is needed
        // because removing the binding alone would let the default take effect again.
        disabled << id;
    }
    storeDisabled(defaults, disabled);
    refreshHotKeys();
    refreshMenu();
    // The page is rebuilt only when it is open, to show the cleared row and whether its default
    // can be restored.
    if (settingsOpened && m_settings)
        m_settings->refreshShortcutSettings();
}

// An empty result means either success or nothing to restore, because the shortcut has no default
// or is not switched off. A message means the default was refused and the shortcut stays off.
std::optional<QString> Nimbrella::restoreShortcut(const QString &id)
{
    const std::optional<ShortcutBinding> fallback = defaultShortcut(id);
    if (!fallback || !disabledShortcuts(defaults).contains(id))
        return std::nullopt;
    // Going through saveShortcut() gives the default the same conflict checks and registration as
    // a recorded combination, and takes the id off the disabled list.
    if (std::optional<QString> refusal = saveShortcut(id, *fallback))
        return refusal;
    // saveShortcut() has just stored the default as if the user had chosen it. Removing that copy
    // makes the shortcut follow the default again.
    if (id == scopeShortcutID) {
        defaults.remove(QStringLiteral("shortcutCode"));
        defaults.remove(QStringLiteral("shortcutModifiers"));
    } else {
        removeStoredShortcut(id);
    }
    return std::nullopt;
}

// Builds the full list of rows for one title; an unknown id gives an empty string.
QString Nimbrella::shortcutTitle(const QString &id) const
{
    for (const ShortcutSetting &setting : shortcutSettings())
        if (setting.id == id)
            return setting.title;
    return {};
}

void Nimbrella::resetShortcuts()
{
    // Removing the disabled list along with the bindings also brings back defaults that were
    // switched off. Any new key that stores shortcuts must be added here, or a reset would leave
    // it behind.
    for (const char *key : {"shortcutCode", "shortcutModifiers", "displayShortcutBindings", "overlayShortcutBindings",
                            "modeShortcutBindings", "disabledShortcuts"})
        defaults.remove(QLatin1String(key));
    refreshHotKeys();
    refreshMenu();
}

void Nimbrella::bindShortcutSettings(NimbrellaSettings &window)
{
    QPointer<Nimbrella> self(this);
    // Without global shortcuts the page gets an explanation and an example command, but the
    // callbacks below are still connected.
    if (!m_platform.hotKeys()) {
        window.shortcutsUnavailableReason =
            L(QStringLiteral("这个桌面不允许应用程序注册全局快捷键，下面的快捷键不会生效。可以在桌面的键盘设置中绑定按键来运行命令（需先打开本地自动化），例如："));
        // The single quotes keep the shell from altering the double quotes in the JSON.
        window.shortcutsExampleCommand = QStringLiteral("nimbrella --automation '{\"tool\":\"start_short_rest\",\"arguments\":{}}'");
    }
    // Once the controller is gone the callbacks give an empty list or no message, or do nothing.
    window.shortcutSettings = [self] { return self ? self->shortcutSettings() : QList<ShortcutSetting>(); };
    window.onShortcut = [self](const QString &id, quint32 code, quint32 modifiers) -> std::optional<QString> {
        return self ? self->saveShortcut(id, {code, modifiers}) : std::nullopt;
    };
    window.onClearShortcut = [self](const QString &id) {
        if (self)
            self->clearShortcut(id);
    };
    window.onRestoreShortcut = [self](const QString &id) -> std::optional<QString> {
        return self ? self->restoreShortcut(id) : std::nullopt;
    };
    window.onResetShortcuts = [self] {
        if (self)
            self->resetShortcuts();
    };
}
