#pragma once

#include "main/automation/NimboAutomationCall.h"
#include "main/automation/NimboAutomationResult.h"
#include "main/cards/NimboCardDestinations.h"
#include "main/configuration/NimboConfigurationFolder.h"
#include "main/configuration/NimboConfigurationPanels.h"
#include "main/configuration/NimboConfigurationProfileStore.h"
#include "main/covers/NimboCoverLook.h"
#include "main/covers/NimboDisplay.h"
#include "main/covers/NimboRestDisplaySession.h"
#include "main/covers/RestDisplayArrivals.h"
#include "main/covers/RestoreButtonStyle.h"
#include "main/media/NimboPlayerPresentation.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/displays/NimboDisplayBrightness.h"
#include "main/modes/NimboIdleModeClock.h"
#include "main/modes/NimboIdleModePreferences.h"
#include "main/modes/NimboModeRule.h"
#include "main/modes/NimboModeRuleChoice.h"
#include "main/modes/NimboModeRuleExecution.h"
#include "main/modes/NimboWorkplace.h"
#include "main/rest/NimboModeScript.h"
#include "main/rest/NimboRestScene.h"
#include "main/rest/NimboRestSceneEditor.h"
#include "main/notices/NimboReminderBackdrop.h"
#include "main/notices/NimboReminderResponse.h"
#include "main/notices/NimboReminderToast.h"
#include "main/notices/NimboSystemAction.h"
#include "main/restore/NimboPositionTarget.h"
#include "main/restore/NimboPresentationProtection.h"
#include "main/reminders/HealthReminder.h"
#include "main/rest/NimboRestHistory.h"
#include "main/rest/NimboRestHistoryWindow.h"
#include "main/rest/NimboRestSoundMenuView.h"
#include "main/rest/NimboRestSoundPlayer.h"
#include "main/rest/NimboTimedRest.h"
#include "main/settings/NimboReminderListWindow.h"
#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "main/self-check/NimboPreviewReport.h"
#include "main/settings/ShortcutKeys.h"
#include "main/shell/AppLanguage.h"
#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboStyle.h"
#include "main/styles/NimboTextConfiguration.h"
#include "main/updates/NimboApplicationBundle.h"
#include "platform/PlayerTransport.h"

#include <QHash>
#include <QJsonArray>
#include <QMenuBar>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class CoverWindow;
class NimboYouTubeCoverView;
class HealthReminderScheduler;
class NimboAgendaStore;
class NimboPlayer;
class NimboPlayerPanel;
class NimboAutomationFrontEnd;
struct NimboBrightnessParts;
struct NimboConfigurationError;
class NimboSynchronizedConfigurations;
class NimboAutomaticBrightnessDriver;
class NimboAutomaticBrightnessMenu;
class NimboDisplayBrightnessMenu;
class NimboAutomationServer;
class NimboCoverPresentation;
class NimboDisplayStyleLibrary;
class NimboHealthPage;
class NimboAgendaSourcesPage;
class NimboReminderDeliveryOptions;
class NimboRestReminderScreenOptions;
class NimboReminderPresenter;
class NimboStatusItem;
class NimboStatusMenu;
class NimboKeepAwakeMenuRow;
class NimboUpdates;
class NimbrellaSettings;
class NimboModeRulesView;
class NimboWorkplaceSettings;
class NimboWorkplaceStore;
class CalendarMath;
class NimboPINChallengeView;
class NimboPINSetupSheet;
class NimboKeyboardGuard;
class KeyboardRefusalNote;
class QAction;
class QKeyEvent;
class QMenu;
class QWidgetAction;
class QWindow;
struct NimboProtectedRestOptions;
struct NimboOnboardingOptions;
class NimboDisplayStyleSettings;
class NimboOnboarding;
struct NimboRandomAppearance;
class NimboRestoreProtectionOptions;
class NimboRestorePINStore;
class RestoreAuthentication;
class RestoreButton;
class RestorePanel;
class PointerMotionWatch;
class NimboOwnerPasswordPrompt;
class ClockTimer;
class Platform;
class QScreen;
class SystemHealthReminderNotifications;
class UserDefaults;
class NimboRestScheduleStore;
struct NimboRestScheduleRule;
struct NimboRestScheduleTarget;
struct NimboModeSettingsState;
enum class NimboRestScheduleSkipReason;
class NimboRestPowerController;
class NimboSystemFailure;
class NimboSystemScheduleStore;
struct NimboSystemClaim;
struct NimboSystemScheduleLoop;
class NimboWakemond;
namespace NimboSystemScheduleRunner {
enum class ScheduledDecision;
}
enum class NimboRestPowerMode;
enum class NimboKeepAwakeTiming;
struct NimboRestPowerPreferences;
struct NimboBatterySnapshot;
struct NimboRestBatteryPreferences;

// The one application controller: owns every store and controller of the
// program, brings it up and down, and is the hub through which the parts
// meet. Members of each subsystem are defined in that subsystem's folder
// (main/<subsystem>/Nimbrella+<Subsystem>.cpp).
class Nimbrella : public QObject
{
    Q_OBJECT
public:
    enum class NimboMode { clear, preview, covered };
    enum class OperationMode { daily, meeting, blackScreen };
    enum class TerminateReply { cancel, now, later };

    // `launchArguments` excludes the program path.
    Nimbrella(Platform &platform, const QStringList &launchArguments, QObject *parent = nullptr);
    ~Nimbrella() override;

    bool isSelfCheckRun() const { return m_launchArguments.contains(QStringLiteral("--preview-test")); }
    const QStringList &launchArguments() const { return m_launchArguments; }
    Platform &platform() const { return m_platform; }

    // ---- Shell: start-up, reopen, termination -------------------------------
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    // Another launch asked to show the program; `activationToken` is the
    // token its desktop gave it, with which the settings take the focus.
    bool applicationShouldHandleReopen(const QString &activationToken = {});
    TerminateReply applicationShouldTerminate();
    // Replies to a pending (later) termination; exactly once per request.
    void replyToApplicationShouldTerminate(bool terminate);
    // The session ends (logout, shutdown, SIGTERM, SIGINT): the program ends
    // after its clean-up, whatever protection is in force.
    void terminateForSession();
    // How long a clean-up may keep a decided termination waiting.
    static constexpr int kTerminationDeadlineMs = 5000;
    void applicationWillTerminate();

    // How a decided termination ends the process; the default quits the
    // event loop. Tests replace it.
    std::function<void()> terminateProcess;
    bool isTerminationPending() const { return m_terminationPending; }
    bool hasTerminated() const { return m_terminated; }

    // ---- Shell: the settings window --------------------------------------------
    // The page to show when opening; `current` keeps the window's page.
    // `launchToken`: another launch asked, with the token its desktop gave it
    // (empty for none); without one the user asked through the program itself.
    enum class SettingsPage { current, modes, restSchedule, restPower, configuration, health, agenda, clock, text, appearance };
    void openSettings(SettingsPage page = SettingsPage::current, bool activateWindow = true,
                      const std::optional<QString> &launchToken = std::nullopt);
    NimbrellaSettings &settings();
    // Screens of connected displays that have no cover.
    QList<QScreen *> workScreensForSettings() const;
    // The screens a cover lies on: the others.
    QList<QScreen *> coveredScreens() const;

    // ---- Shell: menu commands and availability ------------------------------
    bool canOpenSettings() const;
    bool canEditSystemSchedules() const;
    void showSettings(const std::optional<QString> &launchToken = std::nullopt);
    void showModeSettings();
    void showRestPowerSettings();
    void showRestScheduleSettings();
    void showSystemScheduleSettings();
    void showModeRules();
    void quitNimbrella();

    // ---- Shell: application menu and onboarding --------------------------------
    void installApplicationMenu();
    void presentOnboarding();
    // The quick-setup window while it is open.
    QPointer<NimboOnboarding> onboarding;
    bool hideOnboardingForPreview();
    bool raiseOnboardingAfterPreview();
    void syncOnboardingPreviewAvailability(const std::optional<QString> &reason);
    QMenuBar *applicationMenuBar() const { return m_applicationMenu.get(); }
    // Where no tray host shows the icon, tells once how to get back to the
    // settings ("trayAbsenceNoticePresented"), after the quick setup.
    void tellWayBackWithoutTray();
    // Gives back what start-up brought in and the idle program does not run.
    void releaseStartUpMemorySoon(int milliseconds);

    // ---- Shell: status item and status menu -----------------------------------
    void installStatusMenu();
    // Icon, title and tooltip of the status item, the keeping-awake state included.
    void refreshStatusItemAppearance();
    // Carries the controller's state into the status menu and the parts that follow it.
    void refreshMenu();
    NimboStatusItem *statusItem() const { return m_statusItem.get(); }
    NimboStatusMenu *statusMenu() const { return m_statusMenu.get(); }
    QString statusMenuActivity;

    // ---- Styles: the global cover look and the style library -----------------
    NimboDisplayStyleLibrary &displayStyles();
    // The style library pane of the Appearance tab, made when settings first open.
    QPointer<NimboDisplayStyleSettings> displayStyleSettingsPane;
    void installDisplayStyleSettings(NimbrellaSettings &window);
    // The appearance, text and clock pages of the settings window.
    void buildAppearanceSettings(NimbrellaSettings &window);
    void bindAppearanceSettings(NimbrellaSettings &window);
    // Pushes the stored text, clock, random appearance and overview into the pages.
    void syncAppearanceSettings();
    void syncStyleOverview();
    void syncDisplayNumbering();
    void syncDisplayScopeSettings(const std::optional<QString> &focusing = std::nullopt);
    // 0 the library, 1 the display assignments.
    void showDisplayStyleSection(int section);
    NimboStyle nimboStyle = NimboStyle::frosted;
    NimboAppearance nimboAppearance;
    NimboTextConfiguration nimboText;
    NimboClockConfiguration nimboClock;

    // ---- Health reminders --------------------------------------------------------
    HealthReminderScheduler &healthReminders();
    // The engine's in-app presentation callback: true when the reminder was
    // taken (queued or shown), false when the engine keeps it.
    bool presentDueReminder(const HealthReminder &reminder);
    // Reminders waiting on the covers, and those a rest held back: during the
    // current one and in the last one that finished.
    QList<HealthReminder> queuedNimboReminders;
    int deferredRestReminderCount = 0;
    int finishedRestReminderCount = 0;
    // The "定时提醒" submenu, set from the scheduler and the controller's state.
    void refreshHealthRemindersMenu();
    std::optional<QString> healthReminderPauseReason(const QDateTime &at);
    std::optional<QString> healthNotificationStatus();
    bool canShowReminderList() const;
    void toggleHealthReminderPause();
    void toggleHealthRemindersEnabled();
    // "今天 08:30", "明天 08:30" or "2026/12/24  08:30".
    static QString menuScheduleDate(const QDateTime &date, const QDateTime &now);

