// The global cover look's setters, shared by settings, the status menu,
// shortcuts, automation and onboarding, and the style menu that shows them.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/automation/NimboAutomationStyleOverlay.h"
#include "main/cards/NimboAgendaStore.h"
#include "main/notices/NimboReminderPreferences.h"
#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboGlobalRestContentOptions.h"
#include "main/settings/NimboRandomAppearanceOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/ShortcutKeys.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/styles/StyleValues.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QMenu>

#include <algorithm>


// ---- Setters --------------------------------------------------------------------

void Nimbrella::setNimboStyle(NimboStyle style)
{
    // Choosing the stored style again is not always a no-op, because a cover may be showing
    // another one. If the stored style is frosted and the running rest picked ribbed, choosing
    // frosted has to go on and change the covers. With no covers there is nothing to change.
    if (style == nimboStyle) {
        if (covers.isEmpty())
            return;
        NimboStyle shown = nimboStyle;
        // Tested before the preview and session looks, since black screen shows solid whatever
        // those hold.
        if (operationMode == OperationMode::blackScreen)
            shown = NimboStyle::solid;
        else if (mode == NimboMode::preview)
            shown = coverLook.previewAppearance.value_or(nimboStyle);
        else
            shown = coverLook.sessionAppearance.value_or(nimboStyle);
        if (shown == style)
            return;
    }
    nimboStyle = style;
    defaults.setValue(QStringLiteral("nimboStyle"), NimboEnum::rawValue(style));
    // The look fields are updated before applyNimboAppearance() runs below. Outside a preview and
    // with no covers up, only the stored style changes.
    if (mode == NimboMode::preview) {
        // A background being tried out in settings keeps its own style.
        if (!coverLook.appearancePreviewDraft)
            coverLook.previewAppearance = style;
    } else if (!covers.isEmpty()) {
        // The running rest changes at once, even if it had picked another style.
        coverLook.sessionAppearance = style;
    }
    applyNimboAppearance();
    refreshNimboOptions();
    syncStyleOverview();
}

// Replaces the global appearance, stores it and applies it, then lets go of the media it no longer
// refers to.
void Nimbrella::setNimboAppearance(const NimboAppearance &appearance)
{
    // Copied before the member is overwritten, because the old asset is needed again after the
    // save.
    const std::optional<NimboMediaAsset> previousMedia = nimboAppearance.mediaAsset;
    nimboAppearance = appearance;
    nimboAppearance.save(defaults);
    applyNimboAppearance();
    // Runs last, when both the member and the stored settings already name the new asset. If the
    // asset is unchanged the call is skipped, so media still in use is not offered for removal.
    if (previousMedia != appearance.mediaAsset)
        displayStyles().removeMediaIfUnused(previousMedia);
    syncAppearanceSettings();
}

void Nimbrella::setNimboText(const NimboTextConfiguration &text)
{
    nimboText = text;
    defaults.setValue(QStringLiteral("nimboOverlayText"), text.saved());
    // Dragging the text makes sense only while it is enabled, has some opacity and uses the custom
    // position. Once one of these stops holding, the editor is left before the covers get the new
    // text. An edit of the clock or date is not affected.
    if (positionEditor && positionEditor->target == NimboPositionTarget::text
        && (!text.enabled || text.opacity <= 0 || text.position != NimboTextPosition::custom))
        restoreFromPanel();
    for (CoverWindow *cover : std::as_const(covers))
        applyCurrentOverlays(cover);
    // The agenda cards are placed around the text and clock.
    refreshAgendaPresentation();
    refreshOverlayOptions();
    syncAppearanceSettings();
}

