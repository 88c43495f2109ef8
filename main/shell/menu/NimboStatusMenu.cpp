/*
 * Builds the status menu once and afterwards only rewrites its texts, icons, visibility and
 * enabled states from a state snapshot passed to refresh(). The build ties each item to a command
 * handed in by the caller; an item whose command is empty is still made, but stays disabled and is
 * recorded in m_tracked. Later changes of the enabled state go through setEnabled(), which
 * combines the wanted state with that record, so a refresh cannot wake an item with nothing to
 * run. The cover toggle works differently: refreshToggle() picks its meaning as m_toggleAction,
 * and runToggle() carries out whatever was picked last. Submenus whose content is kept elsewhere
 * are brought up to date through the hooks that refresh() calls.
 */
#include "main/shell/menu/NimboStatusMenu.h"

#include "main/shell/Localization.h"
#include "main/shell/menu/AccessibleMenuItem.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/shell/menu/SubmenuPlacement.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QWidgetAction>

namespace {

using OperationMode = NimboStatusMenuState::OperationMode;

// Owners of the commands, for the list of items still waiting for theirs.
const QString kCovers = QStringLiteral("cover windows and overlays");
const QString kRests = QStringLiteral("rest sessions and custom modes");
const QString kCoverControls = QStringLiteral("cover controls and restore protection");
const QString kCards = QStringLiteral("agenda and cover cards");
const QString kModes = QStringLiteral("operation modes");
const QString kSystemSchedules = QStringLiteral("system schedules");
const QString kUpdates = QStringLiteral("updates");
const QString kShell = QStringLiteral("application shell");
const QString kStyles = QStringLiteral("style library panes");
const QString kBrightness = QStringLiteral("display brightness");
const QString kRestScenes = QStringLiteral("rest scenes and power");

// Menu titles treat "&" as a mnemonic marker; names from elsewhere keep theirs.
QString plainTitle(QString text)
{
    // Doubling the sign makes Qt draw one: "R&D" is stored as "R&&D" and shown as "R&D". Left
    // single, it would vanish and underline the D. The text is a by-value copy, so the caller's
    // name stays as it was.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Titles from the top of the menu to each item, joined by " > ".
void collectPaths(const QMenu *menu, const QString &prefix, QHash<const QAction *, QString> &paths)
{
    // A submenu's own item is entered before its children, and its path becomes their prefix.
    // Separators are entered too, with an empty last part, which does no harm because look-ups go
    // by action pointer.
    for (const QAction *action : menu->actions()) {
        const QString path = prefix.isEmpty() ? action->text() : prefix + QStringLiteral(" > ") + action->text();
        paths.insert(action, path);
        if (action->menu())
            collectPaths(action->menu(), path, paths);
    }
}

} // namespace

// The commands have to be stored before build() runs: it copies each one into its item's
// connection and notes then and there whether it is empty.
NimboStatusMenu::NimboStatusMenu(NimboStatusMenuCommands commands, NimboStatusMenuRefreshHooks hooks,
                                 const Options &options, QObject *parent)
    : QObject(parent)
    , m_commands(std::move(commands))
    , m_hooks(std::move(hooks))
{
    build(options);
}

// newMenu() gives menus made here m_menu as parent, and that is the test: such a brightness menu
// goes down with the tree, while one with another parent, or none, was lent to us and is only
// unhooked from the item.
NimboStatusMenu::~NimboStatusMenu()
{
    // The brightness menu belongs to its own component and outlives this menu.
    if (m_items.displayBrightnessItem && m_items.displayBrightnessItem->menu()
        && m_items.displayBrightnessItem->menu()->parent() != m_menu.get())
        m_items.displayBrightnessItem->setMenu(nullptr);
}

// A QIcon does not tell which symbol it was made from, so the name is kept on the action under
// this property. Code that changes an item's icon has to write both, as refreshToggle() does.
const char *const NimboStatusMenu::kSymbolProperty = "nimboSymbol";

// Ownership stays here; the pointer is valid only as long as this object lives.
QMenu *NimboStatusMenu::menu() const
{
    return m_menu.get();
}

QMenu *NimboStatusMenu::modeMenu() const
{
    return m_modeMenu;
}

// ---- Construction -------------------------------------------------------------

QMenu *NimboStatusMenu::newMenu(const QString &title, QWidget *parent)
{
    // QAction::setMenu() does not take ownership, so the parent is what frees a submenu. The
    // fallback needs m_menu to exist already, which is why build() creates it before anything
    // else.
    auto *menu = new QMenu(title, parent ? parent : m_menu.get());
    // QMenu hides the tool tips of its items unless told otherwise; without this the explanations
    // on the mode items would not appear.
    menu->setToolTipsVisible(true);
    return menu;
}

QAction *NimboStatusMenu::addItem(QMenu *menu, const QString &title, const QString &symbol)
{
    // The menu is the action's parent, so deleting a menu deletes its items as well.
    // refreshToggle() relies on this when it discards the old list of work displays.
    auto *action = new QAction(title, menu);
    if (!symbol.isEmpty()) {
        action->setIcon(NimboMenuSymbols::icon(symbol));
        action->setProperty(kSymbolProperty, symbol);
    }
    menu->addAction(action);
    return action;
}

// Whether the item counts as bound is settled here, once. The connection holds its own copy of the
// command, so the click does not look at m_commands again.
QAction *NimboStatusMenu::addCommand(QMenu *menu, const QString &title, const QString &symbol,
                                     const std::function<void()> &command, const QString &owner)
{
    QAction *action = addItem(menu, title, symbol);
    const bool bound = bool(command);
    m_tracked.append({action, owner, bound});
    action->setEnabled(bound);
    if (bound)
        connect(action, &QAction::triggered, this, [command] { command(); });
    return action;
}

// The value is read from the action at the moment of the click, not captured at build time:
// changing the item's data later changes what the command receives. Capturing the raw pointer is
// sound because the action is the sender, and its connection ends with it.
QAction *NimboStatusMenu::addValueCommand(QMenu *menu, const QString &title, const QString &symbol, const QVariant &value,
                                          const std::function<void(const QVariant &)> &command, const QString &owner)
{
    QAction *action = addItem(menu, title, symbol);
    action->setData(value);
    const bool bound = bool(command);
    m_tracked.append({action, owner, bound});
    action->setEnabled(bound);
    if (bound)
        connect(action, &QAction::triggered, this, [command, action] { command(action->data()); });
    return action;
}

// For rows that only show text. They are not entered in m_tracked, so unboundItems() does not list
// them, and isBound() answers true for them: setEnabled() would turn such a row on if asked to.
QAction *NimboStatusMenu::addDisabled(QMenu *menu, const QString &title, bool hidden)
{
    QAction *action = addItem(menu, title);
    action->setEnabled(false);
    action->setVisible(!hidden);
    return action;
}

namespace {
// Wraps a command that takes a raw value string.
std::function<void(const QVariant &)> byString(const std::function<void(const QString &)> &command)
{
    // An empty command has to stay empty. Wrapped in the lambda it would test as set, the item
    // would be enabled, and a click would throw std::bad_function_call.
    if (!command)
        return {};
    return [command](const QVariant &value) { command(value.toString()); };
}
} // namespace

// The order of the calls is the order of the entries on screen, apart from buildAppearanceMenu(),
// which adds nothing to the top level: it fills a submenu and hangs it on appearanceItem, so
// buildRestSettings() must have made that item first.
void NimboStatusMenu::build(const Options &options)
{
    // 2. The status menu.
    m_menu = std::make_unique<QMenu>();
    m_menu->setToolTipsVisible(true);
    SubmenuPlacement::install();
    // aboutToShow comes before the menu is drawn, so whatever the command changes in the items is
    // already right in this opening.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (m_commands.menuWillOpen)
            m_commands.menuWillOpen();
    });

    // 3. Entries 1 to 8.
    QMenu *top = m_menu.get();
    // Made without addCommand() because its command changes with the state. It stays untitled and
    // disabled until the first refresh. The flag tracked for it serves only unboundItems();
    // isBound() judges the toggle by m_toggleAction instead.
    m_items.toggleItem = addItem(top, QString());
    m_tracked.append({m_items.toggleItem, kCovers, bool(m_commands.toggleCover)});
    m_items.toggleItem->setEnabled(false);
    connect(m_items.toggleItem, &QAction::triggered, this, &NimboStatusMenu::runToggle);

    m_items.meetingStatusItem = addDisabled(top, L("会议模式 · 计划与提醒已暂停"), true);
    m_items.restAvailabilityItem = addDisabled(top, QString(), true);
    m_items.restoreAllItem = addCommand(top, L("恢复全部显示"), QStringLiteral("arrow.uturn.backward"), m_commands.restore, kCovers);

    m_items.shortRestItem = addItem(top, L("小憩"), QStringLiteral("cup.and.saucer"));
    // Left empty by the build, as are the submenus for single displays and for the rest scope.
    m_items.shortRestItem->setMenu(newMenu(L("小憩")));

    m_items.displayMenuItem = addItem(top, L("单屏休息"), QStringLiteral("display"));
    m_items.displayMenuItem->setMenu(newMenu(L("单屏休息")));

    buildRestSettings(top);
    top->addSeparator();

    // 4. Entries 9 to 21; the appearance submenu is built after the power submenu.
    buildModeMenu(top);
    top->addSeparator();
    buildBrightnessEntry(top, options);
    top->addSeparator();
    buildPowerMenu(top, options);
    buildAppearanceMenu();
    top->addSeparator();
    buildReminderMenu(top);
    buildRestScheduleMenu(top);
    buildSystemScheduleMenu(top);
    top->addSeparator();

    // The preview channel gets no update entry at all, so updateMenuItem stays unset there. The
    // App Store channel differs only in the title; both run the same command.
    if (options.updateChannel != UpdateChannel::preview) {
        const QString title = options.updateChannel == UpdateChannel::appStore ? L("打开 App Store") : L("检查更新…");
        m_items.updateMenuItem = addCommand(top, title, QStringLiteral("arrow.down.circle"), m_commands.checkForUpdates, kUpdates);
    }
    m_items.settingsItem = addCommand(top, L("设置…"), QStringLiteral("gearshape"), m_commands.showSettings, kShell);
    m_items.settingsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_items.statusQuitItem = addCommand(top, L("退出 Nimbrella"), QStringLiteral("power"), m_commands.quitNimbrella, kShell);
    // Has to follow the creation of the quit item: without one the call does nothing and the
    // shortcut would be missing.
    setQuitKeyEquivalentEnabled(true);
}

