// The mode submenu of the status menu (built-in modes, then each custom mode
// with a short summary, then the mode commands) and the mode picker.
#include "main/Nimbrella.h"

#include "main/rest/NimboRestSceneMenuSummary.h"
#include "main/shell/menu/AccessibleMenuItem.h"
#include "main/shell/menu/MenuKeyboardFocus.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/HotKeyCodes.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QKeySequence>
#include <QSystemTrayIcon>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QWidgetAction>
#include <QScreen>

// Builds at most three displays' worth of rows, each a name or a pair of names with their style.
// Three external displays A, B and C with the same style give two rows, "A and B" and "C", since a
// group takes no third name.
QList<std::pair<QString, QString>> Nimbrella::modeSummaryRows(const QList<ModeDisplayDetail> &details)
{
    struct Group
    {
        QStringList names;
        QString style;
        bool isBuiltIn;
    };
    QList<Group> groups;
    int taken = 0;
    for (const ModeDisplayDetail &detail : details) {
        if (!detail.isConnected)
            continue;
        // Disconnected displays were skipped before this count, so it stops at the fourth
        // connected one. The note in `refreshRestScenesMenu` subtracts the same 3 to say how many
        // are left out; the two numbers must change together.
        if (taken++ == 3)
            break;
        // Only neighbours in the list are paired: styles X, Y, X stay three rows. A built-in
        // display keeps a row to itself.
        if (!groups.isEmpty() && !detail.isBuiltIn && !groups.last().isBuiltIn && groups.last().style == detail.style
            && groups.last().names.size() == 1)
            groups.last().names.append(detail.shortName);
        else
            groups.append({{detail.shortName}, detail.style, detail.isBuiltIn});
    }
    QList<std::pair<QString, QString>> rows;
    for (const Group &group : groups) {
        // The locale supplies the separators and the word for "and"; the comma join is used if it
        // returns nothing.
        const QString joined = QLocale(AppLanguage::current().rawValue()).createSeparatedList(group.names);
        rows.append({joined.isEmpty() ? group.names.join(QStringLiteral(", ")) : joined, group.style});
    }
    return rows;
}

// Adds the summary row below the mode's own item. The menu owns the action and the action owns the
// view, so deleting the action when the menu is rebuilt removes both.
void Nimbrella::addModeSummary(const QList<std::pair<QString, QString>> &rows, const std::optional<QString> &note,
                               QMenu *menu, QAction *item)
{
    // The program pops this menu up itself, so it can carry a view.
    auto *summary = new QWidgetAction(menu);
    auto *view = new NimboRestSceneMenuSummary(rows, note);
    summary->setDefaultWidget(view);
    // The text goes on the mode's item because the summary row is disabled and cannot be chosen
    // itself.
    AccessibleMenuItem::setDescription(item, view->lines().join(QStringLiteral(". ")));
    summary->setEnabled(false);
    menu->addAction(summary);
}

// Shows on a menu item the key combination registered for `shortcutID`, read from `hotKeys` so
// that the menu follows the binding in force.
void Nimbrella::applyModeKeyEquivalent(QAction *item, const QString &shortcutID) const
{
    const auto registered = hotKeys.constFind(shortcutID);
    QKeySequence sequence;
    if (registered != hotKeys.constEnd()) {
        const ShortcutBinding &binding = registered->binding;
        const QKeySequence key = QKeySequence::fromString(binding.menuKeyEquivalent().toUpper());
        if (!key.isEmpty()) {
            // The stored command key is the Super key here.
            Qt::KeyboardModifiers modifiers;
            // The binding stores its modifiers as bits, translated one by one: 0x1100 with the key
            // K becomes Control and Meta with K.
            if (binding.modifiers & 0x1000)
                modifiers |= Qt::ControlModifier;
            if (binding.modifiers & 0x0800)
                modifiers |= Qt::AltModifier;
            if (binding.modifiers & 0x0200)
                modifiers |= Qt::ShiftModifier;
            if (binding.modifiers & 0x0100)
                modifiers |= Qt::MetaModifier;
            // A keypad key shows as one ("Num+1"), not as the top row's.
            if (HotKeyCodes::isKeypad(binding.code))
                modifiers |= Qt::KeypadModifier;
            sequence = QKeySequence(QKeyCombination(modifiers, key[0].key()));
        }
    }
    // Shown only: the global hot key does the work, not the menu.
    item->setShortcutContext(Qt::WidgetShortcut);
    // Set even when the sequence is empty, which clears a shortcut left from a binding that no
    // longer exists.
    item->setShortcut(sequence);
}

