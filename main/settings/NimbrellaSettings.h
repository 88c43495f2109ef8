#pragma once

#include "main/configuration/NimboConfigurationProfile.h"
#include "main/automation/NimboAutomationClient.h"
#include "main/reminders/HealthReminder.h"
#include "main/settings/NimboRestReminderDisplayTarget.h"
#include "main/settings/SettingsCallbackTypes.h"
#include "main/settings/SettingsPageKit.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/menu/MenuIcon.h"
#include "platform/CoredumpRecords.h"
#include "platform/PlayerTransport.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Clock;
class ClockTimer;
class DisplaySystem;
class NimboAppearanceOptions;
class NimboClockOptions;
class LoginItem;
class NimboGlobalRestContentOptions;
class NimboPlayerCardOptions;
class NimboPositionPad;
class NimboRestoreProtectionOptions;
class NimboSwitch;
class NimboTextOptions;
class QAbstractButton;
class QAction;
class QCheckBox;
class QActionGroup;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QPushButton;
class QScreen;
class QTimeZone;
class SettingsTabBar;
class SettingsDisclosure;
class SettingsSubsectionBar;
class UserDefaults;

// The dynamic property in which a page's control names its action, so that
// focus can be given back to "the same action" after a rebuild.
inline constexpr const char *kSettingsActionProperty = "settingsAction";

// The controller of the one settings window: a fixed-size window with a
// toolbar of tabs whose pages are swapped in place. It is a view of state the
// application controller owns: every edit leaves through a callback property
// and comes back through the push operations.
class NimbrellaSettings : public QObject, public SettingsPageKit
{
    Q_OBJECT
public:
    enum class ScheduleSection { modeRules = 0, system = 1, rest = 2 };

    static const QString generalTab;
    static const QString appearanceTab;
    static const QString modesTab;
    static const QString contentSourcesTab;
    static const QString textTab;
    static const QString clockTab;
    static const QString healthTab;
    static const QString restScheduleTab;
    static const QString restPowerTab;
    static const QString shortcutsTab;
    static const QString configurationTab;
    static const QString aboutTab;
    static const QString toolbarIdentifier;
    // The ten tabs the toolbar offers, in order.
    static QStringList settingsTabs();

    NimbrellaSettings(Clock &clock, DisplaySystem &displays, UserDefaults &defaults);
    ~NimbrellaSettings() override;

    // ---- Shell -------------------------------------------------------------
    QMainWindow *window() const { return m_window; }
    QWidget *pageContainer() const { return m_pageContainer; }
    QWidget *visiblePage() const { return m_visiblePage; }
    SettingsTabBar *toolbar() const { return m_toolbar; }
    QString selectedItemIdentifier() const { return m_selectedItemIdentifier; }

    // Pages, created empty; their Parts fill them.
    QScrollArea *generalPage;
    QScrollArea *appearancePage;
    QScrollArea *modesPage;
    QScrollArea *textPage;
    QScrollArea *clockPage;
    QScrollArea *agendaPage;
    QScrollArea *configurationPage;
    QWidget *healthPage;
    QScrollArea *healthList;
    QWidget *shortcutsPage;
    QScrollArea *shortcutsList;
    QWidget *aboutPage;
    QWidget *scheduleContent;

    // Panes the application controller installs when it opens the window;
    // the window takes ownership. A system-schedule pane may offer
    // Q_INVOKABLE reload(bool preservingUnchangedRows).
    QWidget *restSchedulePage() const { return m_restSchedulePage; }
    QWidget *restPowerPage() const { return m_restPowerPage; }
    QWidget *systemSchedulePage() const { return m_systemSchedulePage; }
    QWidget *modeRulesPage() const { return m_modeRulesPage; }
    QScrollArea *modeRulesScroll() const { return m_modeRulesScroll; }
    QWidget *displayStyleSettings() const { return m_displayStyleSettings; }
    void setRestSchedulePage(QWidget *page);
    void setRestPowerPage(QWidget *page);
    void setSystemSchedulePage(QWidget *page);
    void setModeRulesPage(QWidget *page, QScrollArea *scroll);
    void setDisplayStyleSettings(QWidget *pane);

