// The rest-schedule members of the application controller: the store's
// owner, the scheduled start of a rest and its refusals, the schedule submenu,
// skipping the next scheduled rest and previews of a schedule's covers.
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/rest-schedules/NimboRestSchedulePane.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/SessionMonitor.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QLocale>

// The store is built on first call, so merely asking for it creates it; code that must not do so
// tests m_restSchedule first, as syncRestSchedulePauses does. The start callback passes a due
// target to startScheduledRest: an empty result means the rest began, a reason means it was
// refused. QPointer turns null when the controller is destroyed, so a late callback answers
// displaysInactive instead of touching a dead object.
NimboRestScheduleStore &Nimbrella::restSchedule()
{
    if (!m_restSchedule) {
        QPointer<Nimbrella> self(this);
        m_restSchedule = std::make_unique<NimboRestScheduleStore>(
            defaults, m_platform.clock(), &m_platform.sessionMonitor(),
            [self](const NimboRestScheduleTarget &target) -> std::optional<NimboRestScheduleSkipReason> {
                if (!self)
                    return NimboRestScheduleSkipReason::displaysInactive;
                return self->startScheduledRest(target);
            });
    }
    return *m_restSchedule;
}

// All callbacks are assigned and both pause states are seeded before start(), so the store never
// runs without them. Later changes of the pause states go through syncRestSchedulePauses.
void Nimbrella::startRestSchedules()
{
    NimboRestScheduleStore &store = restSchedule();
    QPointer<Nimbrella> self(this);
    // This asks about the moment `at`, given in reference seconds, whereas startScheduledRest asks
    // whether protection is active now.
    store.interruptionAt = [self](double at) -> std::optional<NimboRestScheduleSkipReason> {
        if (self && self->presentationProtection.blocks(Clock::fromReferenceSeconds(at)))
            return NimboRestScheduleSkipReason::presentation;
        return std::nullopt;
    };
    store.availableStyles = [self] { return self ? self->displayStyles().styles() : QList<NimboDisplayStyle>(); };
    store.onChange = [self] { if (self) self->refreshRestScheduleMenu(); };
    // History receives two times: the occurrence that was missed and the moment at which the skip
    // is recorded.
    store.onSkip = [self](const NimboRestScheduleSkip &skip) {
        if (self)
            self->restHistory().recordSkipped(Clock::fromReferenceSeconds(skip.occurrence),
                                              NimboRestScheduleSkipReasons::rawValue(skip.reason),
                                              self->m_platform.clock().now());
    };
    store.setPresentationPaused(presentationProtection.isActive());
    store.isMeetingPaused = operationMode == OperationMode::meeting;
    store.start();
}

// Brings the store's pause states in line with the controller's current ones. With no store there
// is nothing to update, since startRestSchedules reads the same states when it creates one.
void Nimbrella::syncRestSchedulePauses()
{
    if (!m_restSchedule)
        return;
    m_restSchedule->setPresentationPaused(presentationProtection.isActive());
    const bool meeting = operationMode == OperationMode::meeting;
    // isMeetingPaused is a plain field, so a change has no effect on the timing until reschedule
    // is called. Comparing first avoids rescheduling on calls that changed nothing.
    if (m_restSchedule->isMeetingPaused != meeting) {
        m_restSchedule->isMeetingPaused = meeting;
        m_restSchedule->reschedule(Clock::referenceSeconds(m_platform.clock().now()));
    }
}

// ---- Scheduled start --------------------------------------------------------------------------