    // ---- Notices: desktop reminder notices and their delivery settings --------------
    NimboReminderPresenter &desktopReminderPresenter();
    // Due reminders waiting as desktop notices, in arrival order, one per reminder.
    QList<HealthReminder> desktopReminderQueue;
    // Samples of the delivery preview; shown instead of the queue while not empty.
    QList<HealthReminder> desktopReminderPreviewItems;
    bool canShowDesktopReminder() const;
    // Shows the reminders (hides the reminder notices for an empty list).
    void showDesktopReminders(const QList<HealthReminder> &reminders, bool isPreview,
                              const std::optional<NimboReminderBackdrop> &backdrop);
    // The answer to a desktop notice, carried out through the reminder engine.
    bool answerDesktopReminder(const QUuid &id, const NimboReminderResponse &response, bool isPreview);
    void refreshDesktopReminders();
    // The queue less what the engine no longer holds due, in current versions.
    QList<HealthReminder> keptReminders(const QList<HealthReminder> &queue) const;
    // The reminder engine's change callback.
    void refreshHealthReminders();
    // Hands the reminder state to the settings window's health page, which
    // is rebuilt when it shows and anything it draws changed.
    void pushHealthReminderState();
    bool pausesReminderPresentation() const;
    // Carries a change of the pause state to the engine and the shown notices;
    // `previouslyPaused` is the pause state from before the change.
    void syncReminderPause(bool previouslyPaused);
    NimboReminderBackdrop reminderBackdrop() const;
    bool reducesTransparency() const;
    void applyReminderDeliveries(const NimboReminderDeliveries &deliveries, bool persist, bool requestsAuthorization);
    void setHealthReminderDelivery(NimboReminderDelivery delivery, std::optional<NimboReminderCategory> category,
                                   bool requestsAuthorization);
    void setReminderBackdrop(const NimboReminderBackdrop &backdrop);
    void previewHealthReminderDelivery();
    // The health page's delivery controls, bound and brought up to date when
    // the settings window opens; none before.
    void bindReminderDeliverySettings(NimbrellaSettings &window);
    NimboReminderDeliveryOptions *reminderDeliveryOptions() const;
    NimboRestReminderScreenOptions *restReminderScreenOptions() const;
    void syncReminderDeliverySettings();
    NimboHealthPage *healthPage() const;
    // The health page's master switch, snooze length and notification buttons.
    void bindHealthPageSettings(NimbrellaSettings &window);
    void setHealthRemindersEnabled(bool enabled);
    void setHealthSnoozeMinutes(int minutes);
    // The reminder tools of the automation interface and what they share.
    std::optional<NimboAutomationResult> automationReminderTools(const NimboAutomationCall &call);
    QJsonObject automationReminderDetails(const HealthReminder &reminder, bool includesEnabled);
    QJsonObject automationReminderDeliveries();
    NimboAutomationResult createAutomationReminder(const QJsonObject &arguments);
    NimboAutomationResult updateAutomationReminder(const QString &tool, const NimboAutomationCall &call);
    // Whether list_reminders still fits once `changed` is stored (in place of `stored`, if any).
    bool reminderListFits(const HealthReminder &changed, const HealthReminder *stored);
    bool canManageReminderList();
    // A reminder from selected text: whether one may be made now, making it
    // from a text (the refusal to show, or none), and the menu command that
    // reads the selection.
    bool canCreateSelectionReminder();
    std::optional<QString> createReminderFromSelection(const std::optional<QString> &text);
    void createReminderFromSelectedText();
    std::function<void(const QString &)> onSelectionReminderRefused;
    void openNewReminder(const std::optional<HealthReminder::SelectionDraft> &prefill);
    // The primary selection, else the clipboard; none when both are empty.
    std::optional<QString> selectedTextForReminder();
    // The new-reminder hot key: from the selected text when it makes one.
    void newReminderFromShortcut();
    // Moves the reminder's next occurrence; its notices go.
    bool postponeReminder(const QUuid &id, double until);
    // Pauses every reminder until the end of the day of `at`; that end, or none.
    std::optional<double> muteRemindersToday(double at);

    // ---- The reminder list window (main/cards) ---------------------------------------
    NimboReminderListWindow *reminderListWindow() const { return m_reminderListWindow.get(); }
    void showReminderList();
    NimboReminderListSnapshot reminderListSnapshot(const std::optional<QString> &pauseMessage);
    // Keeps an open list in step, and closes it once it may no longer show.
    void refreshReminderListWindow(const std::optional<QString> &pauseMessage);
    void handleReminderListAction(const NimboReminderListAction &action);
    void editReminderFromList(const HealthReminder &reminder, bool isNew);
    void deleteReminderFromList(const QUuid &id);
    void confirmClearExpiredReminders(QWidget *window);
    // The one way an edited reminder list reaches the engine.
    void saveReminders(const QList<HealthReminder> &reminders, const std::optional<NimboReminderDelivery> &createdWith);
    // The same time of day tomorrow, for moving a reminder's next occurrence.
    std::optional<double> reminderListTargetDate(const HealthReminder &reminder, double now);
    bool reminderListAcceptsActions() const;
    // The settings window's reminder editor: its list and what it reports.
    void bindHealthReminderEditing(NimbrellaSettings &window);

    // ---- Automation ----------------------------------------------------------------
    // Starts or stops the socket server; a failed start is recorded, not shown.
    void configureAutomation(bool enabled, bool persist);
    NimboAutomationServer &automationServer();
    NimboAutomationFrontEnd &automationFrontEnd();
    // One tool call's branch: each subsystem answers the tools it owns and
    // returns nothing for the others. Registered in automationBranches().
    using AutomationBranch = std::optional<NimboAutomationResult> (Nimbrella::*)(const NimboAutomationCall &);
    static QList<AutomationBranch> automationBranches();
    // "get_status": the snapshot, and its per-display overlay list (connected
    // displays in display order).
    std::optional<NimboAutomationResult> automationStatusTools(const NimboAutomationCall &call);
    QJsonObject automationStatus();
    QJsonArray automationEffectiveOverlays() const;

    // ---- Display brightness ------------------------------------------------------
    NimboDisplayBrightness &displayBrightness();
    // The connected displays the brightness controls may address, in display
    // order; twins get their display number after the name.
    QList<NimboDisplayBrightness::Target> displayBrightnessTargets() const;
    bool canAccessDisplayBrightness() const;
    bool canAccessDisplayBrightness(const NimboDisplayBrightness::Target &target) const;
    // Software dimming, contrast tables and automatic brightness brought in
    // line with the displays and the controller's state.
    void refreshDisplayBrightnessEnvironment(bool topologyChanged);
    void startDisplayBrightness();
    void stopDisplayBrightness();
    void accessBrightnessForAutomation(std::optional<QString> displayID, std::optional<int> percent,
                                       NimboDisplayBrightness::Feature feature,
                                       const std::function<void(const NimboAutomationResult &)> &reply);
    std::optional<NimboAutomationResult> performBrightnessAutomation(const NimboAutomationCall &call);
    std::optional<NimboAutomationResult> performAutomaticBrightnessAutomation(const NimboAutomationCall &call);
    // Whether a brightness scene action runs now (set tools wait for it).
    bool brightnessSceneRunning() const;
    // A hand-made brightness change pauses automatic following of that display.
    void noteManualBrightnessChange(const QString &identifier);
    NimboDisplayBrightnessMenu &displayBrightnessMenu();
    NimboAutomaticBrightnessMenu &automaticBrightnessMenu();
    NimboAutomaticBrightnessDriver &automaticBrightnessDriver();
    void accessBrightnessScenesForAutomation(const QString &tool, const QJsonObject &arguments,
                                             const std::function<void(const NimboAutomationResult &)> &reply);

    // ---- Covers -----------------------------------------------------------------
    // One cover window per covered display, keyed by display number; brought in
    // line with `mode`, the rest display session and the previews by updateWindows.
    QMap<quint32, CoverWindow *> covers;
    // Cover windows the controller still owns: those in `covers` and removed
    // ones whose deletion is pending.
    int ownedCoverWindowCount() const;
    std::optional<NimboRestDisplaySession> restDisplaySession;
    // Displays that join the running rest, which a protected rest covers too.
    RestDisplayArrivals restDisplayArrivals;
    std::optional<QList<NimboDisplay>> restDisplaysForTesting;
    std::optional<QSet<QString>> workDisplaySessionScope;
    struct RestoreButtonTransition
    {
        QUuid id;
        std::function<void(Nimbrella &)> finish;
    };
    std::optional<RestoreButtonTransition> restoreButtonTransition;
    NimboCoverLook coverLook;
    std::optional<QUuid> reportedRestSessionID;
    int reportedRestTargetCount = 0;
    std::optional<QPointF> coverPointerPosition;

    // Scope.
    std::optional<QSet<QString>> selectedDisplays() const;
    bool keepsWorkDisplay() const;
    std::optional<QString> workDisplayID() const;
    QList<NimboDisplay> restDisplays() const;
    QList<NimboDisplay> targetDisplays() const;
    bool isInScope(const QString &identifier) const;
    bool scopeIsCovered() const;
    QList<NimboDisplay> visibleCoveredDisplays() const;
    void captureWorkDisplaySessionScope();
    bool isNimboVisible(const NimboDisplay &display) const;
    // (identifier, name) of the displays in display-number order, for lists
    // where the user picks a display.
    QList<std::pair<QString, QString>> styleDisplays() const;

    // Rest display session.
    bool hasRestSession() const { return restDisplaySession.has_value(); }
    QSet<QString> onlineRestTargetIDs() const;
    int waitingRestDisplayCount() const;
    void reconcileRestDisplays(bool topologyChanged);
    void updateRestDiagnostics();

    // Cover window set, covering and restoring.
    void updateWindows(bool animateEntry = false, bool refreshCurrentStyles = false);
    bool canStartCoveringDisplays() const;
    void setDisplayNimbos(const QStringList &identifiers, bool visible);
    void toggleCover();
    void toggleAllDisplays();
    void toggleNimbos(const QList<NimboDisplay> &displays);
    void restore();
    void restoreCovers(const std::optional<QStringList> &identifiers, const QString &reason,
                       std::function<void(Nimbrella &)> then);
    void clearNimbos(std::optional<OperationMode> switchingTo = std::nullopt);
    void restoreFromPanel();
    void finishPreview();
    // Ends a preview as the user asked and brings back the window it came from.
    void closePreviewFromPanel(bool animated);
    // One style on one display, optionally with its item `editing` placed by
    // dragging; `commit` gets the final point, or none when it is refused or ends otherwise.
    void previewDisplayStyle(const NimboDisplayStyle &style, const std::optional<QString> &displayID,
                             bool showsContentSamples, std::optional<NimboPositionTarget> editing = std::nullopt,
                             std::function<void(std::optional<QPointF>)> commit = nullptr);
    std::optional<QString> settingsPreviewUnavailableReason() const;
    void refreshPreviewAvailability();
    // Covers the target displays with the global look (or the settings
    // window's unsaved one) without a rest; refreshes a running preview.
    void preview(bool animateAppearance = false, const std::optional<NimboAppearanceDraft> &appearanceDraft = std::nullopt);