    // Lazily built: the pages with their bottom preview bar, the rest-schedule
    // container and its sub-section bar.
    QWidget *appearancePageWithPreview();
    QWidget *textPageWithPreview();
    QWidget *clockPageWithPreview();
    QWidget *scheduleContainer();
    SettingsSubsectionBar *scheduleNavigation();

    ScheduleSection scheduleSection = ScheduleSection::modeRules;

    // Tab actions.
    void selectGeneral();
    void selectAppearance();
    void selectModes();
    void showContentSources();
    // Shows the content-sources tab at its top, where the global rest-screen
    // settings are; with a sheet attached it only scrolls.
    void openGlobalRestContent();
    // Rebuilds the content-sources page.
    void refreshAgendaPage();
    // The health and content-sources pages are built by the reminder and
    // agenda libraries above the window, which install their builders here.
    std::function<void(const std::optional<QUuid> &focusing)> healthPageBuilder;
    std::function<void()> agendaPageBuilder;
    // Rebuilds the health page; the row switch of `focusing` takes the focus.
    void refreshHealthReminders(const std::optional<QUuid> &focusing = std::nullopt);
    bool isShowingHealthSettings() const { return m_selectedItemIdentifier == healthTab; }
    void selectText();
    void selectClock();
    // The appearance page under the Appearance tab. No tab or control shows
    // it; the controller keeps it in step all the same.
    void showAppearancePreviewPage();
    // Whether the text or the clock page is the showing tab.
    bool isShowingTextSettings() const;
    bool isShowingClockSettings() const;
    void openHealthPane();
    void selectRestSchedule();
    void selectRestPower();
    void selectShortcuts();
    void openConfigurationPane();
    void selectAbout();

    void stopRecording();
    void returnToLanguagePicker();
    bool isShowingConfigurationSettings() const;
    bool isShowingModeRules() const;
    void displaysChanged();
    void syncSetupGuideAvailability(bool available);
    void runSetupGuide();
    void syncRestPauseMode(const std::optional<QString> &unavailableReason);
    void syncRestoreButtonAutoHide(bool on);
    void syncRestCursorAutoHide(bool on);
    void syncKeyboardProtection(bool enabled, bool authorized = false, bool refused = false);
    // The menu-bar switch, and the recovery hint, shown only while neither
    // icon shows; it names the shortcut that opens the settings when one is
    // registered.
    // `trayHostRuns`: whether the desktop shows tray icons at all.
    void syncMenuBarVisibility(bool shown, bool dockShown, bool trayHostRuns, const std::optional<QString> &recoveryShortcut);

    // Toolbar items: a new item per request; an unknown identifier gives
    // the about item.
    QAction *toolbarItem(const QString &identifier, QObject *parent);
    static QStringList toolbarAllowedItemIdentifiers() { return settingsTabs(); }
    static QStringList toolbarDefaultItemIdentifiers() { return settingsTabs(); }
    static QStringList toolbarSelectableItemIdentifiers() { return settingsTabs(); }

    // Fills a display-target pop-up: the three policies, one entry per
    // display, and a "not connected" entry for a missing chosen display;
    // returns the targets in item order.
    static QList<NimboRestReminderDisplayTarget>
    syncDisplayTargetPicker(QComboBox *picker, const NimboRestReminderDisplayTarget &target,
                            const QList<QPair<QString, QString>> &displays,
                            const std::function<QString(NimboRestReminderDisplayTarget::Mode)> &policyTitle = {});

    // Hooks of the pages built later; the shell calls them at the right moments.
    void refreshDisplays(const std::optional<QString> &focusing = std::nullopt);
    void refreshRightClickDisplays(const std::optional<QString> &focusing = std::nullopt);
    // Decides whether previews may start; the appearance pages answer.
    void refreshPreviewAvailability();
    // Closes the shared colour panel when a well of the appearance pages uses it.
    void dismissColorPanel();
    void refreshShortcutSettings();
    void refreshConfigurationPage();