// Same order as setNimboText(): store, leave a position edit that no longer applies, redraw the
// covers, then sync the menu and the settings.
void Nimbrella::setNimboClock(const NimboClockConfiguration &clock)
{
    nimboClock = clock;
    defaults.setValue(QStringLiteral("nimboOverlayClock"), clock.saved());
    // The options of the current clock style: the stored ones, else its defaults.
    const NimboClockStyleOptions options = clock.options();
    // The date can be moved while the clock is visible and shows a date; unlike the clock below,
    // it does not need the custom position.
    if (positionEditor && positionEditor->target == NimboPositionTarget::date
        && (!clock.isVisible() || !options.showsDate))
        restoreFromPanel();
    // positionEditor is tested afresh, because restoreFromPanel() may just have run for the date.
    if (positionEditor && positionEditor->target == NimboPositionTarget::clock
        && (!clock.isVisible() || options.position != NimboClockPosition::custom))
        restoreFromPanel();
    for (CoverWindow *cover : std::as_const(covers))
        applyCurrentOverlays(cover);
    // The agenda cards are placed around the text and clock.
    refreshAgendaPresentation();
    refreshOverlayOptions();
    syncAppearanceSettings();
}

// The settings are kept in the defaults and not in a member. refreshNimboOptions() reads them from
// there, so the save has to come first. No cover is redrawn here: the pool matters when a kind is
// next chosen.
void Nimbrella::setRandomAppearance(const NimboRandomAppearance &random)
{
    random.save(defaults);
    refreshNimboOptions();
    syncAppearanceSettings();
}

// Changes a copy and hands it to the full setter, so that storing, redrawing and syncing happen as
// for any other edit. Every target other than text is treated as the clock, the date included.
void Nimbrella::switchGlobalTextOrClock(NimboPositionTarget target, bool enabled)
{
    if (target == NimboPositionTarget::text) {
        NimboTextConfiguration text = nimboText;
        text.enabled = enabled;
        setNimboText(text);
    } else {
        NimboClockConfiguration clock = nimboClock;
        clock.enabled = enabled;
        setNimboClock(clock);
    }
}

// ---- The style menu ------------------------------------------------------------------

void Nimbrella::selectStyle(const QString &rawStyle)
{
    // Black screen shows solid black, so a choice made then is dropped, not stored for later.
    // Names that match no style are ignored as well.
    if (operationMode == OperationMode::blackScreen)
        return;
    if (const auto style = NimboEnum::fromRawValue<NimboStyle>(rawStyle))
        selectFixedAppearance(*style);
}

// Picks one kind for good, which means switching random choice off first; otherwise choose() would
// keep drawing from the pool and ignore the fixed kind.
void Nimbrella::selectFixedAppearance(NimboStyle style)
{
    NimboRandomAppearance random = NimboRandomAppearance::fromDefaults(defaults);
    // Saved through its own setter, because setNimboStyle() may return early. With frosted stored,
    // random on and no covers, choosing frosted changes nothing there, yet the menu ticks still
    // have to be refreshed.
    if (random.enabled) {
        random.enabled = false;
        setRandomAppearance(random);
    }
    setNimboStyle(style);
}

void Nimbrella::setMenuBarIconVisibility(bool shown)
{
    // Stored before the calls below, as syncMenuBarSettings() reads the visibility back from the
    // defaults.
    defaults.setValue(QStringLiteral("showMenuBarIcon"), shown);
    if (m_statusItem)
        m_statusItem->obtain();
    syncMenuBarSettings();
}

// Does nothing until the settings window has been opened, so callers need not check for it.
void Nimbrella::syncMenuBarSettings()
{
    if (!settingsOpened || !m_settings)
        return;
    // Stays empty unless openSettings is among the registered hot keys. It gives the settings
    // window the shortcut that still leads back when the icon is hidden.
    std::optional<QString> recovery;
    if (const auto registered = hotKeys.constFind(QStringLiteral("openSettings")); registered != hotKeys.constEnd())
        recovery = shortcutDescription(registered->binding);
    // No Dock on Linux: a stored "showDockIcon" shows nothing, so it cannot
    // be the way back either.
    m_settings->syncMenuBarVisibility(NimboStatusItem::showsMenuBarIcon(defaults), false,
                                      !m_statusItem || m_statusItem->hasTrayHost(), recovery);
}