std::optional<NimboRestScheduleSkipReason> Nimbrella::startScheduledRest(const NimboRestScheduleTarget &target)
{
    using Reason = NimboRestScheduleSkipReason;
    // The first check that matches gives the reason, so their order matters: with a locked screen
    // during a meeting the result is locked, not meeting. All of these checks come before any
    // state is changed, so a refusal here leaves the cover look and the session scope as they
    // were.
    if (screenIsLocked)
        return Reason::locked;
    if (presentationProtection.isActive())
        return Reason::presentation;
    if (operationMode == OperationMode::meeting)
        return Reason::meeting;
    if (operationMode == OperationMode::blackScreen)
        return Reason::blackScreen;
    if (activeCustomModePausesRestSchedules())
        return Reason::customMode;
    if (restoreAuthenticationPending() || restoreButtonTransition)
        return Reason::verification;
    if (mode == NimboMode::preview || positionEditor)
        return Reason::preview;
    if (mode == NimboMode::covered || restDisplaySession)
        return Reason::alreadyResting;
    if (!systemAwake || !playerSessionActive || !playerDisplaysAwake)
        return Reason::displaysInactive;
    const QList<NimboDisplay> displays = scheduledRestDisplays(target);
    // The reason depends on what the target asked for. One that names only particular displays,
    // none of them connected, yields specifiedDisplaysDisconnected; one that uses the configured
    // scope, or names no display, yields displaysUnavailable.
    if (displays.isEmpty())
        return target.includesConfiguredScope || target.displayIdentifiers.isEmpty() ? Reason::displaysUnavailable
                                                                                      : Reason::specifiedDisplaysDisconnected;
    // 1.
    std::optional<NimboStyle> appearance = target.appearance;
    // Media without an asset has nothing to show and becomes solid. An empty appearance does not
    // equal media, so it stays empty.
    if (appearance == NimboStyle::media && !nimboAppearance.mediaAsset)
        appearance = NimboStyle::solid;
    // The look is filled in before setDisplayNimbos is called below, so it is already complete
    // when the displays are covered.
    coverLook.scheduledRestAppearance = appearance;
    coverLook.sessionAppearance = appearance;
    // 2.
    coverLook.scheduledRestText = target.textOverride;
    coverLook.scheduledRestOverlays = target.overlayOverrides;
    // 3, 4. Named displays that are not connected wait in the session.
    QSet<QString> covered;
    // The set joins the connected matches, the named displays whether connected or not, and, for
    // the configured scope without a kept work display, the selected displays. If a target names A
    // and B and only A is connected, displays holds A but covered holds A and B.
    for (const NimboDisplay &display : displays)
        covered.insert(display.identifier);
    covered += target.displayIdentifiers;
    if (target.includesConfiguredScope && !keepsWorkDisplay())
        covered += selectedDisplays().value_or(QSet<QString>());
    // 5, 6.
    coverLook.scheduledStyleIDs = resolveScheduledStyles(target, covered);
    coverLook.restTextVisibility.reset();
    // 7.
    if (target.includesConfiguredScope && !target.includesAllDisplays && target.displayIdentifiers.isEmpty())
        workDisplaySessionScope = covered;
    // 8.
    QStringList identifiers(covered.begin(), covered.end());
    // QSet has no defined iteration order; sorting hands the displays over in the same order each
    // time.
    identifiers.sort();
    // Success is judged by the covers that exist after this call: if there are none, the start is
    // reported as displaysUnavailable.
    setDisplayNimbos(identifiers, true);
    // 9.
    return covers.isEmpty() ? std::optional(Reason::displaysUnavailable) : std::nullopt;
}

// Connected displays that the target admits, in their connected order. The conditions filter one
// list, so a display admitted in several ways still appears once. Named displays that are not
// connected are absent here; startScheduledRest adds them itself.
QList<NimboDisplay> Nimbrella::scheduledRestDisplays(const NimboRestScheduleTarget &target) const
{
    const QList<NimboDisplay> displays = restDisplaysForTesting ? *restDisplaysForTesting : NimboDisplay::connected(m_platform.displays());
    const QSet<QString> configured = scheduleConfiguredDisplayIDs(displays);
    QList<NimboDisplay> kept;
    for (const NimboDisplay &display : displays)
        if (target.includesAllDisplays || target.displayIdentifiers.contains(display.identifier)
            || (target.includesConfiguredScope && configured.contains(display.identifier)))
            kept.append(display);
    return kept;
}