    // ---- Shortcuts page ------------------------------------------------------
    // Builds the page frame: the list, and under it the reset-all bar.
    void configureShortcutsPage();
    // The row actions; the id is the row's shortcut id.
    void toggleRecording(const QString &id);
    void clearShortcut(const QString &id);
    void restoreShortcut(const QString &id);
    void resetAllShortcuts();
    // A combination that is registered as a global hot key never reaches the
    // window as a key press; the hot-key dispatcher hands it here instead.
    void recordRegisteredShortcut(quint32 code, quint32 modifiers);
    // A key press while a row records (the key monitor's handler).
    void recordKeyPress(const QKeyEvent &event);
    // The buttons among the view and its descendants that act on this
    // shortcut id, depth first.
    static QList<QAbstractButton *> shortcutButtons(QWidget *in, const QString &id);
    // Set when the desktop gives programs no global hot keys: the page says
    // so, shows each shortcut as unavailable and gives a command that a key
    // bound in the desktop's own settings can run, on a line of its own.
    std::optional<QString> shortcutsUnavailableReason;
    QString shortcutsExampleCommand;
    // Opens the display choice of the rest scope (the style library pane's
    // display section).
    void openRestDisplaySettings();

    // ---- Lifecycle and focus ------------------------------------------------
    struct RunningApplication
    {
        bool isCurrentProcess = false;
        QString bundleIdentifier;
        QString bundlePath;
    };
    struct PermissionFocusRequest
    {
        QUuid id;
        bool allowsSystemSettings = false;
    };
    static bool permitsPermissionFocusReturn(const std::optional<RunningApplication> &application,
                                             bool allowsSystemSettings);

    void windowWillClose();
    void windowDidResignKey();
    void windowWillMiniaturize();
    void windowDidBecomeKey();
    void updateKeyboardAccessObservation();
    std::optional<QUuid> beginPermissionFocusReturn(bool allowsSystemSettings);
    void permissionFocusApplicationActivated(const RunningApplication &application);
    bool finishPermissionFocusReturn(const QUuid &id, bool canShowSettings);
    void moveToWorkScreen(const QList<QScreen *> &from);
    // Where moveToWorkScreen puts a window frame among screens given as
    // (frame, visible frame); none when it stays. A frame whose place is not
    // `known` (the compositor has not said where it put the window) is
    // placed whatever it reads.
    static std::optional<QPoint> workScreenOrigin(const QRect &windowFrame, const QList<QPair<QRect, QRect>> &screens,
                                                  const QPoint &mouse, bool known = true);
    // The top-left corner of a window of `window` size centred in `area`.
    static QPoint centredOrigin(const QSize &window, const QRect &area);
    // Moves the window off the covered screens; runs whenever it is shown.
    void placeOnUncoveredScreen();

    const std::optional<PermissionFocusRequest> &permissionFocusRequest() const { return m_permissionFocusRequest; }
    bool isKeyboardAccessPolling() const { return m_keyboardAccessTimer != nullptr; }
    // The screens covers are on (set by the application controller).
    std::function<QList<QScreen *>()> coveredScreens;
    // Places the window off the covered displays; none: a plain move.
    DisplaySystem *displays = nullptr;
    // The frontmost application, when the desktop tells one.
    std::function<std::optional<RunningApplication>()> frontmostApplication;

    // ---- Controls the shell and its lifecycle work with -----------------------
    NimboPositionPad *restoreButtonPositionPad;
    NimboSwitch *keyboardProtectionToggle;
    // Restore verification, keyboard and presentation protection (general page).
    NimboRestoreProtectionOptions *restoreProtection;
    NimboSwitch *restoreButtonAutoHideToggle;
    // The global rest-content switches and the reminder-content choice.
    NimboGlobalRestContentOptions *globalRestContent;
    NimboSwitch *restCursorToggle;
    NimboSwitch *menuBarToggle;
    NimboSwitch *dockToggle;
    QLabel *dockHint;
    QLabel *iconRecoveryHint;
    QPushButton *runSetupGuideButton;
    QComboBox *languagePicker;
    QPushButton *previewButton;
    QPushButton *textPreviewButton;
    QPushButton *clockPreviewButton;
    QPointer<SettingsDisclosure> textAdvancedDisclosure;
    QPointer<SettingsDisclosure> clockAdvancedDisclosure;