// Brings the status menu and, if open, the settings window in line with the current state. It
// changes no setting itself, so callers store their change first.
void Nimbrella::refreshNimboOptions()
{
    // 1.
    const NimboRandomAppearance random = NimboRandomAppearance::fromDefaults(defaults);
    // 2. Black screen shows solid black whatever is chosen; a random
    //    appearance is no one kind.
    const bool blackScreen = operationMode == OperationMode::blackScreen;
    if (m_statusMenu) {
        const NimboStatusMenu::Items &items = m_statusMenu->items();
        for (auto it = items.styleMenuItems.cbegin(); it != items.styleMenuItems.cend(); ++it)
            if (it.value()) {
                // In black screen solid alone is ticked and every kind is disabled. With random on
                // no kind is ticked, though all can be chosen, and choosing one turns random off.
                it.value()->setChecked(blackScreen ? it.key() == NimboStyle::solid
                                                   : !random.enabled && it.key() == nimboStyle);
                it.value()->setEnabled(!blackScreen);
            }
    }
    // 3.
    refreshOverlayOptions();
    refreshSavedStyleMenu();
    // 4.
    if (settingsOpened && m_settings) {
        syncGeneralCoverOptions();
        if (m_settings->appearanceOptions)
            m_settings->appearanceOptions->randomAppearance->syncRandomAppearance(random);
    }
}