    // Entry and restore animations.
    void animateCovers(const QList<CoverWindow *> &animated, double target, std::function<void()> completion);
    void animateRestoration(const std::optional<QSet<quint32>> &restoring, std::function<void(Nimbrella &)> then);
    bool finishRestoreTransition();

    // Display changes and rendering.
    void applicationDidChangeScreenParameters();
    // Ends a preview none of whose displays is left; true when it did.
    bool closePreviewWithoutDisplays();
    void refreshCoverRendering();
    void resetCoverPointer();

    // Per-display presentation and the look of existing covers.
    NimboCoverPresentation coverPresentation() const;
    std::optional<NimboDisplayStyle> assignedPresentation(const std::optional<QString> &identifier) const;
    std::pair<NimboStyle, NimboAppearance> surfacePresentation(const std::optional<QString> &identifier) const;
    NimboTextConfiguration presentedText(const std::optional<NimboDisplayStyle> &style,
                                         const std::optional<QString> &identifier) const;
    NimboClockConfiguration presentedClock(const std::optional<NimboDisplayStyle> &style,
                                           const std::optional<QString> &identifier) const;
    bool isPureBlackWakeSurface(const QString &identifier) const;
    // The configured rest scope among the given displays.
    QSet<QString> scheduleConfiguredDisplayIDs(const QList<NimboDisplay> &displays) const;
    void applyCurrentOverlays(CoverWindow *cover, QScreen *screen = nullptr);
    void applyNimboAppearance();
    // Frosted covers follow the window manager's blur as it is switched on or off.
    void followBlurAvailability();

    // ---- Rest sessions: short rests, scope and lock, sounds (main/rest) ------------
    std::optional<NimboTimedRest> timedRest;
    bool startRestSession(NimboRestDuration duration, std::optional<NimboRestSound> sound);
    void refreshTimedRest(const QDateTime &at);
    void refreshTimedRestCountdowns(const QDateTime &at);
    void refreshTimedRestCountdown(CoverWindow *cover, QScreen *screen, const QDateTime &at);
    bool extendTimedRest(const QDateTime &at);
    void clearRestSession();
    // Tells a screen reader a rest's start, its last minute, an extension
    // and its end, as each comes.
    void announceRestChanges();
    // A key held on a keyboard-protected rest's covers: says which key ends
    // the rest.
    void tellHowHeldKeysEndTheRest();
    // Gives a screen reader's user the keyboard on a cover while every
    // display rests (nothing is left to work on) and keyboard protection is
    // off: Tab reaches the countdown, "+5 min" and the restore button, which
    // stays shown meanwhile.
    void syncRestKeyboard();
    bool holdsRestKeyboard() const;
    bool isTimedRestTicking() const { return bool(m_timedRestTimer); }

    bool canChangeRestScope() const;
    void applyRestScope(const std::optional<QSet<QString>> &scope);
    void selectRestScopeDisplay(const QString &identifier);
    void selectAllRestScopeDisplays();
    void setWorkDisplayMode(bool enabled, const std::optional<QString> &displayID);
    bool canChooseWorkDisplayToRest() const;
    void chooseWorkDisplayAndRest(const QString &identifier);
    void restScreenLockChanged(bool locked);
    // The agenda and player cards; in the self-check run only while a sample
    // preview or the position editor shows them.
    void refreshAgendaAndPlayerCards();

    NimboRestSoundPlayer &restSounds();
    void setRestSoundPlayer(std::unique_ptr<NimboRestSoundPlayer> player);
    // Draws 0…n−1 for "random" sound selections; tests replace it.
    std::function<int(int)> drawRandom;
    std::function<int(int)> randomDraw() const;
    std::optional<QString> playingAmbientSelection;
    QString preferredShortRestSound() const;
    void setPreferredShortRestSound(const QString &selection);
    NimboRestDuration preferredShortRestDuration() const;
    QString preferredAmbientSound() const;
    int ambientVolume() const;
    int ambientDuration() const;
    bool canControlAmbientSound() const;
    // Covers may go up now, none is up and the covers are clear.
    bool restCouldStartNow() const;
    void selectRestSound(const QString &selection);
    // The player's reason when the sound could not play.
    std::optional<QString> changeAmbientSound(const std::optional<QString> &selection, std::optional<int> volume,
                                              std::optional<int> minutes);
    // Why the preview did not start, in words for the person; nothing when it
    // started or stopped.
    std::optional<QString> toggleRestSoundPreview();
    bool isPreviewingRestSound() const { return bool(m_restSoundPreviewTimer); }
    void selectAmbientVolume(int level);
    void selectAmbientDuration(int minutes);
    void setAmbientTimer(int minutes);
    void startShortRestWithPreferredSound(NimboRestDuration duration);

    void refreshRestSessionMenus();
    std::optional<NimboAutomationResult> automationRestTools(const NimboAutomationCall &call);
    NimboAutomationResult startShortRestFromAutomation(const QJsonObject &arguments);
    NimboAutomationResult extendShortRestFromAutomation();
    NimboAutomationResult setAmbientSoundFromAutomation(const NimboAutomationCall &call);
    NimboAutomationResult setAutomationRest(bool enabled, const QString &scope);
    NimboAutomationResult setAutomationDisplayRest(bool enabled, const QString &displayID);
    NimboAutomationResult setRestScopeFromAutomation(const QJsonObject &arguments);
    NimboAutomationResult setWorkDisplayFromAutomation(const NimboAutomationCall &call);
    // "awaiting_verification" or "transitioning" while a restore is under way.
    std::optional<QString> automationPendingRestState() const;
    NimboAutomationResult automationRestResult(bool covered, const QString &scope) const;
    // The rest submenus of the status menu and the short-rest keyboard menu.
    QList<NimboDisplay> nextRestDisplays(const QList<NimboDisplay> &displays) const;
    void refreshRestScopeMenu(QAction *item);
    void refreshShortRestMenu(QAction *item);
    bool allowsRestSoundSelection() const;
    void startShortRestFromMenu();
    void showShortRestKeyboardMenu(bool ambient);
    QMenu *makeShortRestKeyboardMenu(bool ambient);
    // The sound choices of one tab as plain items, for the keyboard menu.
    void addShortRestSoundItems(QMenu *menu, bool ambient);
    NimboRestSoundMenuView::State restSoundMenuState();
    // The sound panel of the short-rest submenu while it has the sound item,
    // made now if the submenu has not opened since.
    NimboRestSoundMenuView *restSoundMenuView();
    // A new sound panel for the submenu's item: the program pops its own
    // menu up, so the item can hold it as its view.
    NimboRestSoundMenuView *makeRestSoundPanel();
    // Where a menu or panel of `size` opening from the tray icon goes.
    QPoint statusMenuPopupPoint(const QSize &size) const;
    QAction *addRestMenuCommand(QMenu *menu, const QString &title, std::function<void(Nimbrella &)> command);

    // ---- Rest schedules (main/rest-schedules) -------------------------------------
    NimboRestScheduleStore &restSchedule();
    // Sets the store's callbacks and starts its timer (once, at launch).
    void startRestSchedules();
    // Carries the meeting mode and presentation protection into the store.
    void syncRestSchedulePauses();
    // The store's attempt: a reason when the scheduled rest does not start.
    std::optional<NimboRestScheduleSkipReason> startScheduledRest(const NimboRestScheduleTarget &target);
    QList<NimboDisplay> scheduledRestDisplays(const NimboRestScheduleTarget &target) const;
    QHash<QString, QUuid> resolveScheduledStyles(const NimboRestScheduleTarget &target, const QSet<QString> &identifiers);
    bool pausesScheduledRest() const;
    bool activeCustomModePausesRestSchedules() const;
    void toggleRestSchedules();
    std::optional<QString> nextRestScheduleSkipToken(const QDateTime &at);
    void skipNextRestScheduleFromMenu(const QVariant &token);
    bool skipNextRestSchedule(const QString &token, const QDateTime &at);
    void refreshRestScheduleMenu();
    // Builds the settings window's rest schedule pane once and hands it over.
    void bindRestSchedulePage(NimbrellaSettings &window);
    void addRestScheduleFromMenu();
    void showRestScheduleHistory();
    // None when the preview shows, else the text to show.
    std::optional<QString> previewScheduledRest(const NimboRestScheduleTarget &target,
                                                const std::optional<QString> &unavailableMessage,
                                                bool showsAgendaAndReminderSamples);
    std::optional<NimboAutomationResult> automationRestScheduleTools(const NimboAutomationCall &call);
    QJsonObject automationRestSchedule(const NimboRestScheduleRule &rule);
    NimboAutomationResult createAutomationRestSchedule(const QJsonObject &arguments);
    // ---- Rest history (main/rest/Nimbrella+RestHistory.cpp) -----------------------
    NimboRestHistory &restHistory();
    // Tells the history what the rest session and its displays are now.
    void observeRestHistory();
    void showRestHistory();
    NimboRestHistoryWindow *restHistoryWindow() const { return m_restHistoryWindow.get(); }
    // The title of a scheduled rest's skip reason, for history rows.
    std::optional<QString> restScheduleSkipReasonTitle(const QString &raw) const;
    std::optional<NimboAutomationResult> automationRestHistoryTools(const NimboAutomationCall &call);

    // ---- Rest reminder cards: due reminders on the covers during a rest (main/rest) ----
    // How much of a reminder a rest cover shows; never `automatic`.
    NimboReminderVisibility reminderPresentation(bool isProtected, std::optional<bool> displayOverride,
                                                 bool honorsScheduledPresentation) const;
    bool showsAppReminderCards() const;
    // Takes a reminder due during a rest: queued for the cards or counted as
    // held back (true), or left to the caller (false).
    bool enqueueRestReminder(const HealthReminder &reminder);
    void refreshRestReminderCards(bool animatedDismissal);
    void dismissReminderToasts(bool animated);
    std::optional<HealthReminder> foregroundRestReminder() const;
    void showReminderToasts(const QList<NimboReminderToast::Item> &items);
    void renderReminderToasts();
    void snoozeRestReminder(const QUuid &id, int minutes);
    void dismissRestReminder(const QUuid &id);
    // The sample cards of the reminder preview.
    void previewReminder();
    void displayReminderPreview();
    void removeReminderPreviewItem(const QUuid &id);
    NimboRestReminderPosition restReminderPosition() const;
    NimboRestReminderDisplayTarget restReminderDisplayTarget() const;
    void setRestReminderPosition(NimboRestReminderPosition position);
    void setRestReminderDisplayTarget(const NimboRestReminderDisplayTarget &target);
    // The choices of the settings' card display pop-up.
    void syncRestReminderDisplays();
    // The status-menu refresh's reminder half: tells the engine whether the
    // covers present reminders, and hands the queue on once the rest is over.
    void refreshRestReminderPresentation();
    QList<HealthReminder> reminderPreviewItems;
    bool previewShowsAgendaAndReminderSamples = true;
    QHash<QString, NimboReminderToast *> reminderToasts;
    QList<NimboReminderToast::Item> presentedReminderItems;
    QHash<QString, NimboRestReminderPosition> reminderLayoutCorners;