void NimboStatusMenu::buildRestSettings(QMenu *parent)
{
    // The appearance entry gets its place among the rest settings now, though its submenu is
    // attached only later; this keeps the order on screen independent of the order of
    // construction.
    m_items.restSettingsItem = addItem(parent, L("休息设置"), QStringLiteral("slider.horizontal.3"));
    QMenu *settings = newMenu(L("休息设置"));
    m_items.restSettingsItem->setMenu(settings);

    // 7a: its submenu is attached once built (after the power submenu).
    m_items.appearanceItem = addItem(settings, L("岚帷样式"), QStringLiteral("paintbrush"));
    m_items.restOutcomeItem = addItem(settings, L("休息范围"), QStringLiteral("scope"));
    m_items.restOutcomeItem->setMenu(newMenu(L("休息范围")));
    settings->addSeparator();
    m_items.restHistoryItem = addCommand(settings, L("休息与唤醒记录"), QStringLiteral("clock.arrow.circlepath"),
                                         m_commands.showRestHistory, kShell);
}

void NimboStatusMenu::buildAppearanceMenu()
{
    QMenu *menu = newMenu(L("岚帷样式"));
    m_items.appearanceStyleMenu = menu;

    // 1. One item per background kind.
    const QMap<NimboStyle, QString> titles{
        {NimboStyle::tidalGlow, L("潮汐柔光")}, {NimboStyle::frosted, L("透明磨砂")}, {NimboStyle::ribbed, L("竖纹玻璃")},
        {NimboStyle::solid, L("纯色遮罩")},     {NimboStyle::media, L("自选媒体")}};
    // The enum sets the order and the map above only supplies titles. A style added to the enum
    // but not to the map would get a blank row, since value() returns an empty string for a
    // missing key.
    for (NimboStyle style : NimboEnum::allCases<NimboStyle>()) {
        QAction *item = addValueCommand(menu, titles.value(style), QString(), NimboEnum::rawValue(style),
                                        byString(m_commands.selectStyle), kCoverControls);
        // Qt flips the check mark of a checkable item on a click before triggered() is emitted,
        // whatever the command then does. The mark therefore has to be set again from the real
        // state if the command declines the change.
        item->setCheckable(true);
        m_items.styleMenuItems.insert(style, item);
    }
    // 2.
    menu->addSeparator();
    // 3, 4.
    m_items.textVisibilityMenuItem = addCommand(menu, L("显示自定义文字"), QString(), m_commands.toggleNimboText, kCoverControls);
    m_items.textVisibilityMenuItem->setCheckable(true);
    m_items.clockVisibilityMenuItem = addCommand(menu, L("显示时钟"), QString(), m_commands.toggleNimboClock, kCoverControls);
    m_items.clockVisibilityMenuItem->setCheckable(true);
    // 5. One switch per overlay card.
    const QList<std::pair<QString, QString>> cards{
        {QStringLiteral("calendar_events"), L("显示日程")},
        {QStringLiteral("reminder_items"), L("显示提醒事项")},
        {QStringLiteral("player"), L("显示播放器")},
        {QStringLiteral("battery"), L("显示电池状态")},
        {QStringLiteral("app_reminders"), L("显示岚帷提醒")}};
    for (const auto &[key, title] : cards) {
        // The key does double duty: it is the value the command receives and the key under which
        // the item is found in cardVisibilityMenuItems.
        QAction *item = addValueCommand(menu, title, QString(), key, byString(m_commands.toggleCardVisibility), kCards);
        item->setCheckable(true);
        m_items.cardVisibilityMenuItems.insert(key, item);
    }
    // 6. Everything so far is the legacy part of the menu.
    for (QAction *action : menu->actions())
        m_items.legacyStyleMenuItems.append(action);
    // 7, 8.
    m_items.displayStyleAssignmentsItem =
        addCommand(menu, L("显示器设置…"), QString(), m_commands.showDisplayStyleAssignments, kStyles);
    // Both library entries must be in the menu before the separator goes in, because the length of
    // the legacy list is used as the index of the first of them. With five styles the list holds 5
    // items, 1 separator, 2 switches and 5 cards, 13 in all, and index 13 is the display settings
    // entry.
    m_items.displayStyleLibraryItem = addCommand(menu, L("打开样式库…"), QString(), m_commands.showDisplayStyleLibrary, kStyles);
    // 9. Between the legacy items and the library entries.
    menu->insertSeparator(menu->actions().at(m_items.legacyStyleMenuItems.size()));
    // 10.
    m_items.appearanceItem->setMenu(menu);
}