// Brings the built-in modes in line with the current state without rebuilding them: check mark,
// text, enabled state and shown shortcut.
void Nimbrella::refreshOperationModeMenu()
{
    if (!m_statusMenu)
        return;
    const auto &items = m_statusMenu->items();
    const bool blocked = screenIsLocked || restoreAuthenticationPending() || restoreButtonTransition;
    const bool anyDisplay = !NimboDisplay::connected(m_platform.displays()).isEmpty();
    for (auto it = items.modeMenuItems.cbegin(); it != items.modeMenuItems.cend(); ++it) {
        QAction *item = it.value();
        if (!item)
            continue;
        // The menu and the application have separate mode enumerations compared by number, so both
        // must keep the same order. A custom mode in force leaves all the built-in ones unchecked.
        const bool on = int(it.key()) == int(operationMode) && !activeRestScene;
        item->setChecked(on);
        QString raw;
        bool enabled = !blocked;
        switch (it.key()) {
        case NimboStatusMenuState::OperationMode::daily:
            item->setText(on ? L("日常模式") : L("恢复日常模式"));
            raw = QStringLiteral("daily");
            break;
        case NimboStatusMenuState::OperationMode::meeting:
            raw = QStringLiteral("meeting");
            break;
        case NimboStatusMenuState::OperationMode::blackScreen:
            raw = QStringLiteral("black_screen");
            // While the black screen is in force its item does not depend on the state of the
            // displays. Entering it needs the system and displays awake, an active session and at
            // least one display.
            enabled = enabled
                && (operationMode == OperationMode::blackScreen
                    || (systemAwake && playerSessionActive && playerDisplaysAwake && anyDisplay));
            break;
        }
        // An item whose command is not bound stays disabled.
        m_statusMenu->setEnabled(item, enabled);
        // `raw` completes the key looked up in `hotKeys`, such as `mode.black_screen`; it is an
        // identifier and must not be translated.
        applyModeKeyEquivalent(item, QStringLiteral("mode.") + raw);
    }
    if (QAction *owner = items.operationModeItem) {
        const auto picker = hotKeys.constFind(modePickerShortcutID);
        owner->setToolTip(picker == hotKeys.constEnd()
                              ? QString()
                              : L("%@ · %@", L("切换模式"), shortcutDescription(picker->binding)));
    }
}