    // ---- Custom modes and their entry scripts (main/modes) --------------------------
    // The custom mode in force: a copy of the saved mode taken when it was entered.
    std::optional<NimboRestScene> activeRestScene;
    // Held while the active custom mode keeps the computer awake.
    std::optional<quint32> customModePowerAssertion;
    bool previewReturnsToModeSettings = false;
    // The single road into a custom mode: menus, hot keys, rules and automation.
    NimboAutomationResult startRestSceneIfAvailable(const NimboRestScene &scene,
                                                    std::optional<quint32> shortcutRegistration = std::nullopt,
                                                    std::function<bool()> mayFinish = {},
                                                    std::function<void(bool)> completion = {});
    // A person's switch (menu, hot key): restore verification first when
    // something is covered; `verify` runs its continuation after a success.
    using ModeVerification = std::function<void(std::function<void(Nimbrella &)> continuation)>;
    void activateRestScene(const NimboRestScene &scene, std::optional<quint32> shortcutRegistration = std::nullopt,
                           ModeVerification verify = {});
    void applyUserRestScene(const NimboRestScene &scene, std::optional<quint32> shortcutRegistration);
    void selectRestScene(const QUuid &id);
    NimboAutomationResult applyRestScene(const NimboRestScene &scene);
    std::optional<NimboAutomationResult> restSceneEntryProblem(const NimboRestScene &scene) const;
    // (code, localized text) of why the mode cannot start now.
    std::optional<std::pair<QString, QString>> restSceneProblem(const NimboRestScene &scene) const;
    std::optional<QSet<QString>> restSceneTargets(const NimboRestScene &scene) const;
    bool isRestSceneActive(const NimboRestScene &scene) const;
    bool canSwitchCustomMode() const;
    void syncRestSceneMetadata(const NimboRestScene &scene);
    void presentModeSwitchFailure(const QString &message);
    // Enters daily operation with `scene` in force, or none; applies the mode's
    // policy and ends what belonged to the previous one.
    void changeOperationMode(OperationMode next, const std::optional<NimboRestScene> &scene);
    // The status menu's "退出「…」": back to daily operation.
    void exitCustomMode();
    // Creates and releases the keep-awake assertion of a custom mode.
    std::function<std::optional<quint32>()> createCustomModePowerAssertion;
    std::function<void(quint32)> releaseCustomModePowerAssertion;

    struct PendingModeScript
    {
        QUuid id, token;
        std::shared_ptr<NimboModeScript::Execution> execution;
    };
    struct DelayedModeScript
    {
        QUuid id, token;
        NimboModeScript script;
        std::optional<quint32> shortcutRegistration;
        std::optional<double> earliestStart; // uptime seconds
        bool timerArmed = false;
        std::shared_ptr<NimboModeScript::Execution> execution;
        // A key held during the run is logged once: why a script's text went
        // missing is otherwise invisible.
        mutable bool heldKeyLogged = false;
    };
    std::optional<PendingModeScript> pendingModeScript;
    std::optional<QUuid> cancellingPreCoverScript;
    std::optional<DelayedModeScript> delayedModeScript;
    // A delayed script that ended by itself, for a moment: the keys it made
    // just before its end may be handled after it.
    struct EndedModeScript
    {
        QUuid id;
        qint64 processGroup = 0;
        double until = 0; // uptime seconds
    };
    std::optional<EndedModeScript> endedModeScript;
    QHash<QUuid, NimboModeScript::Result> lastModeScriptRun;
    // The modifier keys held now; tests replace it.
    std::function<Qt::KeyboardModifiers()> scriptModeModifierFlags;
    void runModeScriptBeforeCover(const NimboModeScript &script, const NimboRestScene &scene,
                                  std::function<bool()> mayFinish, std::function<void(bool)> completion);
    void scheduleDelayedModeScript(const NimboModeScript &script, const QUuid &sceneID,
                                   std::optional<quint32> shortcutRegistration);
    void startDelayedModeScript(const QUuid &token);
    // A mode hot key was released: its delayed script may start.
    void modeHotKeyReleased(quint32 registration);
    void cancelPendingModeScript();
    void cancelDelayedModeScript();
    QJsonObject modeScriptState(const QUuid &sceneID) const;
    std::optional<NimboAutomationResult> automationModeTools(const NimboAutomationCall &call);
    QJsonObject automationRestSceneRow(const NimboRestScene &scene, const QSet<QString> &connected) const;

    // ---- Operation modes (main/modes) -----------------------------------------------
    // "daily", "meeting", "black_screen": the names of menus, shortcuts and automation.
    static QString operationModeName(OperationMode mode);
    static std::optional<OperationMode> operationModeFromName(const QString &name);
    // The guarded request every mode switch goes through; a refused request
    // leaves everything as it was. `showsPowerFailureAlert` for a person's
    // switch; `verified` when restore verification was already passed.
    void setOperationMode(OperationMode requested, bool showsPowerFailureAlert, bool verified);
    // The "Switch Mode" items (by mode name) and the toggle item in meeting mode.
    void selectOperationMode(const QString &rawMode);
    void exitMeetingMode();
    void presentBlackScreenFailure();
    NimboAutomationResult setAutomationOperationMode(OperationMode requested);
    std::optional<NimboAutomationResult> automationOperationModeTools(const NimboAutomationCall &call);
    // Held exactly while black screen is on: the displays may not sleep.
    std::optional<quint32> blackScreenPowerAssertion;
    // Scheduled system actions: paused in meeting mode, else as the custom mode says.
    NimboRestScene::Policy::SystemPlans systemPlansMode() const;
    // When a mode last paused scheduled system actions (none while they run),
    // and how many times one did.
    std::optional<QDateTime> meetingStartedAt;
    int meetingSystemScheduleGeneration = 0;
    // Filled by the system schedules: re-arm their loop, and record what fell
    // into a pause and plan again.
    std::function<void()> refreshSystemSchedules;
    std::function<void()> reconcileSystemSchedulesAfterInterruption;

    // ---- System schedules (main/system-schedules) --------------------------------------
    NimboSystemScheduleStore &systemSchedules() const;
    NimboSystemScheduleLoop &systemScheduleLoop() const;
    // The wake-daemon client.
    NimboWakemond &wakemond() const;
    bool canShowSystemActionNotices() const;
    // Notices, the submenu and the refresh timer; never runs an action.
    void refreshSystemScheduleLoop();
    void refreshWakeReservations(double now);
    // The due timer for the earliest occurrence after `after` (reference seconds).
    void armSystemActionTimer(double after);
    void performScheduledSystemActions(double at);
    NimboSystemScheduleRunner::ScheduledDecision decideScheduledSystemAction(const NimboSystemClaim &claim, double at,
                                                                             int sleepGeneration, int meetingGeneration,
                                                                             int presentationGeneration);
    void reportSystemScheduleError(const NimboSystemFailure &error);
    void respondToSystemNotice(const NimboSystemNoticeOccurrence &occurrence, const NimboSystemNoticeResponse &response);
    bool canSetSystemSchedulesPaused(bool paused) const;
    // The menu item's value: the paused state to set (a Boolean, else nothing happens).
    void toggleSystemSchedules(const QVariant &paused);
    // Throws the store's errors.
    void applySystemSchedulesPaused(bool paused);
    void startSystemSchedulesEmpty();
    void runSystemScheduleNow(const QUuid &ruleID, NimboSystemAction approvedAction);
    // Records what passed unnoticed and closes claims left behind, then re-arms.
    void reconcileSystemSchedules(bool afterLaunch);
    void systemScheduleClockChanged();
    void noteSystemScheduleSleep(bool sleeping);
    void refreshSystemScheduleMenu();
    // The settings' system-schedule page, then its history or a new rule.
    void openSystemSchedulePane(bool history);
    void reloadSystemSchedulePane();
    // Builds the settings window's system-schedule pane once and binds it.
    void bindSystemSchedulePage(NimbrellaSettings &window);
    void setSystemScheduleWakePreference(bool enabled);
    void authorizeSystemScheduleWake();
    // The pane's take-over of a rule imported from Morvit; the rule arrives switched off.
    void takeOverSystemSchedule(const QUuid &ruleID);
    std::optional<NimboAutomationResult> automationSystemScheduleTools(const NimboAutomationCall &call);
    // The three system-schedule tools on a given store (none: the controller's).
    NimboAutomationResult performSystemScheduleAutomation(const QString &tool, NimboSystemScheduleStore *store);
    // Seconds without keyboard or pointer input, none where the session cannot tell.
    std::optional<double> physicalInputIdleSeconds() const;
    // No physical input after the uptime instant `since` (seconds).
    bool hasNoPhysicalInput(double since) const;

    // ---- Idle mode (main/modes) ------------------------------------------------------
    // The custom mode idle mode entered, recognised by its display session.
    struct IdleModeSession
    {
        QUuid sceneID;
        std::optional<QUuid> displaySessionID;
        double enteredAt = 0; // uptime seconds
    };
    const NimboIdleModePreferences &idleModePreferences();
    // False when refused (covers up, settings unavailable, minutes not a choice).
    bool setIdleModePreferences(const NimboIdleModePreferences &preferences);
    // The supervision step; the check timer calls it without a reset.
    void refreshIdleMode(bool resetCountdown);
    void scheduleIdleModeCheck(double after);
    // Seconds until the next check, none when no check is armed.
    std::optional<double> idleModeCheckDue() const;
    // Ends the idle session on input; true when it did.
    bool restoreIdleModeAfterInput();
    bool ownsIdleModeSession() const;
    QJsonObject idleModeAutomationSummary();
    std::optional<NimboAutomationResult> automationIdleModeTools(const NimboAutomationCall &call);
    NimboAutomationResult setIdleModeFromAutomation(const QJsonObject &arguments);
    NimboIdleModeClock idleModeClock;
    std::optional<IdleModeSession> idleModeSession;
    // Filled by the mode-rules settings: new idle preferences to show.
    std::function<void()> idleModePreferencesChanged;