void NimboStatusMenu::buildModeMenu(QMenu *parent)
{
    QMenu *menu = newMenu(L("切换模式"));
    m_modeMenu = menu;
    m_items.restScenesItem = addItem(parent, menu->title(), QStringLiteral("square.stack"));
    m_items.restScenesItem->setMenu(menu);
    // Two names for one action: a change made through either shows in both.
    m_items.operationModeItem = m_items.restScenesItem;

    struct Row
    {
        // automationName becomes the item's data and so is the string selectOperationMode
        // receives; title and note are only for display and may be translated freely.
        OperationMode mode;
        QString title, automationName, symbol, toolTip, note;
    };
    const QList<Row> rows{
        {OperationMode::daily, L("日常模式"), QStringLiteral("daily"), QStringLiteral("sun.max"), QString(),
         L("日常模式 · 遵循提醒设置、定时休息、模式切换规则")},
        {OperationMode::meeting, L("会议模式"), QStringLiteral("meeting"), QStringLiteral("rectangle.on.rectangle"),
         L("会议中暂停提醒、定时休息、系统计划和模式切换规则。退出后会补发待处理的单次浮窗和遮罩提醒。"),
         L("会议模式 · 暂停所有提醒、定时休息、模式切换规则")},
        {OperationMode::blackScreen, L("黑屏模式"), QStringLiteral("black_screen"), QStringLiteral("rectangle.fill"),
         L("所有屏幕显示纯黑。系统计划照常执行，Nimbrella 不显示提前提醒或执行通知。请手动恢复显示。"),
         L("全屏纯黑 · 暂停所有提醒、定时休息、模式切换规则")}};
    for (const Row &row : rows) {
        // 1. The mode item.
        QAction *item = addValueCommand(menu, row.title, row.symbol, row.automationName,
                                        byString(m_commands.selectOperationMode), kModes);
        item->setCheckable(true);
        if (!row.toolTip.isEmpty())
            item->setToolTip(row.toolTip);
        m_items.modeMenuItems.insert(row.mode, item);
        // The note is visible in a separate, disabled row below, so it is also attached to the
        // mode item itself as its description.
        AccessibleMenuItem::setDescription(item, row.note);
        // 2. The summary row: no display rows, only the note.
        auto *summary = new QWidgetAction(menu);
        // The label is made without a parent because setDefaultWidget() hands it to the widget
        // action, which deletes it.
        auto *label = new QLabel(row.note);
        // By default a QLabel guesses whether its text is rich text; this makes it show the note
        // exactly as written.
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(28, 0, 12, 4);
        label->setEnabled(false);
        summary->setDefaultWidget(label);
        summary->setEnabled(false);
        menu->addAction(summary);
    }
    // Each mode adds its item and its summary row, so the three modes give 6. Actions from this
    // index on were not put there by the build.
    m_items.builtInModeMenuCount = int(menu->actions().size());
}