// Works out which cards a rest would show from three layers: the global settings, the overrides of
// a scheduled rest and the limits of a protected rest. The settings window gets the first layer
// alone, the status menu the combined result.
void Nimbrella::refreshOverlayOptions()
{
    // 1.
    const NimboAgendaPreferences &agendaPreferences = agenda().preferences();
    // Both kinds of agenda entry also need the agenda itself to be enabled; showEvents alone is
    // not enough.
    const bool eventsDefault = agendaPreferences.enabled && agendaPreferences.showEvents;
    const bool remindersDefault = agendaPreferences.enabled && agendaPreferences.showReminders;
    // 2.
    const bool protectedRest = mode != NimboMode::preview && isRestoreVerificationOn() && restDisplaySession;
    // load() writes the options back when they are missing, so it is called only when a protected
    // rest needs them. In other cases the standard options are a placeholder, since each use below
    // tests protectedRest first.
    const NimboProtectedRestOptions protection =
        protectedRest ? NimboProtectedRestOptions::load(defaults) : NimboProtectedRestOptions::standard();
    const bool agendaAllowed = !protectedRest || protection.showsAgenda;
    // The player card has both controls and track information, so it needs both permissions. With
    // the standard options, where both are off, a protected rest does not allow it.
    const bool playerAllowed = !protectedRest || (protection.showsPlayerControls && protection.showsTrackInfo);
    // 3.
    const bool previewShown = coverLook.scheduledRestPreview.has_value();
    // A preview uses only the overrides of the scheduled rest being previewed, and none if it
    // previews something else. Outside a preview those of the current scheduled rest apply.
    const std::optional<NimboRestScheduleOverlays> overrides =
        mode == NimboMode::preview ? (previewShown ? coverLook.scheduledRestPreview->overlayOverrides : std::nullopt)
                                   : coverLook.scheduledRestOverlays;
    // An override has three states: unset falls back to the global setting, while true and false
    // both replace it. With the battery card on globally and an override of false, the row is
    // unticked.
    auto overridden = [&overrides](std::optional<bool> NimboRestScheduleOverlays::*field, bool fallback) {
        return overrides && (*overrides.*field).has_value() ? *(*overrides.*field) : fallback;
    };
    // 4.
    struct Row
    {
        const char *identifier;
        bool ticked, allowed;
    };
    // The identifiers have to match the keys of cardVisibilityMenuItems, or the row finds no menu
    // item and is skipped.
    const Row rows[] = {
        {"calendar_events", overridden(&NimboRestScheduleOverlays::events, eventsDefault), agendaAllowed},
        {"reminder_items", overridden(&NimboRestScheduleOverlays::reminders, remindersDefault), agendaAllowed},
        {"player", overridden(&NimboRestScheduleOverlays::player, defaults.boolValue(QStringLiteral("nimboPlayerEnabled"))),
         playerAllowed},
        {"battery", overridden(&NimboRestScheduleOverlays::battery, batteryCardEnabled()), true},
        {"app_reminders", reminderPresentation(protectedRest, std::nullopt, true) != NimboReminderVisibility::afterRest,
         !protectedRest},
    };
    // The settings window's switches show the global settings alone: no
    // override, protection or operation mode changes them.
    if (settingsOpened && m_settings) {
        const QMap<NimboAutomationStyleOverlay, NimboSwitch *> &switches =
            m_settings->globalRestContent->globalRestContentSwitches();
        const bool appReminders = showsAppReminderCards();
        const QList<QPair<NimboAutomationStyleOverlay, bool>> states{
            {NimboAutomationStyleOverlay::events, eventsDefault},
            {NimboAutomationStyleOverlay::reminders, remindersDefault},
            {NimboAutomationStyleOverlay::player, defaults.boolValue(QStringLiteral("nimboPlayerEnabled"))},
            {NimboAutomationStyleOverlay::battery, batteryCardEnabled()},
            {NimboAutomationStyleOverlay::appReminders, appReminders}};
        for (const auto &[kind, on] : states)
            if (NimboSwitch *toggle = switches.value(kind))
                toggle->setChecked(on);
        m_settings->globalRestContent->syncReminderVisibility(NimboReminderPreferences::visibility(defaults),
                                                              appReminders);
    }
    // Comes after the settings window was synced, so that the window is kept up to date even
    // without a status menu.
    if (!m_statusMenu)
        return;
    // 5.
    const bool blackScreen = operationMode == OperationMode::blackScreen;
    const NimboStatusMenu::Items &items = m_statusMenu->items();
    for (const Row &row : rows) {
        const QPointer<QAction> item = items.cardVisibilityMenuItems.value(QLatin1String(row.identifier));
        if (!item)
            continue;
        // Reminders keep their tick in a protected rest although they cannot be changed there,
        // because the tick already reflects what reminderPresentation() gives for such a rest. The
        // other cards lose their tick when protection forbids them.
        const bool appReminders = qstrcmp(row.identifier, "app_reminders") == 0;
        item->setChecked(!blackScreen && row.ticked && (row.allowed || appReminders));
        item->setEnabled(!blackScreen && row.allowed && !previewShown);
    }
    // 6, 7. Text and clock follow what the next rest shows on a display without a style of its own.
    const bool changeable = !blackScreen && !previewShown;
    if (items.textVisibilityMenuItem) {
        items.textVisibilityMenuItem->setChecked(presentedNimboText().enabled);
        items.textVisibilityMenuItem->setEnabled(changeable && (!protectedRest || protection.showsCustomText));
    }
    if (items.clockVisibilityMenuItem) {
        items.clockVisibilityMenuItem->setChecked(presentedNimboClock().enabled);
        items.clockVisibilityMenuItem->setEnabled(changeable && (!protectedRest || protection.showsClock));
    }
}