    // ---- Custom modes in menus and settings (main/modes) ---------------------------
    struct ModeDisplayDetail
    {
        QString name, shortName, style;
        bool isBuiltIn = false;
        bool isConnected = false;
        bool operator==(const ModeDisplayDetail &) const = default;
    };
    // One line per connected display (in the given order), then the mode's disconnected ones.
    static QList<ModeDisplayDetail> modeDisplayDetails(const NimboRestScene &scene, const QList<NimboDisplay> &connected,
                                                       const QHash<QUuid, QString> &styleNames,
                                                       const std::function<QString(const NimboDisplay &)> &displayName);
    static QStringList modeBehaviorDetails(const NimboRestScene::Policy &policy);
    // The summary rows of the first three connected displays, like neighbours grouped.
    static QList<std::pair<QString, QString>> modeSummaryRows(const QList<ModeDisplayDetail> &details);
    // The summary beneath a custom mode's item, which also describes the item to a screen reader.
    static void addModeSummary(const QList<std::pair<QString, QString>> &rows, const std::optional<QString> &note,
                               QMenu *menu, QAction *item);
    // Where the mode picker opens: its top-left corner (y grows downwards).
    static QPointF modeMenuAnchor(const QRectF &visible, const std::optional<QRectF> &iconFrame, double menuWidth);
    QHash<QUuid, QString> styleNames();
    void refreshOperationModeMenu();
    void refreshRestScenesMenu();
    void openModeMenu();
    // The status menu opened by its shortcut, where the tray icon is (at
    // the pointer without a tray host), starting on its first item.
    void openStatusMenuFromKeyboard();
    // Shows a mode shortcut's registered combination on its menu item.
    void applyModeKeyEquivalent(QAction *item, const QString &shortcutID) const;
    // The Modes page of the settings window; without a list the stored modes.
    void syncModeSettings(const std::optional<QList<NimboRestScene>> &scenes = std::nullopt);
    std::optional<QString> previewModeScene(const NimboRestScene &scene, bool returnsToModeSettings);
    void previewModeFromSettings(const QUuid &id, QWidget *sender);
    void editModeFromSettings(const QUuid &id);
    void createRestScene();
    void presentRestSceneEditor(const std::optional<NimboRestScene> &scene);
    // Runs the editor; tests replace it.
    std::function<std::optional<NimboRestSceneEditorResult>(const NimboRestSceneEditorRequest &)> promptRestSceneEditor;
    void moveRestScene(const QUuid &id, int offset);
    void deleteRestScene(const QUuid &id);
    void confirmModePreferenceRemoval(const QString &name, const std::optional<QString> &detail,
                                      std::function<void()> commit);
    void removeRestScene(const QUuid &id);
    // Filled by mode rules and idle mode: whether they name a mode, and what
    // they do once it is gone.
    std::function<bool(const QUuid &)> restSceneIsReferenced;
    std::function<void(const QUuid &)> restSceneRemoved;
    // The Modes page as last built; it is rebuilt only when this changes.
    std::shared_ptr<NimboModeSettingsState> modeSettingsState;

    // ---- Restore protection ----------------------------------------------------
    RestoreAuthentication &restoreAuthentication();
    NimboRestorePINStore &restorePINStore();
    // A verification (system authentication or PIN) is open.
    bool restoreAuthenticationPending() const;
    // "verifyRestore", or the protection in force when the running rest began
    // (only a verified change switches it off during the rest).
    bool isRestoreVerificationOn() const;
    bool verifiesProtectedRest() const;
    bool hasProtectedRest() const;
    std::optional<int> restorePINLength() const;
    // Runs `then` only after the owner proved themselves.
    void verifyRestore(const QString &reason, std::function<void(Nimbrella &)> then);
    bool requestRestAuthentication(const QString &reason, std::function<void(bool)> completion);
    bool requestPIN(int length, QWidget *parent, std::function<void(bool)> completion);
    void setAuthenticationPresentation(bool active, bool inlinePIN);
    // Ends an open verification as failed (display change, lock, quitting).
    void cancelRestoreVerification();
    QPointer<NimboPINChallengeView> activePINChallenge;
    QPointer<QWidget> pinFallbackPanel;

    // Restore verification settings: the settings window reports intent and
    // these carry it out; weakening protection needs the verification in force.
    void changeRestoreVerification(bool enabled);
    void configureRestorePIN(QWidget *window);
    void enableSystemRestoreVerification(QWidget *window);
    void verifyRestoreSetting(const QString &reason, QWidget *window, std::function<void(bool)> completion);
    bool requestSystemRestoreSetting(const QString &reason, std::function<void()> willPrompt,
                                     std::function<void(bool)> completion);
    void applyRestoreVerification(bool enabled);
    void removeRestorePIN();
    void presentRestorePINSetup(QWidget *window, bool verificationWasEnabled);
    QPointer<NimboPINSetupSheet> pinSetupSheet;
    // Binds the settings window's protection callbacks and pushes their state.
    void bindRestoreProtectionSettings(NimbrellaSettings &window);
    // Accepted only while nothing is covered, previewed or being verified; the
    // window is told the stored options either way.
    void changeProtectedRestOptions(const NimboProtectedRestOptions &options);

    // The restore button and its panel, and the pointer over the covers.
    void showRestoreButton(const NimboDisplay &display);
    void positionRestoreButton(const NimboDisplay &display);
    // Where the button of `size` goes on a display (screen coordinates).
    QRect restoreButtonFrame(const NimboDisplay &display, QSize size) const;
    std::optional<RestoreButtonStyle> restoreButtonImageStyle() const;
    void setRestoreButtonVisible(bool visible, bool animated);
    // How long the button stays without activity before it hides.
    double restoreButtonQuietSeconds() const;
    void syncRestorePanel(const QList<NimboDisplay> &displays);
    // Follows the pointer from its events over the covers; timers only for
    // the quiet spells after which the button and the pointer hide.
    void startPointerTracking();
    void stopPointerTracking();
    void updateRestoreButton(double now, const QPoint &pointer);
    void updateCoverPointer(double now, const QPoint &pointer);
    RestorePanel *restorePanel() const;
    RestoreButton *restoreButton() const;
    bool restoreButtonVisible = false;
    double restoreButtonLastActivity = 0;
    double coverPointerLastActivity = 0;
    std::optional<QPoint> restoreButtonPointer;
    bool isPointerTracking() const { return bool(m_pointerWatch); }
    // Where the pointer is, in screen coordinates (tests replace it).
    std::function<QPoint()> pointerLocation;

    // ---- Keyboard protection -----------------------------------------------------
    bool keyboardProtectionEnabled() const;
    // The settings switch: stores the option, tells the window, applies it.
    void setKeyboardProtectionEnabled(bool enabled);
    // Holds the keyboard while every display is covered and nothing needs it.
    void refreshKeyboardProtection();
    void syncKeyboardProtectionSettings();
    bool allowsProtectedShortcut(int key, Qt::KeyboardModifiers modifiers);
    // A key the active custom mode's delayed entry script made passes.
    bool allowsDelayedModeScriptEvent(const QKeyEvent &event) const;
    // Whether a synthetic key of the process group `sender` is the running
    // entry script's, to pass; `logsHeld`: a key held is logged (once a run).
    bool allowsDelayedModeScriptSender(qint64 sender, bool logsHeld = false) const;
    // Whether a delayed entry script's keys may pass now (it runs, or has
    // just ended), whichever program made them.
    bool delayedModeScriptMayType() const;
    NimboKeyboardGuard &keyboardGuard();
    // The invisible window that keeps the keyboard where no grab is possible.
    QPointer<QWidget> keyboardPanel;
    bool isModeMenuOpen = false;
    // Whether a key is one of the program's registered global hot keys (set by them).
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> isRegisteredHotKey;
    // Keyboard focus left `previous` for `current` (none: another program).
    void keyboardCoverResigned(QWindow *previous, QWindow *current);

    // ---- Position editor controls on the restore panel --------------------------
    struct PositionEditor
    {
        NimboPositionTarget target = NimboPositionTarget::clock;
        QString display;
        // Set when the editor works on a style in the style editor.
        std::function<void(std::optional<QPointF>)> commitToDraft;
    };
    std::optional<PositionEditor> positionEditor;
    // The on-cover position editor's reset and done buttons.
    void resetEditedPosition();
    void finishPositionAdjustment();
    // Starts editing where an item of the global cover look sits, on the
    // cover of `screen` (else of the first display that would rest).
    void editPosition(NimboPositionTarget target, QScreen *screen);
    void editClockDate(QScreen *screen);
    // A dragged point of the style a style editor places; kept in the preview only.
    void saveStylePreviewPosition(QPointF point);
    // `visibleFrame`: the edited display's frame less its panels.
    void showPositionEditorControls(RestorePanel *panel, CoverWindow *cover, const QRect &visibleFrame,
                                    NimboPositionTarget target);

    // ---- Cover options: what the covers show -------------------------------------
    std::optional<NimboDisplayStyle> defaultDisplayStyle() const;
    bool updateDefaultDisplayStyle(const std::function<void(NimboDisplayStyle &)> &edit);
    NimboTextConfiguration presentedNimboText() const;
    NimboClockConfiguration presentedNimboClock() const;
    void toggleNimboText();
    void toggleNimboClock();
    // `text` for the cover text, anything else for the clock; false when refused.
    bool setTextOrClockVisibility(NimboPositionTarget target, bool enabled);
    bool hasDisplayStylePreview() const;
    QString displayName(const NimboDisplay &display, const QList<NimboDisplay> &among) const;
    QString restAppearanceName(const NimboDisplay &display) const;

    // ---- Cover look: the global look's setters and the style menu ----------------
    // Each setter stores at once and never refuses: its callers decide whether
    // a change is allowed now.
    void setNimboStyle(NimboStyle style);
    void setNimboAppearance(const NimboAppearance &appearance);
    void setNimboText(const NimboTextConfiguration &text);
    void setNimboClock(const NimboClockConfiguration &clock);
    void setRandomAppearance(const NimboRandomAppearance &random);
    // `text` for the global text, anything else for the global clock.
    void switchGlobalTextOrClock(NimboPositionTarget target, bool enabled);
    // The style menu's background items; ignored in black-screen mode.
    void selectStyle(const QString &rawStyle);
    void refreshNimboOptions();
    void refreshOverlayOptions();
    void refreshSavedStyleMenu();
    void showDisplayStyleLibrary();
    void showDisplayStyleAssignments();
    bool canChangeDisplayStyle() const;
    // No display: the default style (required); with a display: its own
    // style, none = follow the default.
    NimboAutomationResult setDisplayStyle(const std::optional<QUuid> &styleID, const std::optional<QString> &displayID);
    QList<QPointer<QAction>> savedStyleMenuItems;
    std::optional<NimboAutomationResult> performStyleAutomation(const NimboAutomationCall &call);
    NimboAutomationResult setOverlayByAutomation(const NimboAutomationCall &call);
    NimboAutomationResult setAppearanceByAutomation(const QJsonObject &arguments);
    NimboAutomationResult setRandomAppearanceByAutomation(const NimboAutomationCall &call);
    // A fixed background kind: random backgrounds end, the kind applies.
    void selectFixedAppearance(NimboStyle style);
    // Stores "showMenuBarIcon" and shows or hides the status item.
    void setMenuBarIconVisibility(bool shown);
    // Tells an opened settings window whether the icon shows and which
    // shortcut leads back when it does not.
    void syncMenuBarSettings();
    // Stores "allowsMouseThrough" and applies it to the covers that are up.
    void setMouseThrough(bool allowed);

    // ---- Display menu and first launch ---------------------------------------------
    // The status menu's per-display submenu: one item per display that covers
    // or uncovers it.
    void refreshDisplayMenu();
    // A display identifier (string) toggles that display's cover.
    void toggleDisplayFromMenu(const QVariant &representedObject);
    // Nothing of an earlier launch is stored in the settings.
    static bool isFirstSetup(const UserDefaults &store);
    // Writes the starting look and card choices on a first setup; false
    // (writing nothing) otherwise.
    static bool applyFirstSetupDefaults(UserDefaults &store);