// Picks a style for each identifier: the first plan in list order that admits the display wins.
// With the plans selected to S1 and all to S2, a display in the selected scope gets S1 and another
// gets S2. A display that no plan admits has no entry in the result.
QHash<QString, QUuid> Nimbrella::resolveScheduledStyles(const NimboRestScheduleTarget &target, const QSet<QString> &identifiers)
{
    const QList<NimboDisplay> displays = restDisplaysForTesting ? *restDisplaysForTesting : NimboDisplay::connected(m_platform.displays());
    // This must match the scope startScheduledRest covers, which also adds the selected displays
    // when no work display is kept. Otherwise a covered display could miss the style of a selected
    // plan.
    QSet<QString> scope = scheduleConfiguredDisplayIDs(displays);
    if (!keepsWorkDisplay())
        scope += selectedDisplays().value_or(QSet<QString>());
    QSet<QUuid> known;
    for (const NimboDisplayStyle &style : displayStyles().styles())
        known.insert(style.id);
    QHash<QString, QUuid> resolved;
    for (const QString &identifier : identifiers) {
        for (const NimboRestScheduleStylePlan &plan : target.stylePlans) {
            // A plan whose style is no longer in the library is passed over rather than ending the
            // search, so a later plan can still supply the style.
            if (!known.contains(plan.styleID))
                continue;
            const bool admits = plan.scope == NimboRestScheduleScope::all
                || (plan.scope == NimboRestScheduleScope::selected && scope.contains(identifier))
                || (plan.scope == NimboRestScheduleScope::specific && plan.displayIdentifiers.contains(identifier));
            if (admits) {
                resolved.insert(identifier, plan.styleID);
                break;
            }
        }
    }
    return resolved;
}

bool Nimbrella::activeCustomModePausesRestSchedules() const
{
    return activeRestScene && activeRestScene->policy().pausesRestSchedule;
}

// The pauses that come from a mode or from presentation protection. A locked screen is not among
// them, so callers that care about it, such as nextRestScheduleSkipToken, test it separately.
bool Nimbrella::pausesScheduledRest() const
{
    if (presentationProtection.isActive() || operationMode == OperationMode::meeting
        || operationMode == OperationMode::blackScreen)
        return true;
    return activeCustomModePausesRestSchedules();
}

void Nimbrella::toggleRestSchedules()
{
    NimboRestScheduleStore &store = restSchedule();
    store.setEnabled(!store.isEnabled());
}

// Returns the token of the occurrence that may be skipped at this time, or nothing while skipping
// is not offered. The menu and both skip methods go through here, so they share the same
// conditions.
std::optional<QString> Nimbrella::nextRestScheduleSkipToken(const QDateTime &at)
{
    if (pausesScheduledRest() || screenIsLocked)
        return std::nullopt;
    // While restores must be verified, a running rest session withholds the token, except in
    // preview.
    if (mode != NimboMode::preview && defaults.boolValue(QStringLiteral("verifyRestore")) && restDisplaySession)
        return std::nullopt;
    if (restoreAuthenticationPending() || restoreButtonAuthenticationActive || restoreButtonTransition)
        return std::nullopt;
    return restSchedule().nextSkipToken(Clock::referenceSeconds(at));
}

// The token was stored in the menu item at its last refresh and may have gone stale while the menu
// was open. It is compared with a newly computed one, so a late click cannot skip a different
// occurrence. An absent token equals no text, not even an empty one.
void Nimbrella::skipNextRestScheduleFromMenu(const QVariant &token)
{
    const QString text = token.toString();
    const QDateTime now = m_platform.clock().now();
    if (nextRestScheduleSkipToken(now) == text)
        restSchedule().skipNext(text, Clock::referenceSeconds(now));
}