void NimboStatusMenu::buildBrightnessEntry(QMenu *parent, const Options &options)
{
    QMenu *brightness = options.brightnessMenu;
    const QString title = options.brightnessTitle.isEmpty() ? L("显示器调节") : options.brightnessTitle;
    if (brightness) {
        // 1. A menu has one parent item: detach it from an earlier status menu.
        QAction *previous = brightness->menuAction();
        // A QMenu comes with a menuAction() of its own, whose parent is the menu itself; that one
        // must be left alone. A different parent means the action is an item of some other menu
        // that still holds this one, and only then is the link cut.
        if (previous && previous->menu() == brightness && previous->parent() != brightness)
            previous->setMenu(nullptr);
        // 2.
        brightness->setTitle(title);
    } else {
        brightness = newMenu(title);
    }
    // 3.
    m_items.displayBrightnessItem = addItem(parent, brightness->title(), QStringLiteral("sun.max"));
    m_items.displayBrightnessItem->setMenu(brightness);
    // Stays disabled until refresh() learns from canAccessDisplayBrightness that it may be used.
    m_items.displayBrightnessItem->setEnabled(false);
    // With no brightness menu supplied, the submenu is empty. Tracking the item as unbound keeps
    // setEnabled() from ever enabling it, even when the state reports access. A supplied menu is
    // not tracked, so isBound() answers true and access alone decides.
    if (!options.brightnessMenu)
        m_tracked.append({m_items.displayBrightnessItem, kBrightness, false});
}

void NimboStatusMenu::buildPowerMenu(QMenu *parent, const Options &options)
{
    QMenu *menu = newMenu(L("保持唤醒"));
    if (options.keepAwakeRow) {
        // The menu is the program's own: its item can be a view. The item's
        // text stays what screen readers and tests read.
        auto *row = new QWidgetAction(parent);
        row->setText(L("保持唤醒"));
        row->setIcon(NimboMenuSymbols::icon(QStringLiteral("bolt")));
        row->setProperty(kSymbolProperty, QStringLiteral("bolt"));
        // The factory is called once per build, and the widget action takes ownership of the
        // widget it returns. Such a row must not be shared with another menu.
        row->setDefaultWidget(options.keepAwakeRow());
        parent->addAction(row);
        m_items.keepAwakeMenuItem = row;
    } else {
        m_items.keepAwakeMenuItem = addItem(parent, L("保持唤醒"), QStringLiteral("bolt"));
    }
    // Shared by both branches: a row drawn by a widget opens the same submenu as a plain item.
    m_items.keepAwakeMenuItem->setMenu(menu);

    // A scope section: a header, its summary line and the three power modes.
    auto section = [this, menu](const QString &title, const std::function<void(const QString &)> &command,
                                QList<QPointer<QAction>> &modes) {
        addDisabled(menu, title);
        QAction *summary = addDisabled(menu);
        const QList<std::pair<QString, QString>> choices{{L("跟随系统"), QStringLiteral("system")},
                                                         {L("仅保持 Mac 唤醒"), QStringLiteral("keepMacAwake")},
                                                         {L("保持 Mac 和显示器唤醒"), QStringLiteral("keepDisplayAwake")}};
        // Both sections send the same three raw values and differ only in the command that
        // receives them. The list filled here keeps this order: index 0 is "system", 1 is
        // "keepMacAwake" and 2 is "keepDisplayAwake".
        for (const auto &[choiceTitle, raw] : choices) {
            QAction *item = addValueCommand(menu, choiceTitle, QString(), raw, byString(command), kRests);
            item->setCheckable(true);
            modes.append(item);
        }
        // The summary starts blank; it is returned so that the caller can keep it and fill in its
        // text later.
        return summary;
    };
    // 1-4.
    m_items.keepAwakeSummary = section(L("持续保持唤醒"), m_commands.selectKeepAwakeMode, m_items.keepAwakeMenuModes);
    menu->addSeparator();
    m_items.restPowerSummary = section(L("仅休息期间"), m_commands.selectRestPowerMode, m_items.restPowerMenuModes);
    menu->addSeparator();
    // 5, 6.
    m_items.powerMenuRestriction = addDisabled(menu);
    m_items.restPowerSettingsItem = addCommand(menu, L("电源设置…"), QString(), m_commands.showRestPowerSettings, kShell);
}