    // ---- General page (main/settings/NimbrellaSettings+General.cpp) ------------
    // Launch at login: the switch reads and changes the login item itself.
    NimboSwitch *loginToggle = nullptr;
    QLabel *loginHint = nullptr;
    LoginItem *loginItem = nullptr;
    void changeLoginItem();
    void refreshLoginItem();
    // The menu-bar icon choice.
    QComboBox *iconPicker = nullptr;
    QPointer<QWidget> iconStyleRow;
    MenuIcon selectedMenuIcon;
    void refreshIcons(MenuIcon selected);
    void changeIcon();
    // Imports the picture at `path` as the custom icon; false (with the
    // alert) when it cannot be read.
    bool importCustomIcon(const QString &path);
    // The interface language.
    void changeLanguage();
    // Right click on the menu-bar icon.
    NimboSwitch *rightClickToggle = nullptr;
    QComboBox *rightClickScope = nullptr;
    QPointer<QWidget> rightClickScopeRow;
    QWidget *rightClickDisplays = nullptr;
    void changeRightClick();
    void changeRightClickScope();
    void changeRightClickDisplay(QCheckBox *checkbox);
    // Rest interaction and the restore button.
    NimboSwitch *mouseThroughToggle = nullptr;
    QComboBox *nimboTransitionPicker = nullptr;
    QComboBox *restoreButtonPositionPicker = nullptr;
    QPointer<QWidget> restoreButtonPositionRow;
    void changeNimboTransition();
    void changeRestoreButtonPosition();
    // Shows the stored restore-button style and position in their pop-ups.
    void syncRestoreButtonChoices();
    void syncNimboOptions(bool allowsMouseThrough, bool hasRestMedia);
    // Which displays a rest covers ("休息范围", shown by the style library pane).
    QComboBox *displayMode = nullptr;
    QComboBox *workDisplayPicker = nullptr;
    QWidget *workDisplayRow = nullptr;
    QPointer<QWidget> restDisplayScopeSection;
    void changeDisplayMode();
    void changeWorkDisplay();
    // The participation refreshDisplays hands the style library pane:
    // identifier -> 0 included, 1 excluded, 2 work; with whether it can be
    // ticked, a hint and the display to focus.
    std::function<void(const QMap<QString, int> &, bool, const std::optional<QString> &, const std::optional<QString> &)>
        onDisplayScope;

    // ---- Local automation (main/settings/NimbrellaSettings+Automation.cpp) ------
    NimboSwitch *automationToggle = nullptr;
    QLabel *automationHint = nullptr;
    QComboBox *automationClientPicker = nullptr;
    QPushButton *automationCopyButton = nullptr;
    QLabel *automationConnectHint = nullptr;
    QLabel *automationMergeHint = nullptr;
    QLabel *automationCopyStatus = nullptr;
    QPushButton *automationTestButton = nullptr;
    QLabel *automationTestStatus = nullptr;
    QLabel *automationExampleStatus = nullptr;
    // The 120 s wait of the connection test under way.
    std::unique_ptr<ClockTimer> automationTestTimer;
    // The program the assistants start; this process's executable unless set.
    std::function<QString()> executablePath;
    static QList<NimboAutomationClient> availableAutomationClients();
    // The client's name in the page's messages.
    static QString automationClientName(NimboAutomationClient client);
    // What the client needs to start `executable` as its tool server: the
    // path, a shell command or the JSON configuration; none on failure.
    static std::optional<QString> connectionContent(NimboAutomationClient client, const QString &executable);
    static QString connectionHint(NimboAutomationClient client);
    NimboAutomationClient selectedAutomationClient() const;
    void syncAutomation(bool enabled, bool failed);
    void changeAutomationClient();
    void copyAutomationCommand();
    void testAutomationConnection();
    void showAutomationConnectionVerified(NimboAutomationClient client);
    void copyAutomationReadExample();
    // The cover text or clock an automation tool just changed, for the text
    // and clock pages (defined with those pages).
    void syncAutomationText(const NimboTextConfiguration &text);
    void syncAutomationClock(const NimboClockConfiguration &clock);