    // ---- Quick setup -------------------------------------------------------------------
    // Applies what the user changed from `opening`; refused (silently) while
    // covers, a preview or a restore verification are up.
    void applyOnboarding(const NimboOnboardingOptions &options, const NimboOnboardingOptions &opening);
    void applyOnboardingAppearance(const NimboOnboardingOptions &options, const NimboOnboardingOptions &opening);

    // ---- Shortcuts: bindings and display numbers ---------------------------------
    // The digit keys 1…9; display number n uses element n - 1.
    static constexpr std::array<quint32, 9> digitCodes{18, 19, 20, 21, 23, 22, 26, 28, 25};
    static inline const QString scopeShortcutID = QStringLiteral("scope");
    static inline const QString allDisplaysShortcutID = QStringLiteral("allDisplays");
    static inline const QString modePickerShortcutID = QStringLiteral("mode.picker");
    using DisplaySlots = QMap<QString, int>;
    // "displayShortcutSlots", taken whole or not at all.
    DisplaySlots displaySlots() const;
    // The binding in force for a shortcut; `numbers` replaces the stored numbers.
    std::optional<ShortcutBinding> configuredShortcut(const QString &id, const std::optional<DisplaySlots> &numbers = std::nullopt) const;
    std::optional<ShortcutBinding> defaultShortcut(const QString &id, const std::optional<DisplaySlots> &numbers = std::nullopt) const;
    // A default another shortcut took explicitly, so it stays unregistered.
    bool isShadowedShortcutDefault(const QString &id, const ShortcutBinding &binding,
                                   const std::optional<QStringList> &modeIDs = std::nullopt) const;
    QStringList modeShortcutIDs() const;
    // The stored "displayShortcutBindings" entries.
    QMap<QString, ShortcutBinding> displayBindings() const;
    // Connected displays by number, then built-in first, then identifier.
    QList<NimboDisplay> orderedDisplays() const;
    NimboAutomationResult setDisplayNumber(int number, const QString &displayID);
    // Registers the hot keys again and refreshes what shows the numbers.
    void displayNumbersChanged();
    // Hands out display numbers, migrates first-run defaults and keeps the
    // registered hot keys equal to the configured ones.
    void refreshHotKeys();
    void registerWantedHotKeys();
    // At launch: the hot-key handler, then the first refresh.
    void startHotKeys();
    void installHotKeyHandler();
    // False when the system or another shortcut of ours holds the combination.
    bool registerShortcut(const QString &id, const ShortcutBinding &binding);
    void unregisterShortcut(const QString &id);
    void hotKeyPressed(quint32 registration, bool repeated);
    // Registered, and held by the desktop where it confirms bindings itself.
    bool isShortcutBound(const QString &id) const;
    // The program the desktop gave the shortcut's key to instead, if it says.
    QString shortcutHolder(const QString &id) const;
    // The same, once a desktop that confirms bindings later has answered
    // (waits at most 10 s); for the self-check.
    bool awaitShortcutBinding(const QString &id);
    void hotKeyBindingsChanged();
    // What the shortcut does, as its row on the Shortcuts page names it.
    QString shortcutTitle(const QString &id) const;
    void hotKeyReleased(quint32 registration);
    void performShortcut(const QString &id, quint32 registration);
    // The shortcuts page: its rows and its edits (a returned text is the refusal).
    QList<ShortcutSetting> shortcutSettings() const;
    std::optional<QString> saveShortcut(const QString &id, const ShortcutBinding &binding);
    void clearShortcut(const QString &id);
    std::optional<QString> restoreShortcut(const QString &id);
    void resetShortcuts();
    void removeStoredShortcut(const QString &id);
    void bindShortcutSettings(NimbrellaSettings &window);
    // Covers or uncovers one display (digit shortcuts, the display menu).
    void toggleDisplay(const QString &identifier);
    struct RegisteredShortcut
    {
        quint32 registration = 0;
        ShortcutBinding binding;
    };
    // The hot keys registered now, by shortcut identifier.
    QMap<QString, RegisteredShortcut> hotKeys;
    QSet<quint32> pressedModeHotKeys;
    quint32 registrationID = 0;
    bool hotKeyHandlerInstalled = false;
    // What other subsystems do for shortcuts this controller does not act on
    // itself (reminders, modes), by identifier or "mode." for custom modes.
    QHash<QString, std::function<void(const QString &id, quint32 registration)>> shortcutActions;
    std::optional<NimboAutomationResult> performDisplayListAutomation(const NimboAutomationCall &call);

    // ---- Presentation protection ------------------------------------------------
    NimboPresentationProtection presentationProtection;
    // The last mirroring state the protection was refreshed with.
    bool presentationIsMirrored = false;
    bool presentationProtectionEnabled() const;
    void setPresentationProtectionEnabled(bool enabled);
    void refreshPresentationProtection(bool mirrored);
    bool isMirroring() const;
    // The launch refresh; afterwards every display change refreshes.
    void startPresentationProtection();
    void refreshMeetingStatusMenu();
    std::optional<NimboAutomationResult> performPresentationAutomation(const NimboAutomationCall &call);

    // ---- Cards on the covers: positions, destinations, switches (main/cards) ----
    // The card whose global position is meant.
    enum class OverlayCard { agenda, player };
    NimboOverlayCardPosition overlayCardPosition(OverlayCard card) const;
    // The unit point of the card's current position (its custom point when custom).
    QPointF currentCustomPoint(OverlayCard card) const;
    void setOverlayCardPosition(NimboOverlayCardPosition position, OverlayCard card);
    void setOverlayCardPoint(QPointF point, OverlayCard card);
    NimboCardDestinations::Destination
    cardDestinations(const NimboRestReminderDisplayTarget &target, const QList<NimboDisplay> &among,
                     const std::optional<QString> &previous, bool globallyVisible, bool appliesLocalVisibility,
                     std::optional<bool> scheduledVisibility, bool coveredOnly,
                     const std::function<std::optional<bool>(const NimboDisplayStyle &)> &localVisibility) const;
    NimboCardDestinations::Destination restReminderDestinations();
    NimboCardDestinations::Destination playerDestinations();
    NimboRestReminderPosition effectiveRestReminderPosition(const QString &identifier) const;
    NimboRestReminderDisplayTarget nimboPlayerDisplayTarget() const;
    // The automation tools of reminder delivery, the rest cards' corner and
    // displays, the overlay cards' positions and the waiting rest cards.
    std::optional<NimboAutomationResult> automationCardTools(const NimboAutomationCall &call);
    NimboAutomationResult setReminderDeliveryFromAutomation(const QJsonObject &arguments);
    NimboAutomationResult setReminderBackdropFromAutomation(const QJsonObject &arguments);
    NimboAutomationResult setOverlayCardPositionFromAutomation(const QJsonObject &arguments);
    NimboAutomationResult pendingRestRemindersForAutomation() const;
    NimboAutomationResult dismissRestReminderFromAutomation(const QJsonObject &arguments);
    // A card display target read from "mode" and "display_id", or the refusal;
    // and the answer that reports a target.
    std::variant<NimboRestReminderDisplayTarget, NimboAutomationResult> automationDisplayTarget(const QJsonObject &arguments) const;
    static NimboAutomationResult automationDisplayTargetResult(const NimboRestReminderDisplayTarget &target);
    // The displays chosen automatically for the cards, kept while they stay covered.
    std::optional<QString> automaticReminderDisplay;
    std::optional<QString> automaticPlayerDisplay;
    // Card names: "calendar_events", "reminder_items", "player", "battery", "app_reminders".
    void setCardVisibility(const QString &card, bool enabled, bool enablesAgenda, bool globalOnly);
    void toggleCardVisibility(const QString &card);
    bool isCardShown(const QString &card) const;
    // How much of a reminder rest covers show, chosen in the settings window.
    void setGlobalReminderVisibility(NimboReminderVisibility visibility);
    void refreshCardVisibilityItems();
    // The overlay overrides of the scheduled rest running or previewed now.
    std::optional<NimboRestScheduleOverlays> overlayOverridesInForce() const;
    // The calendar agenda and its cards (main/cards/Nimbrella+Agenda.cpp).
    NimboAgendaStore &agenda();
    void setAgendaCard(NimboAgendaKind kind, bool enabled, bool enablesAgenda);
    bool agendaCardWanted(NimboAgendaKind kind) const;
    void refreshAgendaPresentation();
    void renderAgenda();
    void renderAgenda(const NimboDisplay &display, CoverWindow *cover, const std::optional<QString> &primary,
                      bool sharesCornerWithReminders);
    bool canPresentAgenda() const;
    std::optional<QString> defaultAgendaDisplay(const QList<NimboDisplay> &displays) const;
    bool presentsAgendaCard(NimboAgendaKind kind, const NimboDisplay &display, const std::optional<QString> &primary);
    void dismissAgendaCard(NimboAgendaKind kind, const QString &displayID);
    void updateAgendaCloseHover(const QPoint &pointer);
    // A cover preview that shows the agenda cards (samples where no calendar is chosen).
    void previewAgenda();
    // Brings the settings window back after a system permission prompt started
    // from it; none when the window does not take part.
    std::function<void()> returnFocusAfterSettingsPermission(bool allowsSystemSettings);
    // The content-sources bindings of the settings window.
    void bindAgendaSettings(NimbrellaSettings &window);
    // Hands the agenda's preferences and sources to the content-sources page.
    void syncAgendaSettings(std::optional<NimboAgendaKind> completingAccessRequest = std::nullopt);
    // Asks for a calendar folder (file dialog), reads it and keeps it for later runs.
    void addAgendaFolder();
    // Agenda cards closed during a preview: of the global look, and per display and style.
    QSet<NimboAgendaKind> hiddenAgendaPreviewCards;
    QHash<QString, QHash<QUuid, QSet<NimboAgendaKind>>> hiddenAgendaDisplayCards;
    // ---- The player card on the covers (main/cards/Nimbrella+PlayerCard.cpp) --------
    // The now-playing engine, made on first use with its callbacks bound.
    NimboPlayer &nimboPlayer();
    // The card of each display that is a target now, by display identifier
    // (children of the controller).
    QMap<QString, NimboPlayerPanel *> nimboPlayerPanels;
    NimboPlayerPresentation playerPresentation = NimboPlayerPresentation::compact;
    bool canPresentNimboPlayer();
    // Engine on exactly while the card may show outside a preview; the card
    // then follows the engine's state.
    void refreshNimboPlayer();
    // The same on the main thread's next turn.
    void refreshNimboPlayerLater();
    void showNimboPlayer(const std::optional<NimboPlayerState> &state);
    // False in a preview, when the card may not show, or when none is shown.
    bool setPlayerPresentation(NimboPlayerPresentation presentation);
    // Back to compact with the engine's artwork off (no rest covers shown).
    void resetPlayerPresentation();
    void setNimboPlayerEnabled(bool enabled);
    void setNimboPlayerDisplayTarget(const NimboRestReminderDisplayTarget &target);
    // What every preview shows instead of a real track.
    static NimboPlayerState nimboPlayerSampleState();
    // The settings window's player rows: the display choices and the access check.
    void syncNimboPlayerDisplays();
    void checkNimboPlayerAccess();
    void bindNimboPlayerSettings(NimbrellaSettings &window);
    // Sleep, wake, session and display-sleep changes: the awake flags and
    // everything on the covers that may animate, poll or show.
    enum class EnvironmentChange { willSleep, didWake, sessionBecameActive, sessionResignedActive, screensDidSleep,
                                   screensDidWake };
    void nimboPlayerEnvironmentChanged(EnvironmentChange change);
    std::optional<NimboAutomationResult> automationPlayerTools(const NimboAutomationCall &call);
    bool batteryCardEnabled() const;
    void setBatteryCardEnabled(bool enabled);
    void refreshBatteryIndicators();