// Rebuilds the part of the submenu after the built-in modes: each custom mode with its summary,
// then the commands. It first passes the same list of scenes to the settings window if that is
// open.
void Nimbrella::refreshRestScenesMenu()
{
    const QList<NimboRestScene> scenes = NimboRestScene::load(defaults);
    // The settings window follows without a tray menu too.
    if (settingsOpened) {
        syncModeSettings(scenes);
        syncWorkplaceSettings();
    }
    if (!m_statusMenu)
        return;
    QAction *owner = m_statusMenu->items().restScenesItem;
    QMenu *menu = owner ? owner->menu() : nullptr;
    if (!menu)
        return;
    const int builtIn = m_statusMenu->items().builtInModeMenuCount;
    // Removes from the end until only the built-in head is left, so `builtInModeMenuCount` has to
    // count every fixed entry there.
    while (menu->actions().size() > builtIn) {
        QAction *last = menu->actions().last();
        // `deleteLater` leaves the action in the menu until the event loop runs, so without this
        // removal the loop would not end. The delay also spares an action whose signal may still
        // be in progress.
        menu->removeAction(last);
        last->deleteLater();
    }
    menu->addSeparator();

    const QList<NimboDisplay> displays = orderedDisplays();
    const QHash<QUuid, QString> names = styleNames();
    auto nameOf = [this, &displays](const NimboDisplay &display) { return displayName(display, displays); };
    // Queued calls can run after this object is gone; the guarded pointer lets them do nothing
    // then.
    QPointer<Nimbrella> self(this);
    for (const NimboRestScene &scene : scenes) {
        // Qt reads a single "&" in an item's text as a mnemonic mark, so "R&D" is passed as "R&&D"
        // to show as written.
        QAction *item = menu->addAction(NimboRestScene::image(scene.icon(), false),
                                        QString(scene.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(scene.id);
        item->setCheckable(true);
        item->setChecked(isRestSceneActive(scene));
        // Only the ID is captured: the scene belongs to a list that ends with this method, and it
        // may be edited before the item is chosen.
        const QUuid id = scene.id;
        connect(item, &QAction::triggered, this, [self, id] {
            // The menu may still be closing: act once it has.
            QMetaObject::invokeMethod(self, [self, id] { if (self) self->selectRestScene(id); }, Qt::QueuedConnection);
        });
        const auto problem = restSceneProblem(scene);
        item->setEnabled(!problem && canSwitchCustomMode());
        applyModeKeyEquivalent(item, QStringLiteral("mode.") + NimboRestScene::uuidString(id));

        // The same details feed two texts: the tooltip lists every display, while the summary
        // keeps to the first three connected ones.
        const QList<ModeDisplayDetail> details = modeDisplayDetails(scene, displays, names, nameOf);
        QStringList detailLines;
        for (const ModeDisplayDetail &detail : details)
            detailLines << L("%@ · %@", detail.name, detail.style);
        const QStringList behaviour = modeBehaviorDetails(scene.policy());
        const QList<std::pair<QString, QString>> rows = modeSummaryRows(details);
        std::optional<QString> note;
        // A problem takes the whole note, since it explains why the item is disabled; the count of
        // further displays and the behaviour are left out of the note.
        if (problem) {
            note = problem->second;
        } else {
            QStringList extras;
            const auto connectedCount = std::count_if(details.begin(), details.end(), [](const ModeDisplayDetail &d) { return d.isConnected; });
            // With five connected displays the rows cover three and the note counts the other 2,
            // in the digits of the chosen language.
            if (connectedCount >= 4)
                extras << L("另有 %@ 台", QLocale(AppLanguage::current().rawValue()).toString(qlonglong(connectedCount - 3)));
            extras += behaviour;
            if (!extras.isEmpty())
                note = extras.join(QStringLiteral(" · "));
        }
        // A mode with no connected display, no problem and no special behaviour gets no summary
        // row.
        if (note || !rows.isEmpty())
            addModeSummary(rows, note, menu, item);
        QStringList tip = detailLines + behaviour;
        if (problem)
            tip << problem->second;
        item->setToolTip(tip.join(QLatin1Char('\n')));
    }
    // Without custom modes the separator added above already divides the built-in modes from the
    // commands.
    if (!scenes.isEmpty())
        menu->addSeparator();

    QAction *create = menu->addAction(NimboMenuSymbols::icon(QStringLiteral("plus.square")), L("创建模式…"));
    connect(create, &QAction::triggered, this, [self] {
        // The editor runs modally: not from inside the menu's own click.
        QMetaObject::invokeMethod(self, [self] { if (self) self->createRestScene(); }, Qt::QueuedConnection);
    });
    create->setEnabled(!displays.isEmpty() && canChangeDisplayStyle());
    QAction *manage = menu->addAction(NimboMenuSymbols::icon(QStringLiteral("rectangle.on.rectangle")), L("管理模式") + QStringLiteral("…"));
    connect(manage, &QAction::triggered, this, [self] { if (self) self->showModeSettings(); });
    manage->setEnabled(canOpenSettings());
    QAction *rules = menu->addAction(NimboMenuSymbols::icon(QStringLiteral("calendar.badge.clock")), L("设置模式切换规则…"));
    connect(rules, &QAction::triggered, this, [self] { if (self) self->showModeRules(); });
    // Stricter than managing modes: the rules can be opened only in the clear mode with no cover
    // up.
    rules->setEnabled(mode == NimboMode::clear && covers.isEmpty() && canOpenSettings());
}

// Finds the menu's top-left corner so that its right edge lines up with the icon's, or with the
// screen's corner when there is no icon frame.
QPointF Nimbrella::modeMenuAnchor(const QRectF &visible, const std::optional<QRectF> &iconFrame, double menuWidth)
{
    // Screen coordinates grow downwards here: "top" is the smaller y.
    const QRectF r = iconFrame.value_or(visible);
    // On a screen from 0 to 1920 with the icon ending at 1900, a menu 300 wide starts at 1600;
    // without an icon it starts at 1912 - 300 = 1612. The outer `max` favours the left margin when
    // the menu is too wide for both.
    const double x = std::max(visible.left() + 8, std::min(visible.right() - 8, r.right()) - menuWidth);
    const double top = iconFrame ? iconFrame->bottom() : visible.top();
    // With an icon ending at 28 and the usable area starting at 32, the menu opens at 36, clear of
    // the panel.
    const double y = std::max(visible.top(), top) + 4;
    return {x, y};
}

// Opens the mode submenu on its own as a picker, near the tray icon if that is on the screen with
// the pointer.
void Nimbrella::openModeMenu()
{
    QAction *owner = m_statusMenu ? m_statusMenu->items().operationModeItem.data() : nullptr;
    QMenu *menu = owner ? owner->menu() : nullptr;
    // `exec` below runs its own event loop, so this method can be called again while the picker is
    // open; the flag turns that call away. The other conditions keep the picker from opening over
    // the status menu, a lock, a restore in progress or a dialog.
    if (isModeMenuOpen || !menu || (m_statusMenu && m_statusMenu->menu()->isVisible()) || screenIsLocked
        || restoreAuthenticationPending() || restoreButtonTransition || QApplication::activeModalWidget())
        return;
    // Both refreshes come before the menu is measured and its checked item looked up, as they
    // change its entries, texts and check marks.
    refreshRestScenesMenu();
    refreshOperationModeMenu();
    isModeMenuOpen = true;
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        // The flag is already set here, so this early exit has to clear it, or the picker could
        // not open again.
        isModeMenuOpen = false;
        return;
    }
    std::optional<QRectF> icon;
    // A tray icon may report no valid position, or sit on another screen; the picker then uses the
    // corner of the pointer's screen.
    if (m_statusItem && m_statusItem->statusItem() && m_statusItem->statusItem()->isVisible())
        if (const QRect frame = m_statusItem->statusItem()->geometry(); frame.isValid() && frame.intersects(screen->geometry()))
            icon = QRectF(frame);
    const QPointF anchor = modeMenuAnchor(screen->availableGeometry(), icon, menu->sizeHint().width());
    // The picker is a pop-up mapped after the covers, so it shows above
    // them without lowering them as a window level would need.
    // Opened by a key: it starts on the mode in force.
    MenuKeyboardFocus::chooseItemWhenShown(menu, MenuKeyboardFocus::checkedItem(menu));
    // Returns only once the menu has closed, so the flag covers the whole time it is shown.
    menu->exec(anchor.toPoint());
    isModeMenuOpen = false;
}