    // ---- About page (main/settings/NimbrellaSettings+About.cpp) -----------------
    // Builds the page once; afterwards only the update controls change.
    void buildAboutPage();
    // A link-coloured inline button that runs `action` with itself when clicked.
    static QPushButton *aboutLinkButton(const QString &title, const std::function<void(QPushButton *)> &action);
    // Opens the address a link button carries in its object name; an empty
    // or malformed one does nothing.
    static void openLink(const QPushButton *button);
    void checkUpdates();
    void changeAutomaticUpdate();
    // The row the update controller's state is pushed into.
    QLabel *updateStatus = nullptr;
    QPushButton *checkUpdateButton = nullptr;
    QCheckBox *automaticUpdateCheckbox = nullptr;
    // The three product links in order (website, Twitter / X, GitHub); those
    // with no https address are not shown.
    QList<QPushButton *> aboutLinks;
    // The image shown at the top: the bundled icon when there is one, else
    // the program's own.
    static QIcon aboutIcon(const QString &resourceFolder);

    // ---- Diagnostics export and feedback (NimbrellaSettings+Diagnostics.cpp) ---
    // A crash report file the user chose, or one of systemd-coredump's records.
    using DiagnosticsAttachment = std::variant<QString, CoredumpRecords::Record>;
    void exportDiagnostics();
    // systemd-coredump's records of this program to choose from when it keeps
    // any, with the file panel a button away; else the file panel at once.
    void chooseDiagnosticsAttachment(const std::function<std::optional<QString>()> &report);
    void returnToDiagnosticsExport();
    void chooseDiagnosticsAttachmentFile(const std::function<std::optional<QString>()> &report);
    void chooseCrashRecord(const std::function<std::optional<QString>()> &report,
                           const QList<CoredumpRecords::Record> &records);
    // Runs while the crash records are listed, off the main thread.
    QFuture<void> crashRecordListing;
    void saveDiagnostics(const std::function<std::optional<QString>()> &report,
                         const std::optional<DiagnosticsAttachment> &attachment);
    // Reads the attachment and writes the file off the main thread; a
    // failure comes back to the window as the export alert.
    QFuture<void> writeDiagnostics(const QString &report, const std::optional<DiagnosticsAttachment> &attachment,
                                   const QString &destination);
    // The file's text: the report alone, or with the attachment under its heading.
    static QString diagnosticsFileText(const QString &report, const std::optional<QString> &attachment);
    void showDiagnosticsExportError(bool attachment);
    // "mailto:<address>?subject=[Nimbrella Feedback] yyyy-MM-dd HH:mm:ss" in
    // that time zone; none without an address.
    static std::optional<QUrl> feedbackMailURL(const QDateTime &at, const QTimeZone &zone, const QString &address);
    void sendFeedback();
    // The address the build was given for feedback; empty leaves the button out.
    static QString feedbackAddress();
    // The system's log viewer, when one is installed.
    static std::optional<QString> logViewer();
    // Where the attachment panel starts: the crash records' folder.
    static QString diagnosticReportsFolder();
    QFuture<void> diagnosticsWrite;
    // Opens an address with the desktop (tests replace it).
    std::function<bool(const QUrl &)> openExternalURL;