void NimboStatusMenu::buildReminderMenu(QMenu *parent)
{
    QMenu *menu = newMenu(L("定时提醒"));
    m_items.healthReminderMenuItem = addItem(parent, L("定时提醒"), QStringLiteral("bell"));
    m_items.healthReminderMenuItem->setMenu(menu);

    m_items.healthReminderSummary = addDisabled(menu);
    m_items.healthReminderNotificationNotice = addDisabled(menu, QString(), true);
    m_items.deferredReminderMenuItem = addDisabled(menu, QString(), true);
    // The title is blank at build time, as is that of the master switch further down. Both are
    // still bound here, so setting their text later is enough to make them usable.
    m_items.healthReminderPause = addCommand(menu, QString(), QString(), m_commands.toggleHealthReminderPause, kCards);
    m_items.healthReminderPauseNotice = addDisabled(menu, L("暂停时也会清除已排队的提醒"), true);
    menu->addSeparator();
    m_items.healthReminderMaster = addCommand(menu, QString(), QString(), m_commands.toggleHealthRemindersEnabled, kCards);
    menu->addSeparator();
    // The submenu ends with its three fixed commands.
    m_items.healthReminderFromSelection =
        addCommand(menu, L("用选中的文字创建提醒"), QString(), m_commands.createReminderFromSelection, kCards);
    m_items.healthReminderAdd = addCommand(menu, L("创建提醒…"), QString(), m_commands.addReminderFromMenu, kCards);
    m_items.healthReminderListItem = addCommand(menu, L("查看提醒…"), QString(), m_commands.showReminderList, kCards);
    m_items.healthReminderSettings = addCommand(menu, L("提醒设置…"), QString(), m_commands.showHealthReminderSettings, kCards);
}

void NimboStatusMenu::buildRestScheduleMenu(QMenu *parent)
{
    QMenu *menu = newMenu(L("定时休息"));
    m_items.restScheduleMenuItem = addItem(parent, L("定时休息"), QStringLiteral("timer"));
    m_items.restScheduleMenuItem->setMenu(menu);

    m_items.restScheduleSummary = addDisabled(menu);
    // Takes the QVariant as it is, without byString(). No value is set yet, so the command
    // receives an invalid QVariant until something gives the item its data.
    m_items.skipNextRestScheduleItem = addValueCommand(menu, L("跳过这次休息"), QString(), QVariant(),
                                                       m_commands.skipNextRestScheduleFromMenu, kRests);
    m_items.restScheduleSkipItem = addDisabled(menu);
    m_items.restScheduleToggle = addCommand(menu, L("启用定时休息"), QString(), m_commands.toggleRestSchedules, kRests);
    menu->addSeparator();
    m_items.restScheduleAddItem = addCommand(menu, L("创建定时休息…"), QString(), m_commands.addRestScheduleFromMenu, kShell);
    m_items.restScheduleSettingsItem =
        addCommand(menu, L("定时休息设置…"), QString(), m_commands.showRestScheduleSettings, kShell);
    m_items.restScheduleHistoryItem = addCommand(menu, L("执行记录"), QString(), m_commands.showRestScheduleHistory, kShell);
}

void NimboStatusMenu::buildSystemScheduleMenu(QMenu *parent)
{
    QMenu *menu = newMenu(L("系统计划"));
    m_items.systemScheduleMenuItem = addItem(parent, L("系统计划"), QStringLiteral("list.bullet.rectangle"));
    m_items.systemScheduleMenuItem->setMenu(menu);

    m_items.systemScheduleSummary = addDisabled(menu);
    m_items.systemScheduleResumePreview = addDisabled(menu, QString(), true);
    // Built like the skip item of the rest schedules: blank title, no data, and the raw QVariant
    // passed on to the command.
    m_items.systemScheduleToggle =
        addValueCommand(menu, QString(), QString(), QVariant(), m_commands.toggleSystemSchedules, kSystemSchedules);
    m_items.systemScheduleStartEmptyItem =
        addCommand(menu, L("清空并重新开始（已暂停）"), QString(), m_commands.startSystemSchedulesEmpty, kSystemSchedules);
    // addCommand() has no way to ask for a hidden item, so it is hidden afterwards. Its enabled
    // state still follows the binding.
    m_items.systemScheduleStartEmptyItem->setVisible(false);
    menu->addSeparator();
    // This entry and the two after it start enabled when bound. refresh() does not set them
    // itself, unlike their counterparts in the rest schedule menu; it only calls the
    // refreshSystemScheduleMenu hook.
    m_items.systemScheduleCreateItem =
        addCommand(menu, L("创建系统计划…"), QString(), m_commands.addSystemScheduleFromMenu, kShell);
    m_items.systemScheduleSettingsItem =
        addCommand(menu, L("系统计划设置…"), QString(), m_commands.showSystemScheduleSettings, kShell);
    m_items.systemScheduleHistoryItem = addCommand(menu, L("执行记录"), QString(), m_commands.showSystemScheduleHistory, kShell);
}