    // ---- Keep-awake and rest power (main/rest/Nimbrella+RestPower.cpp) ----------
    enum class KeepAwakeMenuScope { global, rest };
    NimboRestPowerController &keepAwake() const;
    NimboRestPowerController &restPower() const;
    bool powerChangesBlocked() const;
    // False when refused; the launch choice follows `atLaunch`, else what is stored.
    bool setKeepAwakeMode(NimboRestPowerMode newMode, std::optional<bool> atLaunch = std::nullopt,
                          std::optional<bool> onlyOnAC = std::nullopt);
    void applyKeepAwakeMode(NimboRestPowerMode newMode, bool onlyOnAC);
    bool setKeepAwakeTiming(NimboKeepAwakeTiming timing);
    void selectKeepAwakeMode(const QString &rawMode);
    void restoreSavedKeepAwake();
    std::optional<KeepAwakeMenuScope> keepAwakeMenuScope() const;
    int configuredKeepAwakeScopes() const;
    bool isKeepingAwake() const;
    void selectRestPowerMode(const QString &rawMode);
    bool applyRestPower(const NimboRestPowerPreferences &preferences);
    void refreshRestPowerPresentation();
    void refreshKeepAwakeMenu();
    // The view of the status menu's keep-awake entry, and its highlight
    // following the menu's.
    static QWidget *makeKeepAwakeMenuRow();
    NimboKeepAwakeMenuRow *keepAwakeMenuRow() const;
    void followKeepAwakeRowHighlight();
    void updateRestHistoryPower();
    NimboRestHistory::Power restHistoryPowerState() const;
    void refreshRestWakeInterruption();
    // The restore button and panel on that screen, which rest cards keep clear of.
    QList<QRectF> restCardObstacles(QScreen *screen) const;
    void stopBatteryNotifications();
    bool receivesBatteryNotifications() const;
    std::optional<NimboBatterySnapshot> presentedBattery() const;
    NimboRestBatteryPreferences batteryDisplayPreferences() const;
    void setBatteryDisplay(const NimboRestBatteryPreferences &preferences);
    void stopPowerControllers();
    void bindRestPowerSettings(NimbrellaSettings &window);
    // The power, battery, cover text and clock tools.
    std::optional<NimboAutomationResult> performPowerAutomation(const NimboAutomationCall &call);
    NimboAutomationResult setTextForAutomation(const NimboAutomationCall &call);
    NimboAutomationResult setClockStyleForAutomation(const NimboAutomationCall &call);
    // Filled by the part that owns it: whether a custom mode holds its power assertion.
    std::function<bool()> customModeHoldsPower;
    // The battery card of one cover, from `presentedBattery()` and the card's settings.
    void applyBattery(CoverWindow *cover);
    std::optional<QRectF> batteryCardFrame(const CoverWindow *cover) const;

    // ---- Media on the covers (main/media/Nimbrella+MediaCovers.cpp) ------------
    // The online video a surface of this kind and look plays, if any.
    std::optional<NimboYouTubeVideo> youTubeVideo(NimboStyle kind, const NimboAppearance &appearance) const;
    // The display among these whose media backdrop may be heard.
    std::optional<quint32> mediaAudioDisplay(const QList<NimboDisplay> &displays) const;
    // Pauses online video on every cover while something more important is on
    // screen or nobody can watch, and lets it play again afterwards.
    void syncYouTubePlayback(bool anticipatingSystemNotice = false);
    // The playing full-screen online video that Escape in `window` pauses, if any.
    NimboYouTubeCoverView *fullScreenVideoForEscape(const QWidget *window) const;
    // Gives the media sound to one cover at most; `rebuild` runs between
    // silencing the others and granting it.
    void assignMediaAudio(const QList<NimboDisplay> &displays, const std::function<void()> &rebuild);

    // ---- Mode rules and workplaces (main/modes) -----------------------------------
    NimboWorkplaceStore &workplaceStore();
    // At launch: the rule timer, the first recall and what re-arms them.
    void startModeRules();
    // Re-arms the one rule timer for the earliest next rule time.
    void scheduleModeRules();
    // When the rule timer fires next (reference seconds), none without one.
    std::optional<double> modeRuleTimerFireDate() const;
    void modeRuleTimerFired(const QList<NimboModeRule> &due, double occurrence, const CalendarMath &calendar);
    void runModeRule(const NimboModeRule &rule, double occurrence, bool missed);
    // The first reason that makes running the rule now a skip.
    std::optional<NimboModeRuleExecution::Reason> modeRuleBlocker(const NimboModeRule &rule, bool targetAvailable,
                                                                  bool checksIdle) const;
    QList<NimboModeRuleChoice> modeRuleChoices();
    std::optional<QString> previewModeRule(const NimboModeRule &rule);

    // The connected display group, none while mirrored or unidentifiable.
    std::optional<QStringList> workplaceFingerprint() const;
    bool canRecallWorkplace() const;
    void scheduleWorkplaceRecall();
    bool isWorkplaceRecallScheduled() const;
    // A recall owed while recall was not allowed runs once it is.
    void retryOwedWorkplaceRecall();
    void recallCurrentWorkplace();
    std::optional<NimboWorkplace> saveCurrentWorkplace(const QString &named);
    void promptSaveWorkplace();
    void promptDeleteWorkplace(const QUuid &id);
    std::optional<NimboWorkplace> setWorkplaceIcon(NimboWorkplace::Icon icon, const QUuid &id);
    void syncWorkplaceSettings();
    NimboWorkplaceSettings *makeWorkplaceSettings();
    bool workplaceRecallPending = false;
    std::optional<QStringList> recognizedWorkplaceFingerprint;
    QPointer<NimboWorkplaceSettings> workplaceSettingsCard;
    // Asks for a workplace name (message, prefilled name); none when cancelled. Tests replace it.
    std::function<std::optional<QString>(const QString &message, const QString &name)> promptWorkplaceName;

    // The mode-rules page and the workplace card of the settings window.
    bool canEditModeRules() const;
    void bindModeRulesPage(NimbrellaSettings &window);
    void syncModeRulesSettings();
    NimboModeRulesView *modeRulesView() const;
    void bindIdleModeSettings(NimboModeRulesView &page);
    void syncIdleModeSettings(NimboModeRulesView &page, bool canEdit);

    std::optional<NimboAutomationResult> workplaceAutomation(const NimboAutomationCall &call);
    QJsonObject automationModeRuleRow(const NimboModeRule &rule, const QList<NimboRestScene> &scenes,
                                      const QList<NimboWorkplace> &profiles, double checkedAt,
                                      const CalendarMath &calendar) const;

    // ---- Configuration profiles, folder, reload and reset (main/configuration) ----
    NimboConfigurationProfileStore configurationProfiles();
    NimboConfigurationFolder configurationFolder();
    // The folder's profiles as last read, the operation in flight and its polling.
    NimboSynchronizedConfigurations &synchronizedConfigurations();
    NimboConfigurationPanels configurationPanels;
    void bindConfigurationSettings(NimbrellaSettings &window);
    void refreshConfigurationProfiles();
    std::optional<NimboConfigurationProfile> configurationProfile(const QUuid &id);
    void applyConfigurationProfile(const NimboConfigurationProfile &profile);
    void deleteConfigurationProfile(const NimboConfigurationProfile &profile,
                                    const std::optional<QByteArray> &synchronizedBookmark);
    void reportConfigurationDeletionError(const NimboConfigurationError &error);
    void exportConfiguration(QWidget *window);
    void importConfiguration(QWidget *window);
    // The warning of a failed user action; `title` is a text key, `details` already localised.
    void showConfigurationError(const QString &title, const std::optional<QString> &details);
    void updateConfigurationFolderMonitoring(bool visible);
    void refreshConfigurationFolder();
    void chooseConfigurationFolder(QWidget *window);
    void disconnectConfigurationFolder();
    void reloadConfiguration(AppLanguage previousLanguage, bool activateSettings);
    void resetConfiguration();
    void finishResetConfiguration(bool activateSettings);

    // ---- Updates -------------------------------------------------------------
    // Created on first use and kept for the life of the process.
    NimboUpdates &updates();
    // The installation the update controller is made for; tests give their own.
    std::function<NimboApplicationBundle()> updateBundle = NimboApplicationBundle::main;
    // Whether update interface and relaunches may appear now.
    bool canInterruptForUpdates() const;
    void refreshUpdateInterruptionPolicy();
    // The status menu's update item and the about page's update row follow
    // the update controller.
    void syncUpdatePresentation();
    void bindUpdateSettings(NimbrellaSettings &window);
    void checkForUpdates();

    // ---- General and about pages (main/shell/Nimbrella+GeneralSettings.cpp) ---
    void bindGeneralSettings(NimbrellaSettings &window);
    // Shows the stored mouse-through and pointer choices on an opened page.
    void syncGeneralCoverOptions();
    // After a language change: the settings window, the status menu and the
    // application menu made again, the window back on the language picker.
    void rebuildForLanguage();
    // The diagnostics report of this moment; none when it cannot be made.
    std::optional<QString> makeDiagnosticReport();