    // ---- Working state ---------------------------------------------------------
    struct ShortcutFeedback
    {
        QString id;
        QString text;
        bool error = false;
    };
    std::optional<QString> recordingID;
    QPointer<QObject> keyMonitor;
    std::optional<ShortcutFeedback> shortcutFeedback;
    std::optional<QString> restPauseReason;
    bool restoreVerificationEnabled = false;
    bool choosingSystemRestoreMethod = false;
    bool choosingInitialRestoreMethod = false;
    // Copies of application state that the pages show, pushed in by the
    // application controller (the pages' own types come with their pages).
    bool initializedAppearanceDraft = false;
    bool hasConfiguredRestMedia = false;
    QList<NimboRestReminderDisplayTarget> nimboPlayerDisplayChoices;
    QList<NimboRestReminderDisplayTarget> restReminderDisplayChoices;
    bool isCheckingNimboPlayerAccess = false;
    bool isRequestingNimboPlayerAccess = false;
    // Last known permission to drive the players; none while unknown.
    std::optional<NimboPlayerAccess> nimboPlayerAccess;
    // The player card's rows, made on first use (main/settings/NimboPlayerCardOptions.cpp).
    NimboPlayerCardOptions &playerCardOptions();
    void syncNimboPlayer(bool enabled, std::optional<NimboPlayerAccess> access);
    void refreshNimboPlayerControls();
    std::optional<QByteArray> customIcon;
    QList<std::optional<QString>> workDisplayChoices;
    bool workDisplayModeEnabled = false;
    std::optional<QString> workDisplayID;
    std::optional<int> currentPINLength;
    std::optional<NimboAutomationClient> testingAutomationClient;
    std::optional<QString> healthReminderPreviewUnavailableReason;
    int healthSnoozeMinutes = 9;
    std::optional<QString> healthNotificationStatus;
    bool healthNeedsAuthorization = false;
    bool inactiveHealthRemindersExpanded = false;
    bool reminderEditorPrefilled = false;
    std::optional<NimboAgendaKind> agendaAccessRequest;
    // ---- Configuration page (main/configuration/NimbrellaSettings+Configuration.cpp) ----
    QList<NimboConfigurationProfile> configurationProfiles;
    QSet<QUuid> synchronizedConfigurationIDs;
    std::optional<QByteArray> synchronizedConfigurationBookmark;
    std::optional<QString> configurationFolderName;
    // Why the last confirmed apply or reset did not happen; shown on the page
    // until the next request.
    std::optional<QString> configurationNotice;
    // Rebuilds the page only when the shown rows or the folder set changed.
    void syncConfigurationProfiles(const QList<NimboConfigurationProfile> &profiles, const QSet<QUuid> &synchronizedIDs,
                                   const std::optional<QByteArray> &synchronizedBookmark);
    void setConfigurationNotice(const std::optional<QString> &notice);
    QPushButton *configurationButton(const QString &title, void (NimbrellaSettings::*action)());
    std::optional<NimboConfigurationProfile> selectedConfigurationProfile(const QAbstractButton *button) const;
    void applyConfigurationProfile(const QAbstractButton *button);
    void deleteConfigurationProfile(const QAbstractButton *button);
    void exportConfiguration();
    void importConfiguration();
    void chooseConfigurationFolder();
    void disconnectConfigurationFolder();
    void resetConfiguration();
    // The open reminder editor sheet; ended as cancelled when the window closes.
    QPointer<QDialog> healthReminderEditor;
    // Ends the reminder editor sheet as cancelled, nothing saved (on lock).
    void endHealthReminderEditor();
    // The health page's copy of the reminder list and of the master switch,
    // pushed in by the application controller.
    QList<HealthReminder> healthReminders;
    QMap<QUuid, double> healthReminderNextDates;
    // Repeating reminders skipped for the rest of today: their rows say so.
    QSet<QUuid> healthRemindersSkippedToday;
    bool healthRemindersEnabled = false;
    std::optional<NimboReminderDeliveries> healthReminderDeliveries;
    // Opens the reminder editor on the window unless reminders are off (and
    // the editor is not meant to switch the reminder on), an editor is open
    // or the window has a sheet. What it reports is stored in the page's list
    // and handed on through onHealthRemindersChange.
    // When `returningFocusTo` has the keyboard focus, the focus comes back
    // to the control of the same action for the same reminder afterwards.
    void beginHealthReminderEditor(const HealthReminder &reminder, bool isNew,
                                   const std::optional<HealthReminder::SelectionDraft> &prefill, bool enableOnSave,
                                   QWidget *returningFocusTo = nullptr);
    // The health page's controls whose focus the editor gives back: set by
    // the page at each rebuild (buttons, then switches) and its add button.
    QList<QWidget *> healthReminderControls;
    QList<QWidget *> healthReminderSwitches;
    QPointer<QWidget> addHealthReminderButton;
    // The editor for a new custom reminder, filled from a text selection when
    // one is given; only while the window is visible and has no sheet.
    void openNewHealthReminder(const std::optional<HealthReminder::SelectionDraft> &prefill);
    // Ends an editor opened from a text selection, saving nothing.
    void dismissPrefilledReminder();