void NimboStatusMenu::setQuitKeyEquivalentEnabled(bool enabled)
{
    // An empty key sequence removes the shortcut while the item itself stays clickable.
    if (m_items.statusQuitItem)
        m_items.statusQuitItem->setShortcut(enabled ? QKeySequence(Qt::CTRL | Qt::Key_Q) : QKeySequence());
}

// ---- Availability of commands -------------------------------------------------

bool NimboStatusMenu::isBound(const QAction *action) const
{
    // The toggle is judged by the command it would run right now. With ToggleAction::none it runs
    // nothing and only opens the list of displays, whose items have bindings of their own, so it
    // counts as bound.
    if (action == m_items.toggleItem) {
        switch (m_toggleAction) {
        case ToggleAction::none: return true;
        case ToggleAction::toggleCover: return bool(m_commands.toggleCover);
        case ToggleAction::exitCustomMode: return bool(m_commands.exitCustomMode);
        case ToggleAction::exitMeetingMode: return bool(m_commands.exitMeetingMode);
        case ToggleAction::restore: return bool(m_commands.restore);
        }
    }
    for (const Tracked &tracked : m_tracked)
        if (tracked.action == action)
            return tracked.bound;
    // An action that was never tracked has no command to wait for and may be enabled freely; this
    // covers submenu entries and text rows.
    return true;
}

void NimboStatusMenu::setEnabled(QAction *action, bool enabled)
{
    // Enabled means both wanted and bound. Calling QAction::setEnabled() directly would skip the
    // second half and offer an item that does nothing. Null is accepted, so callers need not test
    // for optional items.
    if (action)
        action->setEnabled(enabled && isBound(action));
}

QList<NimboStatusMenu::UnboundItem> NimboStatusMenu::unboundItems() const
{
    QHash<const QAction *, QString> paths;
    collectPaths(m_menu.get(), QString(), paths);
    QList<UnboundItem> list;
    for (const Tracked &tracked : m_tracked) {
        // An entry whose action has been deleted reads as null and is skipped along with the bound
        // ones.
        if (!tracked.action || tracked.bound)
            continue;
        // The toggle's command changes with the state; it is listed by its first one.
        const QString path = tracked.action == m_items.toggleItem ? QStringLiteral("(cover toggle)")
                                                                   : paths.value(tracked.action, tracked.action->text());
        list.append({path, tracked.owner});
    }
    return list;
}

// ---- Refresh --------------------------------------------------------------------

QString NimboStatusMenu::statusText(const NimboStatusMenuState &s)
{
    // The order of the tests is the order of importance; the first match wins. Displays that have
    // gone missing come before everything else: with 3 session targets and 2 online the text
    // reports 1 display to reconnect, even in black screen mode.
    const QLocale locale;
    if (s.onlineCount < s.sessionTargetCount)
        return L("待重连 · %@ 台", locale.toString(s.sessionTargetCount - s.onlineCount));
    if (s.operationMode == OperationMode::blackScreen)
        return L("黑屏模式已开启");
    if (s.operationMode == OperationMode::meeting)
        return L("会议模式已开启");
    if (s.previewShows)
        return L("预览中");
    // Counts covered displays against all connected ones, not against the targets: 1 covered of 3
    // connected gives "1 / 3", even if only one was meant to be covered.
    if (s.coveredCount > 0)
        return L("已遮住 %@ / %@ 块屏幕", QString::number(s.coveredCount), QString::number(s.connectedCount));
    if (s.targetCount > 0 && s.scopeShortcut)
        return Lcount("未遮罩 · %@ 块屏幕 · %@", s.targetCount, {QString::number(s.targetCount), *s.scopeShortcut});
    if (s.targetCount > 0)
        return Lcount("未遮罩 · %@ 块屏幕", s.targetCount, {QString::number(s.targetCount)});
    // Reached only when nothing is covered and no target is left. Keeping a work display can cause
    // that when several displays are connected, so the text asks for a choice: a new one if a work
    // display was stored before, a first one otherwise.
    if (s.keepWorkDisplay && s.connectedCount > 1)
        return s.workDisplayStored ? L("请重新选择工作显示器") : L("选择工作显示器");
    return L("没有选中的在线显示器");
}