namespace {

// Builds one submenu of saved styles, for a display or, when displayID is empty, for the default
// style. The menu belongs to parent; the caller still has to delete it when its item is replaced.
QMenu *styleChoices(Nimbrella &controller, const QString &title, const std::optional<QString> &displayID,
                    const std::optional<QUuid> &selectedID, QWidget *parent)
{
    auto *menu = new QMenu(title, parent);
    // Read once for the whole menu. The entries do not follow later changes of state, so the menu
    // has to be rebuilt to update them.
    const bool enabled = controller.canChangeDisplayStyle();
    // The actions may outlive the controller, in which case a click does nothing. The handler also
    // copies both IDs, because the references passed in are gone by the time of the click.
    QPointer<Nimbrella> self(&controller);
    auto add = [&](const QString &itemTitle, const std::optional<QUuid> &styleID, bool checked) {
        // Qt takes a single ampersand as a shortcut marker, so "Day & Night" is passed as "Day &&
        // Night" to appear as written.
        QAction *item = menu->addAction(QString(itemTitle).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setCheckable(true);
        item->setChecked(checked);
        item->setEnabled(enabled);
        // The display (none = the default style) and the style (none = follow the default).
        QObject::connect(item, &QAction::triggered, menu, [self, displayID, styleID] {
            if (self)
                self->setDisplayStyle(styleID, displayID);
        });
    };
    // Only a display can follow the default. The default style itself has nothing to fall back to,
    // and setDisplayStyle() refuses an empty choice for it.
    if (displayID) {
        add(L("跟随默认样式"), std::nullopt, !selectedID);
        menu->addSeparator();
    }
    for (const NimboDisplayStyle &style : controller.displayStyles().styles())
        add(style.name, style.id, selectedID == style.id);
    return menu;
}

} // namespace

// Rebuilds the saved style entries at the top of the appearance menu. The earlier entries are
// taken out first, and the fixed items are only shown, hidden, enabled or disabled.
void Nimbrella::refreshSavedStyleMenu()
{
    QMenu *menu = m_statusMenu ? m_statusMenu->items().appearanceStyleMenu.data() : nullptr;
    if (!menu)
        return;
    for (const QPointer<QAction> &item : std::as_const(savedStyleMenuItems)) {
        if (!item)
            continue;
        menu->removeAction(item);
        // A QAction does not own its submenu, and these hang from the appearance menu, so they
        // would pile up with each refresh if not deleted here. Deletion is deferred because a
        // refresh can be started by a click in one of them.
        if (QMenu *submenu = item->menu())
            submenu->deleteLater();
        item->deleteLater();
    }
    savedStyleMenuItems.clear();

    NimboDisplayStyleLibrary &library = displayStyles();
    const std::optional<QUuid> defaultID = library.defaultStyleID();
    // The plain kind items give way once a default style is set and come back when there is none.
    for (const QPointer<QAction> &item : m_statusMenu->items().legacyStyleMenuItems)
        if (item)
            item->setVisible(!defaultID);

    if (!library.styles().isEmpty()) {
        // Without a matching style the background kind's own item names it.
        const QPointer<QAction> kindItem = m_statusMenu->items().styleMenuItems.value(nimboStyle);
        QString defaultName = kindItem ? kindItem->text() : QString();
        for (const NimboDisplayStyle &style : library.styles())
            if (style.id == defaultID)
                defaultName = style.name;

        QList<QAction *> made;
        const QString defaultTitle = L("默认样式 · %@", defaultName);
        auto *defaultItem = new QAction(QString(defaultTitle).replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
        defaultItem->setMenu(styleChoices(*this, defaultTitle, std::nullopt, defaultID, menu));
        made << defaultItem;
        auto *separator = new QAction(menu);
        separator->setSeparator(true);
        made << separator;

        // Each display's title names the style in effect for it, falling back to the default's
        // name. Its submenu ticks the assignment instead, so a display without one has the follow
        // entry ticked.
        const QList<std::pair<QString, QString>> displays = styleDisplays();
        for (const auto &[identifier, name] : displays) {
            const std::optional<NimboDisplayStyle> style = library.style(identifier);
            const QString styleName = style ? style->name : defaultName;
            auto *item = new QAction(L("%@ · %@", name, styleName).replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
            item->setData(identifier);
            const auto assigned = library.assignments().constFind(identifier);
            item->setMenu(styleChoices(*this, name, identifier,
                                       assigned != library.assignments().cend() ? std::optional<QUuid>(*assigned)
                                                                                 : std::nullopt,
                                       menu));
            made << item;
        }
        if (displays.isEmpty()) {
            auto *none = new QAction(L("没有检测到在线显示器"), menu);
            none->setEnabled(false);
            made << none;
        }
        // Explains the greyed entries: styleChoices() disables them by the same test.
        if (!canChangeDisplayStyle()) {
            auto *blocked = new QAction(L("当前无法更改休息样式"), menu);
            blocked->setEnabled(false);
            made << blocked;
        }
        // Without a default style the plain kind items remain visible below, so a separator sets
        // them apart.
        if (!defaultID) {
            auto *gap = new QAction(menu);
            gap->setSeparator(true);
            made << gap;
        }
        // On an empty menu this is null, and insertActions() then appends. Otherwise the new
        // entries go before the first item, in the order they were made.
        QAction *first = menu->actions().value(0);
        menu->insertActions(first, made);
        // Remembered so that the next refresh can remove them; an entry left out here would show
        // up twice.
        for (QAction *item : std::as_const(made))
            savedStyleMenuItems.append(item);
    }

    // These two items are found by their localised text, so the strings must stay the same as
    // where the items are created. This runs even when the library is empty.
    const bool opens = canOpenSettings();
    for (QAction *item : menu->actions())
        if (item->text() == L("显示器设置…") || item->text() == L("打开样式库…"))
            item->setEnabled(opens);
}

// The style library pane and its display section live on the appearance page.
void Nimbrella::showDisplayStyleLibrary() { showDisplayStyleSection(0); }

void Nimbrella::showDisplayStyleAssignments() { showDisplayStyleSection(1); }

// ---- Display styles ------------------------------------------------------------------

bool Nimbrella::canChangeDisplayStyle() const
{
    // The same condition greys the menu entries and guards setDisplayStyle(). A rest that needs
    // verification blocks changes only while its display session exists.
    return mode != NimboMode::preview && operationMode != OperationMode::blackScreen
        && !(isRestoreVerificationOn() && restDisplaySession) && !screenIsLocked && !restoreAuthenticationPending()
        && !restoreButtonTransition.has_value();
}

// Serves both the menu and automation. All checks come before the library is touched, so a failure
// leaves it as it was. With a display the style is assigned to it, and without one it becomes the
// default.
NimboAutomationResult Nimbrella::setDisplayStyle(const std::optional<QUuid> &styleID, const std::optional<QString> &displayID)
{
    // Repeated here although the menu greys its entries, since those reflect the state when the
    // menu was built.
    if (!canChangeDisplayStyle())
        return NimboAutomationResult::failure(QStringLiteral("style_unavailable"),
                                              QStringLiteral("End preview, Black Screen Mode, or protected rest before changing styles."));
    if (displayID) {
        const auto displays = styleDisplays();
        if (std::none_of(displays.cbegin(), displays.cend(), [&](const auto &d) { return d.first == *displayID; }))
            return NimboAutomationResult::failure(QStringLiteral("display_unavailable"),
                                                  QStringLiteral("Choose a connected display from list_rest_displays."));
    }
    NimboDisplayStyleLibrary &library = displayStyles();
    if (styleID && std::none_of(library.styles().cbegin(), library.styles().cend(),
                                [&](const NimboDisplayStyle &s) { return s.id == *styleID; }))
        return NimboAutomationResult::failure(QStringLiteral("style_unavailable"),
                                              QStringLiteral("Choose a saved style from list_display_styles."));
    // An empty styleID is valid here and makes the display follow the default style again.
    if (displayID) {
        library.assign(styleID, *displayID);
    } else {
        // Refused so that this method cannot clear the default style.
        if (!styleID)
            return NimboAutomationResult::failure(QStringLiteral("style_required"),
                                                  QStringLiteral("Choose a named default style from list_display_styles."));
        library.setDefault(styleID);
    }
    // Reports the IDs that were applied. A null display_id means the default was changed, a null
    // style_id that the display follows it.
    return NimboAutomationResult::success(
        {{QStringLiteral("display_id"), displayID ? QJsonValue(*displayID) : QJsonValue(QJsonValue::Null)},
         {QStringLiteral("style_id"), styleID ? QJsonValue(StyleValues::uuidText(*styleID)) : QJsonValue(QJsonValue::Null)}});
}