    // The appearance, text and clock pages; they are made by a library above
    // this one and set themselves here.
    NimboAppearanceOptions *appearanceOptions = nullptr;
    NimboTextOptions *textOptions = nullptr;
    NimboClockOptions *clockOptions = nullptr;

    // ---- Callback properties: the window's whole interface back ---------------
    std::function<void(const NimboRandomAppearance &)> onRandomAppearanceChange;
    std::function<void()> onPreview;
    std::function<void(const NimboRestReminderDisplayTarget &)> onNimboPlayerDisplayTargetChange;
    std::function<void(NimboOverlayCardPosition)> onNimboPlayerPositionChange;
    std::function<void(QScreen *)> onEditNimboPlayerPosition;
    std::function<void()> onRequestNimboPlayerAccess;
    std::function<void(NimboOverlayCardPosition)> onAgendaPositionChange;
    std::function<void(QScreen *)> onEditAgendaPosition;
    std::function<void(const MenuIcon &, const std::optional<QByteArray> &)> onIconChange;
    std::function<void(AppLanguage)> onLanguageChange;
    std::function<void(bool)> onMenuBarVisibilityChange;
    std::function<void(bool)> onDockIconChange;
    std::function<void(bool)> onMouseThroughChange;
    std::function<void()> onRunSetupGuide;
    std::function<void(bool)> onRightClickChange;
    std::function<void()> onDisplaySelectionChange;
    std::function<void(bool enabled, const std::optional<QString> &display)> onWorkDisplayModeChange;
    std::function<void(bool)> onVerifyRestore;
    std::function<void(QWidget *window)> onConfigureRestorePIN;
    std::function<void(QWidget *window)> onEnableSystemRestoreVerification;
    std::function<void(const NimboProtectedRestOptions &)> onProtectedRestOptionsChange;
    std::function<void(bool)> onKeyboardProtectionChange;
    std::function<void()> onKeyboardAccessRequest;
    std::function<void()> onKeyboardAccessRefresh;
    std::function<void(bool)> onPresentationProtectionChange;
    std::function<void(bool)> onAutomationChange;
    std::function<std::optional<QString>(NimboAutomationClient)> onAutomationConnectionTest;
    std::function<void(bool)> onHealthEnabledChange;
    std::function<void(NimboReminderDelivery)> onHealthReminderDeliveryChange;
    std::function<void(const NimboReminderBackdrop &)> onReminderBackdropChange;
    std::function<void(NimboReminderVisibility)> onReminderVisibilityChange;
    std::function<void(NimboRestReminderPosition)> onRestReminderPositionChange;
    std::function<void(const NimboRestReminderDisplayTarget &)> onRestReminderDisplayTargetChange;
    std::function<void(int minutes)> onHealthSnoozeChange;
    std::function<void()> onPreviewHealthReminder;
    std::function<void()> onHealthNotificationsSettings;
    std::function<void()> onOpenSystemNotifications;
    std::function<void(const QList<HealthReminder> &, const std::optional<NimboReminderDelivery> &)> onHealthRemindersChange;
    std::function<NimboReminderDelivery()> newCustomReminderDelivery;
    std::function<void(NimboAutomationStyleOverlay, bool)> onGlobalRestContentChange;
    std::function<void(const NimboAgendaPreferences &)> onAgendaPreferencesChange;
    std::function<void(NimboAgendaKind)> onAgendaAccessRequest;
    std::function<void()> onPreviewAgenda;
    std::function<void(const NimboTextConfiguration &)> onTextChange;
    std::function<void(QScreen *)> onEditNimboText;
    std::function<void(const NimboClockConfiguration &)> onClockChange;
    std::function<void(QScreen *)> onEditClockPosition;
    std::function<void(QScreen *)> onEditClockDate;
    std::function<QList<ShortcutSetting>()> shortcutSettings;
    std::function<std::optional<QString>(const QString &id, quint32 keyCode, quint32 modifiers)> onShortcut;
    std::function<void(const QString &id)> onClearShortcut;
    std::function<std::optional<QString>(const QString &id)> onRestoreShortcut;
    std::function<void()> onResetShortcuts;
    std::function<void(const NimboConfigurationProfile &)> onApplyConfigurationProfile;
    std::function<void(const NimboConfigurationProfile &, const std::optional<QByteArray> &bookmark)> onDeleteConfigurationProfile;
    std::function<void(QWidget *window)> onExportConfiguration;
    std::function<void(QWidget *window)> onImportConfiguration;
    std::function<void()> onResetConfiguration;
    std::function<void(QWidget *window)> onChooseConfigurationFolder;
    std::function<void()> onDisconnectConfigurationFolder;
    std::function<void(bool)> onConfigurationVisibilityChange;
    std::function<void()> onCheckUpdate;
    std::function<void(bool)> onAutomaticUpdateChange;
    // None when the report cannot be made.
    std::function<std::optional<QString>()> makeDiagnosticReport;

signals:
    // Answered by the appearance pages.
    void previewAvailabilityRefreshRequested();
    // The preview button now says whether previews may start.
    void previewAvailabilityChanged();
    void colorPanelDismissalRequested();
    // The window is closing: running picks and imports end.
    void windowClosing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<NimboPlayerCardOptions> m_playerCardOptions;
    void showPage(QWidget *page, const QString &tab);
    QWidget *shortcutRow(const ShortcutSetting &setting);
    void acceptRecordedShortcut(quint32 code, quint32 modifiers, const std::optional<QString> &characters);
    void setShortcutFeedback(const QString &id, const QString &text, bool error);
    void setSelectedItemIdentifier(const QString &tab);
    // Focuses the control of that action for that reminder, else the add button.
    void returnFocusAfterEditor(const QByteArray &focusAction, const QString &reminderID);
    // Sizes the tabs' titles so that all ten show in the content width.
    void fitToolbarTabs();
    void adopt(QWidget *page);
    QWidget *applicationGroup();
    void buildGeneralPage();
    QList<QWidget *> restoreButtonRows();
    QWidget *coverOperationGroup();
    QWidget *buildRestDisplayScopeSection();
    QWidget *automationGroup();
    void updateAutomationGuide();
    QString automationExecutable() const;
    bool hasAutomationExecutable() const;
    void loadRestoreButtonPosition();
    QWidget *scheduleSectionContent();
    bool applicationIsActive() const;
    bool windowIsVisibleAndNotMinimized() const;