// The order of the steps matters. refreshToggle() settles whether the toggle is usable and whether
// the line below it shows; the explanation and step 12 read that result and may override the line.
// The keep-awake hook comes last, when m_statusMenuActivity already holds the new text.
QString NimboStatusMenu::refresh(const NimboStatusMenuState &s)
{
    // The brightness entry follows access to display brightness.
    setEnabled(m_items.displayBrightnessItem, s.canAccessDisplayBrightness);

    // 1. Status text.
    const QString status = statusText(s);
    // 2. Choosing a work display.
    const bool choosingWorkDisplay = !s.customModeName && s.canChooseWorkDisplayToRest;
    // 3. Meeting status line.
    if (m_hooks.refreshMeetingStatusMenu)
        m_hooks.refreshMeetingStatusMenu();
    // 5. Restore available.
    const bool restoreAvailable = !s.restoreAuthenticationPending && !s.restoreTransitionInProgress;
    // 6. Leaving state.
    const bool leaving = s.operationMode != OperationMode::daily || s.customModeName || s.previewShows || s.scopeIsCovered
        || (s.restSession && s.onlineCount == 0);
    // 4, 6, 7, 8. The cover toggle and the status line under it.
    refreshToggle(s, choosingWorkDisplay, leaving, restoreAvailable);
    // Only an unusable toggle needs a reason under it. If a restore is not possible right now,
    // that is the reason. Otherwise, with targets present, the screen is locked or asleep: 2
    // targets with screenIsLocked set gives "Mac 已锁定". With no targets the general status text
    // already explains it.
    if (m_items.toggleItem && m_items.restAvailabilityItem && !m_items.toggleItem->isEnabled()) {
        QString why;
        // With nothing covered the prompt confirms a setting (turning
        // restore verification on): nothing is being restored.
        if (!restoreAvailable)
            why = s.restSession || s.coveredCount > 0 || s.previewShows ? L("正在恢复显示") : L("正在验证身份");
        else if (s.targetCount > 0)
            why = s.screenIsLocked ? L("Mac 已锁定") : L("显示器未唤醒");
        else
            why = status;
        m_items.restAvailabilityItem->setText(why);
    }
    // 9. Submenu refreshers.
    for (const auto *hook : {&m_hooks.refreshDisplayMenu, &m_hooks.refreshHealthReminderMenu, &m_hooks.refreshRestScheduleMenu,
                             &m_hooks.refreshSystemScheduleMenu})
        if (*hook)
            (*hook)();
    // 10. System notices.
    if (!s.canShowSystemActionNotices && m_hooks.hideSystemNotices)
        m_hooks.hideSystemNotices();
    // 11. "恢复全部显示".
    if (m_items.restoreAllItem) {
        // Offered when the toggle alone does not describe the whole rest. If the scope is covered
        // and has 1 target but 2 displays are covered, the toggle speaks only of the current
        // scope, so this item appears. With scope, session and covered counts all matching it
        // would repeat the toggle and is hidden. With no display online it is hidden too, as the
        // toggle then takes over that role.
        const bool shown = s.operationMode != OperationMode::blackScreen && !s.previewShows && s.restSession && s.onlineCount > 0
            && (!s.scopeIsCovered || s.onlineCount != s.sessionTargetCount || s.coveredCount != s.targetCount);
        m_items.restoreAllItem->setVisible(shown);
        setEnabled(m_items.restoreAllItem, restoreAvailable);
    }
    // 12. A rest waiting for displays to come back says so even when the toggle is usable.
    if (s.onlineCount < s.sessionTargetCount && m_items.toggleItem && m_items.toggleItem->isEnabled()
        && m_items.restAvailabilityItem) {
        // refreshToggle() has just hidden this line because the toggle is usable; it is brought
        // back to tell about the missing displays. This must therefore come after that call.
        m_items.restAvailabilityItem->setText(status);
        m_items.restAvailabilityItem->setVisible(true);
    }
    // 13.
    m_statusMenuActivity = status;
    // 14. Settings.
    if (m_items.settingsItem) {
        setEnabled(m_items.settingsItem, s.canOpenSettings);
        // The tool tip gives the reason while the item is disabled and is cleared again
        // afterwards, so that an old reason does not linger.
        m_items.settingsItem->setToolTip(s.canOpenSettings ? QString() : L("请先结束休息或预览"));
    }
    // 15. Set-up guide of the settings window.
    if (s.settingsOpened && m_hooks.syncSetupGuideAvailability)
        m_hooks.syncSetupGuideAvailability(s.canEditSystemSchedules);
    // 16. Settings openers.
    setEnabled(m_items.restScheduleSettingsItem, s.canEditSystemSchedules);
    // History and creation depend on the same permission as the schedule settings, although only
    // the last is named a settings entry.
    setEnabled(m_items.restScheduleHistoryItem, s.canEditSystemSchedules);
    setEnabled(m_items.restScheduleAddItem, s.canEditSystemSchedules);
    setEnabled(m_items.restPowerSettingsItem, s.canOpenSettings);
    setEnabled(m_items.healthReminderSettings, s.canOpenSettings);
    // The history has one condition more than the other openers: it also stays closed while a
    // protected rest exists.
    setEnabled(m_items.restHistoryItem, s.canOpenSettings && !s.hasProtectedRest);
    // 17. Keep-awake items and the status item's appearance.
    if (m_hooks.refreshKeepAwakeMenu)
        m_hooks.refreshKeepAwakeMenu();
    // The same text that was stored in m_statusMenuActivity, so a caller need not ask for it
    // again.
    return status;
}