bool Nimbrella::skipNextRestSchedule(const QString &token, const QDateTime &at)
{
    if (nextRestScheduleSkipToken(at) != token)
        return false;
    return restSchedule().skipNext(token, Clock::referenceSeconds(at));
}

// ---- Status menu ---------------------------------------------------------------------------------

void Nimbrella::refreshRestScheduleMenu()
{
    // Both early returns come before restSchedule(), so a refresh without a menu does not create
    // the store.
    if (!m_statusMenu)
        return;
    const NimboStatusMenu::Items &items = m_statusMenu->items();
    if (!items.restScheduleSummary)
        return;
    NimboRestScheduleStore &store = restSchedule();
    const bool enabled = store.isEnabled();
    if (items.restScheduleToggle)
        items.restScheduleToggle->setText(enabled ? L("暂停定时休息") : L("恢复定时休息"));
    const QDateTime now = m_platform.clock().now();
    // The first matching case supplies the text, and switched-off schedules come before any pause.
    // By the time pausesScheduledRest is asked, the protection, black screen and meeting cases are
    // already ruled out, so it can only be true for a custom mode.
    QString summary;
    if (!enabled)
        summary = store.upcomingSummary();
    else if (presentationProtection.isActive())
        summary = L("屏幕镜像期间暂停");
    else if (operationMode == OperationMode::blackScreen)
        summary = L("黑屏期间暂停");
    else if (operationMode == OperationMode::meeting)
        summary = L("会议模式中，定时休息会跳过");
    else if (pausesScheduledRest())
        summary = L("当前模式中暂停");
    else if (store.nextRun() && !store.nextRules().isEmpty()) {
        // The rules due next are merged into one target before counting, so a display that two of
        // them share counts once. Only displays connected now are counted.
        const qsizetype count = scheduledRestDisplays(NimboRestScheduleTarget::from(store.nextRules())).size();
        summary = Lcount("下次开始 · %@ · %@ 台显示器", count,
                         {menuScheduleDate(Clock::fromReferenceSeconds(*store.nextRun()), now), QLocale().toString(count)});
    }
    else
        summary = store.upcomingSummary();
    items.restScheduleSummary->setText(summary);
    // The token travels in the action's data to skipNextRestScheduleFromMenu. Without one the data
    // is cleared and the item is hidden.
    const std::optional<QString> token = nextRestScheduleSkipToken(now);
    if (QAction *skip = items.skipNextRestScheduleItem) {
        skip->setData(token ? QVariant(*token) : QVariant());
        skip->setVisible(token.has_value());
        skip->setEnabled(token.has_value());
    }
    if (QAction *last = items.restScheduleSkipItem) {
        const std::optional<QString> text = store.lastSkipSummary();
        last->setText(text.value_or(QString()));
        last->setVisible(text.has_value());
    }
}

// ---- Settings pane ----------------------------------------------------------------------------

void Nimbrella::bindRestSchedulePage(NimbrellaSettings &window)
{
    // A window gets its page once; later calls leave the existing pane in place.
    if (window.restSchedulePage())
        return;
    QPointer<Nimbrella> self(this);
    auto *pane = new NimboRestSchedulePane(
        restSchedule(),
        [self](const NimboRestScheduleTarget &target) -> std::optional<QString> {
            if (!self)
                return L("当前无法预览休息计划。");
            return self->previewScheduledRest(target, std::nullopt, true);
        },
        m_platform.clock(),
        [self] {
            // The list is built anew at each call, so displays connected after the pane was made
            // are included. Once the controller is gone it is empty.
            QList<std::pair<QString, QString>> displays;
            if (self) {
                const QList<NimboDisplay> connected = NimboDisplay::connected(self->m_platform.displays());
                for (const NimboDisplay &display : connected)
                    displays.append({display.identifier, self->displayName(display, connected)});
            }
            return displays;
        });
    window.setRestSchedulePage(pane);
    // addRestScheduleFromMenu and showRestScheduleHistory find the pane through this pointer.
    restSchedule().settingsPane = pane;
}