    Clock &m_clock;
    DisplaySystem &m_displays;
    UserDefaults &m_defaults;

    QMainWindow *m_window;
    QLabel *m_unsavedNotice = nullptr;
    QWidget *m_pageContainer;
    QWidget *m_visiblePage = nullptr;
    SettingsTabBar *m_toolbar;
    QActionGroup *m_tabActions;
    QString m_selectedItemIdentifier;
    // Pages not on screen live here, so the window owns every page it made.
    std::unique_ptr<QWidget> m_pageStore;

    QPointer<QWidget> m_restSchedulePage;
    QPointer<QWidget> m_restPowerPage;
    QPointer<QWidget> m_systemSchedulePage;
    QPointer<QWidget> m_modeRulesPage;
    QPointer<QScrollArea> m_modeRulesScroll;
    QPointer<QWidget> m_displayStyleSettings;

    QWidget *m_appearancePageWithPreview = nullptr;
    QWidget *m_textPageWithPreview = nullptr;
    QWidget *m_clockPageWithPreview = nullptr;
    QWidget *m_scheduleContainer = nullptr;
    SettingsSubsectionBar *m_scheduleNavigation = nullptr;

    std::optional<PermissionFocusRequest> m_permissionFocusRequest;
    std::unique_ptr<ClockTimer> m_keyboardAccessTimer;
};