    // ---- Self-check: "--preview-test" (main/self-check) --------------------------
    // The suite a self-check uses; none when the name given cannot serve.
    static std::optional<QString> selfCheckSuiteName();
    void runPreviewTest();
    void runPreviewChecks(const NimboPreviewBaseline &baseline);
    // Ends the process with `status` once the event loop returns.
    void endPreviewRun(int status);
    bool matchesScreens(const QList<QRectF> &frames) const;
    // Presses or releases a registered hot key as the key itself would.
    bool dispatchTestHotKey(const QString &id, bool pressed);
    // Scenarios: each puts back what it changed and tells whether it passed.
    bool testDisplayNumbering(const QString &first, const QString &last);
    bool testMeetingMode(const std::optional<NimboDisplay> &display);
    bool testPresentationProtection();
    bool testRandomRestAppearance();
    bool testProtectedRest(const std::optional<NimboDisplay> &display);
    bool testShortRest();
    bool testScheduleAndReminderDefaults();
    bool testScheduledRest();
    bool testScheduledNamedStyle(const NimboDisplay &display);
    bool testWorkDisplayRest();
    bool testAutomaticBrightnessPreferences();
    bool testRestReconnect();
    bool testModeShortcuts();
    // Reminders queued during a rest, after the reminder checks below.
    bool testRestReminderQueue();
    bool testReminderListOrdering();
    bool testReminderBackdrop();
    // Ends with testAutomationReminderScheduling, whose outcome it returns.
    bool testCustomReminderBody();
    bool testAutomationReminderScheduling();
    bool testReminderDatePostponement();
    bool testPlayerPresentation();
    bool testYouTubeCover(const std::optional<NimboDisplay> &display);
    bool testStyleContentSamples(const std::optional<NimboDisplay> &display);
    bool testStylePositionPreview(const std::optional<NimboDisplay> &display);
    bool testDisplayStyleMenu();
    bool testRestScenes();
    bool testBehaviorOnlyMode(const NimboDisplay &display);
    bool testModeRuleAutomation(const NimboRestScene &scene);
    bool testOnboardingLaunchPolicy();
    bool testRestAutomation();
    bool testDisplayAutomationControls();
    bool testHealthReminderText();
    bool testRestHistoryAutomation();
    bool testSkipNextRestSchedule();
    bool testSystemScheduleAutomation();
    bool testSystemSchedulePauseMenu();
    // Entry scripts through configuration capture and apply, on two throw-away suites.
    bool testModeScriptConfiguration();
    // The last scenario: its outcome goes to `completion`, once, later.
    void testEntryScriptShortcuts(std::function<void(bool)> completion);

    // ---- Settings store and stored state (shell) -----------------------------
    UserDefaults &defaults;
    const quint32 defaultModifiers;

    NimboMode mode = NimboMode::clear;
    OperationMode operationMode = OperationMode::daily;
    bool screenIsLocked = false;
    bool systemAwake = true;
    bool playerSessionActive = true;
    bool playerDisplaysAwake = true;
    bool settingsOpened = false;
    bool automationRunning = false;
    bool automationStartFailed = false;
    bool systemScheduleTerminating = false;
    bool restoreButtonAuthenticationActive = false;
    bool coverPointerHidden = false;

private:
    static UserDefaults &chooseSettingsStore(const QStringList &arguments);
    void loadGlobalLook();
    // Profiles are applied and settings reset only with nothing covered,
    // previewed or being verified; a refusal is said on the page.
    bool canReplaceConfiguration() const;
    void refuseConfigurationChange();
    void showConfigurationFolderName(const std::optional<QString> &name);
    void observeSession();
    TerminateReply prepareToTerminate();
    void finishTermination();

    Platform &m_platform;
    const QStringList m_launchArguments;
    std::unique_ptr<QMenuBar> m_applicationMenu;
    std::unique_ptr<NimboStatusItem> m_statusItem;
    std::unique_ptr<NimboStatusMenu> m_statusMenu;
    std::unique_ptr<NimboUpdates> m_updates;
    std::unique_ptr<NimboSynchronizedConfigurations> m_synchronizedConfigurations;
    void startUpdates();
    std::unique_ptr<NimbrellaSettings> m_settings;
    std::unique_ptr<NimboDisplayStyleLibrary> m_displayStyles;
    std::unique_ptr<SystemHealthReminderNotifications> m_reminderTransport;
    std::unique_ptr<HealthReminderScheduler> m_healthReminders;
    std::unique_ptr<NimboReminderPresenter> m_desktopReminderPresenter;
    std::unique_ptr<NimboReminderListWindow> m_reminderListWindow;
    // The settings window's health and content-sources pages, made with it.
    QPointer<NimboHealthPage> m_healthPage;
    QPointer<NimboAgendaSourcesPage> m_agendaSourcesPage;
    std::unique_ptr<NimboAutomationFrontEnd> m_automationFrontEnd;
    std::unique_ptr<NimboAutomationServer> m_automationServer;
    // Display brightness: the service, its menus, scenes and automatic brightness.
    std::shared_ptr<NimboBrightnessParts> m_brightness;
    QPointer<QAction> m_mainQuitItem;
    bool m_terminationPending = false;
    std::unique_ptr<ClockTimer> m_terminationDeadline;
    bool m_terminated = false;
    bool m_launched = false;

    // Rest sessions.
    std::unique_ptr<ClockTimer> m_timedRestTimer;
    std::unique_ptr<ClockTimer> m_restSoundPreviewTimer;
    std::unique_ptr<NimboRestSoundPlayer> m_restSounds;
    QPointer<QMenu> m_shortRestKeyboardMenu;
    QPointer<QWidgetAction> m_restSoundItem;
    QPointer<NimboRestSoundMenuView> m_restSoundPanel;
    std::unique_ptr<NimboRestHistory> m_restHistory;
    std::unique_ptr<NimboRestHistoryWindow> m_restHistoryWindow;
    QObject *startRestServices();

    // Rest schedules.
    std::unique_ptr<NimboRestScheduleStore> m_restSchedule;

    // Restore protection.
    std::unique_ptr<RestoreAuthentication> m_restoreAuthentication;
    std::unique_ptr<NimboRestorePINStore> m_restorePINStore;
    mutable std::optional<QUuid> m_protectedRestSessionID;
    QPointer<RestorePanel> m_restorePanel;
    std::unique_ptr<PointerMotionWatch> m_pointerWatch;
    std::unique_ptr<ClockTimer> m_pointerCheck;
    std::unique_ptr<ClockTimer> m_trayAbsenceCheck;
    std::optional<QPoint> m_trackedPointer;
    QPointer<QWidget> m_pinSheet;
    void tickPointerTracking();
    void trackPointer(const QPoint &pointer);
    void scheduleNextPointerCheck();
    NimboRestoreProtectionOptions *restoreSettingsOptions() const;
    void syncRestoreSettings(bool pending);
    void closeInitialRestoreMethodChoice();
    NimboKeyboardGuard *m_keyboardGuard = nullptr; // a child of the controller
    std::unique_ptr<ClockTimer> m_keyboardGrabRetry;
    std::unique_ptr<KeyboardRefusalNote> m_keyboardRefusalNote;
    void retryKeyboardGrab(bool failed, bool soon = false);
    void holdKeyboardForPasswordPrompt();
    bool positionEditorStripAtBottom(NimboPositionTarget target) const;
    // Where a finished drag of the edited item goes: the previewed style, or the global look.
    void commitEditedPosition(NimboPositionTarget target, QPointF point);
    // Lets the edited item of the editing cover be dragged.
    void enableOverlayEditing(CoverWindow *cover);
    QPointer<QWindow> m_focusWindow;
    // The cover whose restore button is being clicked: the click gives it
    // the keyboard on every desktop.
    QPointer<CoverWindow> m_restoreClickCover;
    bool placeChallenge(NimboPINChallengeView *challenge);
    CoverWindow *coverForPrompt(const QPoint &anchor) const;
    // The field that now takes the keys, or null when nothing moved.
    QWidget *moveVerificationTo(CoverWindow *cover);
    // Covers made for displays that joined while the open prompt was up:
    // the keyboard the compositor hands them goes back to the prompt, which
    // stays where the user types; it moves only when its own display leaves.
    QList<QPointer<CoverWindow>> m_coversJoinedPrompt;
    bool joinedPrompt(const CoverWindow *cover) const;
    QWidget *keepVerificationWhereItIs();
    NimboOwnerPasswordPrompt *ownerPasswordPrompt();
    void setPointerHiddenOnCovers(bool hidden);

    // Cards on the covers.
    bool replacesCardsNow() const;
    NimboReminderVisibility cardReminderVisibility(bool isProtected, std::optional<bool> displayOverride) const;
    void refreshRestReminderCardsForSwitch();
    QList<NimboDisplay> agendaDisplays() const;
    void clearAgenda(CoverWindow *cover);
    std::optional<QRectF> agendaCornerArea(NimboOverlayCardPosition position, int count, const NimboDisplay &display,
                                           const QList<QRectF> &avoiding, bool sharesCornerWithReminders) const;
    NimboAgendaStore *m_agenda = nullptr; // a child of the controller
    NimboPlayer *m_nimboPlayer = nullptr; // a child of the controller
    void hideNimboPlayerPanel(NimboPlayerPanel *panel);
    void presentPlayerPresentationLater();
    // An automatic player card placed before the session told where the
    // pointer is goes to the covered display the pointer first shows on.
    void followPointerWithPlayerCard(bool choseBefore);
    std::unique_ptr<PointerMotionWatch> m_playerPointerWatch;
    QList<QRectF> shownNimboPlayerFrames() const;

    // Custom modes.
    QObject *startModeServices();
    std::unique_ptr<ClockTimer> m_delayedModeScriptTimer;
    void recordModeScriptResult(const QUuid &sceneID, const NimboModeScript::Result &result);

    // Covers.
    QObject *startCoverServices();
    bool coverMousePassesThrough() const;
    bool reducesMotion() const;
    void removeCover(quint32 displayID);
    // `milliseconds` after the covers' entrance or exit began.
    void releaseCoversMemorySoon(int milliseconds = 3000);
    void applyCurrentOverlays(CoverWindow *cover, QScreen *screen, const NimboCoverPresentation &presentation);
    void addOverlays(CoverWindow *cover, QWidget *surface, const NimboTextConfiguration &text,
                     const NimboClockConfiguration &clock, double clearance);
    QObject *m_coverServices = startCoverServices();
    QObject *m_restServices = startRestServices();

    // Keep-awake and rest power.
    QObject *startPowerServices();
    void syncRestPowerActivity();
    void syncRestPowerPane();
    void syncKeepAwakePane();
    QObject *m_powerServices = startPowerServices();
    QObject *m_modeServices = startModeServices();
    // The reminder hot keys' actions.
    bool bindReminderShortcuts();
    bool m_reminderShortcutsBound = bindReminderShortcuts();
    // Operation modes and idle mode.
    QObject *startOperationModeServices();
    std::unique_ptr<ClockTimer> m_idleModeTimer;
    std::optional<NimboIdleModePreferences> m_idleModePreferences;
    bool idleModeEligible() const;
    QObject *m_operationModeServices = startOperationModeServices();

    // Mode rules and workplaces.
    std::unique_ptr<NimboWorkplaceStore> m_workplaceStore;
    std::unique_ptr<ClockTimer> m_modeRuleTimer;
    QList<NimboModeRule> m_modeRuleDue;
    std::optional<double> m_modeRuleOccurrence;
    std::shared_ptr<CalendarMath> m_modeRuleCalendar;
    std::unique_ptr<ClockTimer> m_workplaceRecallTimer;
    QPointer<NimboModeRulesView> m_modeRulesView;

    // System schedules.
    std::unique_ptr<NimboSystemScheduleLoop> startSystemScheduleServices();
    void startSystemSchedules();
    void stopSystemSchedules();
    double systemScheduleNow() const;
    std::unique_ptr<NimboSystemScheduleLoop> m_systemScheduleLoop;
};