// Both ask what the schedule page's opener asks, so a refused opener opens no sheet.
void Nimbrella::addRestScheduleFromMenu()
{
    if (!canEditSystemSchedules())
        return;
    showRestScheduleSettings();
    // The pane is looked up after the settings are shown, because settingsPane is only set once a
    // page is bound. qobject_cast gives null for a missing or different object, and then no rule
    // is added.
    if (auto *pane = qobject_cast<NimboRestSchedulePane *>(restSchedule().settingsPane.data()))
        pane->addRule();
}

void Nimbrella::showRestScheduleHistory()
{
    if (!canEditSystemSchedules())
        return;
    showRestScheduleSettings();
    if (auto *pane = qobject_cast<NimboRestSchedulePane *>(restSchedule().settingsPane.data()))
        pane->showExecutionHistory();
}

// ---- Preview ------------------------------------------------------------------------------------

std::optional<QString> Nimbrella::previewScheduledRest(const NimboRestScheduleTarget &target,
                                                       const std::optional<QString> &unavailableMessage,
                                                       bool showsAgendaAndReminderSamples)
{
    // An empty result means the preview is showing; otherwise the text tells the user why not.
    // Meeting and black screen have their own messages, and the other blocking states share this
    // one.
    const QString unavailable = unavailableMessage.value_or(L("当前无法预览休息计划。"));
    if (operationMode == OperationMode::meeting)
        return L("请先结束会议模式再开始休息或预览。");
    if (operationMode == OperationMode::blackScreen)
        return L("请先退出黑屏模式。");
    // Stricter than a scheduled start: the mode must be clear and no cover may exist, so a preview
    // never replaces something already on screen.
    if (screenIsLocked || mode != NimboMode::clear || !covers.isEmpty() || !systemAwake || !playerSessionActive
        || !playerDisplaysAwake || restDisplaySession || restoreAuthenticationPending() || restoreButtonTransition
        || positionEditor)
        return unavailable;
    const QList<NimboDisplay> displays = scheduledRestDisplays(target);
    if (displays.isEmpty())
        return L("没有选中的在线显示器");
    const QStringList ids = NimboDisplay::identifiers(displays);
    const QSet<QString> identifiers(ids.begin(), ids.end());
    // The preview keeps its look in fields of its own and leaves those of a real scheduled rest
    // alone. Styles are resolved for connected displays only, as nothing waits for a display here.
    coverLook.scheduledRestPreview = NimboRestSchedulePreview{target.appearance, target.textOverride, target.overlayOverrides};
    previewShowsAgendaAndReminderSamples = showsAgendaAndReminderSamples;
    coverLook.scheduledStyleIDs = resolveScheduledStyles(target, identifiers);
    if (target.appearance)
        coverLook.previewAppearance = target.appearance == NimboStyle::media && !nimboAppearance.mediaAsset
            ? NimboStyle::solid
            : *target.appearance;
    // The preview covers the schedule's displays, not the rest scope.
    workDisplaySessionScope = identifiers;
    // The mode is set first because updateWindows works from the current state. It is tested again
    // afterwards, as the update may have left preview or produced no cover.
    mode = NimboMode::preview;
    updateWindows(false, false);
    refreshMenu();
    if (mode == NimboMode::preview && !covers.isEmpty()) {
        if (CoverWindow *cover = CoverWindow::previewKeyboardCover(covers.values()))
            cover->takePreviewKeyboard();
        return std::nullopt;
    }
    // finishPreview is called only if the mode is still preview. The preview's look is then
    // cleared in either case, so a failed attempt does not colour the next one.
    if (mode == NimboMode::preview)
        finishPreview();
    coverLook.scheduledRestPreview.reset();
    previewShowsAgendaAndReminderSamples = true;
    coverLook.scheduledStyleIDs.clear();
    coverLook.previewAppearance.reset();
    return unavailable;
}