void NimboStatusMenu::refreshToggle(const NimboStatusMenuState &s, bool choosingWorkDisplay, bool leaving, bool restoreAvailable)
{
    QAction *toggle = m_items.toggleItem;
    if (!toggle)
        return;
    const QLocale locale;

    // a. Submenu: the displays to keep as work display, rebuilt on every call.
    // The old one may be the menu whose item asked for this refresh, still
    // inside its own click: it goes once control is back in the event loop.
    if (QMenu *old = m_workDisplayMenu) {
        // Unhooked before the menu is given up, so the toggle does not point to a menu that is
        // about to go.
        toggle->setMenu(nullptr);
        const QList<QAction *> oldItems = old->actions();
        // The old items still exist at this point, since deletion is only scheduled, so they have
        // to be matched by pointer; testing for null alone would miss them. Without this step
        // m_tracked would grow by one entry per display on each rebuild, and unboundItems() could
        // list stale ones.
        m_tracked.removeIf([&oldItems](const Tracked &t) { return t.action.isNull() || oldItems.contains(t.action.data()); });
        old->deleteLater();
        m_workDisplayMenu = nullptr;
    }
    if (choosingWorkDisplay) {
        // No title is needed: the toggle's own text labels the submenu.
        QMenu *displays = newMenu(QString());
        for (const NimboStatusMenuState::Display &display : s.orderedDisplays)
            addValueCommand(displays, plainTitle(display.name), QString(), display.identifier,
                            byString(m_commands.chooseWorkDisplayAndRest), kRests);
        m_workDisplayMenu = displays;
        toggle->setMenu(displays);
    }

    // b. Action.
    if (s.customModeName)
        m_toggleAction = ToggleAction::exitCustomMode;
    else if (s.operationMode == OperationMode::meeting)
        m_toggleAction = ToggleAction::exitMeetingMode;
    else if (choosingWorkDisplay)
        m_toggleAction = ToggleAction::none;
    else
        m_toggleAction = ToggleAction::toggleCover;

    // c. Title.
    QString title;
    // The title has its own order of precedence, separate from the choice of action above. Leaving
    // black screen mode has no action of its own: only the wording changes here, and with no
    // custom mode and no work display to choose the click runs toggleCover.
    if (s.operationMode == OperationMode::blackScreen) {
        title = L("退出黑屏模式");
    } else if (s.operationMode == OperationMode::meeting) {
        title = L("退出会议模式");
    } else if (s.previewShows) {
        title = L("关闭预览");
        // Overrides the action picked above: while a preview shows, the click closes it through
        // toggleCover, even if a custom mode would otherwise have claimed the toggle.
        m_toggleAction = ToggleAction::toggleCover;
    } else if (s.customModeName) {
        title = L("退出「%@」", plainTitle(*s.customModeName));
    } else if (!s.restSession || s.onlineCount > 0) {
        // The ordinary case: no rest is running, or one is and at least one display is online. A
        // covered scope wins over the offer to start; one target has its own wording, 3 targets
        // put "3" into the title, and none leaves the count out.
        if (s.scopeIsCovered)
            title = L("恢复当前范围");
        else if (choosingWorkDisplay)
            title = L("选择工作屏后休息…");
        else if (s.targetCount == 1)
            title = L("开始休息 · 1 台显示器");
        else if (s.targetCount > 1)
            title = Lcount("开始休息 · %@ 台显示器", s.targetCount, {locale.toString(s.targetCount)});
        else
            title = L("开始休息");
    } else {
        title = L("恢复全部显示");
        // A rest is running but no display is online, so there is no scope to act on and the
        // toggle turns into the command that ends the whole rest.
        m_toggleAction = ToggleAction::restore;
    }
    toggle->setText(title);

    // 6. Icon.
    const QString symbol = leaving ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("moon");
    toggle->setIcon(NimboMenuSymbols::icon(symbol));
    toggle->setProperty(kSymbolProperty, symbol);

    // 7. Enabled state; the status line shows only while the toggle cannot be used.
    bool enabled;
    // Leaving is possible unless a restore is already under way or waiting for authentication.
    // Choosing a work display without leaving anything is always possible. Only starting a rest
    // asks for a target and for displays that can be covered now.
    if (leaving || choosingWorkDisplay)
        enabled = !(leaving && !restoreAvailable);
    else
        enabled = s.targetCount > 0 && s.canStartCoveringDisplays;
    // Must come after the last change of m_toggleAction, because isBound() checks the command
    // belonging to that value. Moved above the title, it would test the wrong command in the
    // preview and restore cases.
    setEnabled(toggle, enabled);
    // Reads the state back from the action instead of using the local flag: setEnabled() may have
    // refused because no command is bound, and the line has to show then as well.
    if (m_items.restAvailabilityItem)
        m_items.restAvailabilityItem->setVisible(!toggle->isEnabled());
}

// Acts on the choice made by the last refreshToggle(), not on the state at the moment of the
// click, so a refresh is needed before the menu opens for title and effect to match. Each command
// is tested again here because it is called straight from m_commands.
void NimboStatusMenu::runToggle()
{
    switch (m_toggleAction) {
    // The item then only opens its submenu; the choice of a display there starts the rest.
    case ToggleAction::none: break;
    case ToggleAction::toggleCover:
        if (m_commands.toggleCover)
            m_commands.toggleCover();
        break;
    case ToggleAction::exitCustomMode:
        if (m_commands.exitCustomMode)
            m_commands.exitCustomMode();
        break;
    case ToggleAction::exitMeetingMode:
        if (m_commands.exitMeetingMode)
            m_commands.exitMeetingMode();
        break;
    case ToggleAction::restore:
        if (m_commands.restore)
            m_commands.restore();
        break;
    }
}
