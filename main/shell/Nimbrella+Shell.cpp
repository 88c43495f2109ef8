// The shell's members of the application controller: construction, start-up,
// termination, menu commands and the application menu.
#include "main/Nimbrella.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboOnboarding.h"

#include "main/settings/NimboAppearanceOptions.h"

#include "main/system-schedules/NimboSystemScheduleLoop.h"

// Complete types of the owned members, for the destructor defined here.

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/automation/NimboAutomationServer.h"
#include "main/configuration/NimboSynchronizedConfigurations.h"
#include "main/modes/NimboWorkplaceStore.h"
#include "main/notices/NimboReminderPresenter.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/SystemHealthReminderNotifications.h"
#include "platform/WindowActivation.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboRestorePINStore.h"
#include "main/restore/PointerMotionWatch.h"
#include "main/restore/RestoreAuthentication.h"
#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/ApplicationMenuShortcuts.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/shell/TextEditCommands.h"
#include "main/shell/menu/NimboStatusItem.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/system-schedules/NimboSystemScheduleRunner.h"
#include "main/system-schedules/NimboWakemond.h"
#include "main/cards/NimboAgendaStore.h"
#include "main/updates/NimboUpdates.h"
#include "platform/Clock.h"
#include "platform/DisplaySystem.h"
#include "platform/FreedMemory.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/ResidentFilePages.h"
#include "platform/SessionMonitor.h"
#include "platform/TerminationInhibitor.h"
#include "main/restore/KeyboardRefusalNote.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QMainWindow>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

namespace {
constexpr quint32 kOptionShiftCommand = 0x0B00;
constexpr quint32 kControlOptionShiftCommand = 0x1B00;
// How long after launch a tray host may take to appear before the user is
// told how to get back.
constexpr qint64 kTrayAbsenceCheckMs = 10000;
// Long enough for the start's queued work and the tray icon's embedding.
constexpr int kStartUpSettledMs = 3000;
} // namespace

Nimbrella::Nimbrella(Platform &platform, const QStringList &launchArguments, QObject *parent)
    : QObject(parent)
    , defaults(chooseSettingsStore(launchArguments))
    , defaultModifiers(launchArguments.contains(QStringLiteral("--preview-test")) ? kControlOptionShiftCommand : kOptionShiftCommand)
    , m_platform(platform)
    , m_launchArguments(launchArguments)
{
    terminateProcess = [] { QCoreApplication::quit(); };
    NimboColorWell::setPanelPlacement(&platform.displays());
    NimboColorWell::setCoveredScreens([self = QPointer<Nimbrella>(this)] { return self ? self->coveredScreens() : QList<QScreen *>(); });
    m_systemScheduleLoop = startSystemScheduleServices();
}

Nimbrella::~Nimbrella()
{
    // The quick setup paints with the platform's clock, which may go right
    // after the controller.
    delete onboarding;
    // Work left running in the background uses the platform's clock,
    // processes and system actions, which may go right after the controller:
    // a mode script's run (cancelled ones too) and the system schedules' blocks.
    NimboModeScript::cancelAndWaitForRuns(m_platform.scriptProcesses());
    if (m_systemScheduleLoop) {
        stopSystemSchedules();
        NimboSystemScheduleRunner::queue().drain();
        NimboSystemScheduleRunner::reconciliationQueue().drain();
    }
}

std::optional<QString> Nimbrella::selfCheckSuiteName()
{
    const QString name = qEnvironmentVariableIsSet("NIMBRELLA_PREVIEW_TEST_DEFAULTS")
        ? qEnvironmentVariable("NIMBRELLA_PREVIEW_TEST_DEFAULTS") : QStringLiteral("local.prototype.nimbrella.preview-test");
    // A name that would leave the preferences folder, or that is the user's
    // own domain, is no suite for a run that clears keys.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || name.contains(QChar(0))
        || name == QLatin1String(UserDefaults::kStandardDomain))
        return std::nullopt;
    return name;
}

UserDefaults &Nimbrella::chooseSettingsStore(const QStringList &arguments)
{
    if (!arguments.contains(QStringLiteral("--preview-test")))
        return UserDefaults::standard();
    // The suite lives as long as the process, like the controller. The
    // program entry refuses a run with an unusable name; a controller made
    // with one anyway gets the default suite, never the user's settings.
    static std::unique_ptr<UserDefaults> suite;
    suite = std::make_unique<UserDefaults>(selfCheckSuiteName().value_or(QStringLiteral("local.prototype.nimbrella.preview-test")));
    return *suite;
}

// ---- Start-up -----------------------------------------------------------------

void Nimbrella::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    if (isSelfCheckRun()) {
        runPreviewTest();
        return;
    }

    NimboDiagnostics::shared().startSession();
    const bool firstSetup = applyFirstSetupDefaults(defaults);
    loadGlobalLook();
    // A launch that wrote the first-setup defaults has no older look to migrate.
    displayStyles().ensureDefaultStyle(!firstSetup);
    observeSession();
    WindowActivation::followUserInput();
    installStatusMenu();
    startHotKeys();
    restoreSavedKeepAwake();
    startPresentationProtection();
    followBlurAvailability();
    startDisplayBrightness();
    startUpdates();
    installApplicationMenu();
    HealthReminderScheduler &reminders = healthReminders();
    QPointer<Nimbrella> self(this);
    reminders.onChange = [self] { if (self) self->refreshHealthReminders(); };
    reminders.onPresentation = [self](const HealthReminder &reminder) { return self && self->presentDueReminder(reminder); };
    reminders.start();
    startRestSchedules();
    refreshIdleMode(true);
    startModeRules();
    startSystemSchedules();
    // The player card follows the engine from now on.
    nimboPlayer();
    if (defaults.boolValue(QStringLiteral("nimboLocalAutomationEnabled")))
        configureAutomation(true, false);
    // 32. The quick setup comes once launch has returned.
    if (firstSetup)
        QMetaObject::invokeMethod(this, [self] { if (self) self->presentOnboarding(); }, Qt::QueuedConnection);
    // A tray host started with the session may register a little after us.
    if (!defaults.boolValue(QStringLiteral("trayAbsenceNoticePresented"))) {
        m_trayAbsenceCheck = m_platform.clock().createTimer();
        m_trayAbsenceCheck->setSingleShot(true);
        connect(m_trayAbsenceCheck.get(), &ClockTimer::timeout, this, &Nimbrella::tellWayBackWithoutTray);
        m_trayAbsenceCheck->start(kTrayAbsenceCheckMs);
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
    releaseStartUpMemorySoon(kStartUpSettledMs);
    // And once the start's last one-shot work, the tray check, has run.
    if (m_trayAbsenceCheck)
        releaseStartUpMemorySoon(int(kTrayAbsenceCheckMs) + kStartUpSettledMs);
}

// The program then sits in the tray, often all day, running nothing: the code
// and data its start ran, and the heap it freed, go back to the system rather
// than staying with it. What the next menu or rest needs is read again from
// its file as it runs; pages other processes map as well stay.
void Nimbrella::releaseStartUpMemorySoon(int milliseconds)
{
    QTimer::singleShot(milliseconds, this, [this] {
        // A rest that came with the start brings in what it runs: tried again
        // once its covers have gone.
        if (!covers.isEmpty()) {
            releaseStartUpMemorySoon(kStartUpSettledMs);
            return;
        }
        FreedMemory::release();
        ResidentFilePages::pageOutAddedSince(ResidentFilePages());
    });
}

void Nimbrella::tellWayBackWithoutTray()
{
    if (defaults.boolValue(QStringLiteral("trayAbsenceNoticePresented")) || !m_statusItem || m_statusItem->hasTrayHost())
        return;
    // The quick setup also closes as the program ends: "running" would be
    // untrue then, and the desktop's answer would come too late to be kept,
    // so the next launch would say it again.
    if (m_terminated)
        return;
    // Told when the quick setup closes, as the program would vanish then.
    if (onboarding)
        return;
    NotificationRequest request;
    request.identifier = QLatin1String(HealthReminderScheduler::kTrayAbsenceNotice);
    request.content.title = L("Nimbrella 正在运行");
    request.content.body = L("此桌面没有托盘，无法显示 Nimbrella 的图标。再次打开 Nimbrella 即可进入设置。");
    request.content.sound = false;
    QPointer<Nimbrella> self(this);
    // Only a notice the desktop took counts as given; else the next launch tries again.
    m_platform.notifications().add(request, [self](const QString &error) {
        QMetaObject::invokeMethod(
            qApp,
            [self, error] {
                if (self && error.isEmpty())
                    self->defaults.setValue(QStringLiteral("trayAbsenceNoticePresented"), true);
            },
            Qt::QueuedConnection);
    });
}

void Nimbrella::loadGlobalLook()
{
    const auto stored = NimboEnum::fromRawValue<NimboStyle>(defaults.stringValue(QStringLiteral("nimboStyle")));
    nimboStyle = stored ? *stored : (defaults.boolValue(QStringLiteral("blackNimbo")) ? NimboStyle::solid : NimboStyle::frosted);
    nimboAppearance = NimboAppearance::fromSaved(defaults.dictionaryRepresentation());
    nimboText = NimboTextConfiguration::fromSaved(defaults.dictionaryValue(QStringLiteral("nimboOverlayText")));
    nimboClock = NimboClockConfiguration::fromSaved(defaults.dictionaryValue(QStringLiteral("nimboOverlayClock")));
}

// Screen lock, sleep and session state come only from the platform's session
// monitor (logind), never from a session-bus client.
void Nimbrella::observeSession()
{
    SessionMonitor &session = m_platform.sessionMonitor();
    screenIsLocked = session.isScreenLocked();
    systemAwake = session.isSystemAwake();
    playerSessionActive = session.isSessionActive();
    playerDisplaysAwake = session.areDisplaysAwake();
    // The covers keep the four flags and their rendering in step from
    // construction on; here the reminder scheduler and the menu follow.
    using Event = HealthReminderScheduler::EnvironmentEvent;
    auto follow = [this](Event event) {
        return [this, event] {
            if (m_healthReminders)
                m_healthReminders->presentationEnvironmentChanged(event);
            refreshMenu();
        };
    };
    connect(&session, &SessionMonitor::screenLocked, this, follow(Event::screenLocked));
    connect(&session, &SessionMonitor::screenUnlocked, this, follow(Event::screenUnlocked));
    connect(&session, &SessionMonitor::systemWillSleep, this, follow(Event::willSleep));
    connect(&session, &SessionMonitor::systemDidWake, this, follow(Event::didWake));
    connect(&session, &SessionMonitor::sessionBecameActive, this, follow(Event::sessionDidBecomeActive));
    connect(&session, &SessionMonitor::sessionResignedActive, this, follow(Event::sessionDidResignActive));
    connect(&session, &SessionMonitor::displaysDidSleep, this, follow(Event::screensDidSleep));
    connect(&session, &SessionMonitor::displaysDidWake, this, follow(Event::screensDidWake));
    auto clockChanged = [this] {
        if (m_healthReminders)
            m_healthReminders->refreshAfterSystemChange();
        systemScheduleClockChanged();
    };
    connect(&session, &SessionMonitor::clockChanged, this, clockChanged);
    connect(&session, &SessionMonitor::timeZoneChanged, this, clockChanged);
    // Logout and shutdown wait (within logind's limit) for the normal quit path.
    TerminationInhibitor &inhibitor = m_platform.terminationInhibitor();
    connect(&inhibitor, &TerminationInhibitor::shutdownPending, this, [this, &inhibitor] {
        inhibitor.deferRelease();
        terminateForSession();
        if (!m_terminated && !m_terminationPending)
            inhibitor.release();
    });
}

void Nimbrella::applicationDidBecomeActive()
{
    if (isSelfCheckRun())
        return;
    // 2. What changed while the user was elsewhere shows on return.
    if (wakemond().isSupported()) {
        if (refreshSystemSchedules)
            refreshSystemSchedules();
        reloadSystemSchedulePane();
    }
    // 3. With the settings window in front and nothing covered, the health
    //    and player pages are brought up to date as well.
    HealthReminderScheduler &reminders = healthReminders();
    const bool settingsInFront = settingsOpened && m_settings && m_settings->window()->isVisible() && covers.isEmpty();
    if (settingsInFront) {
        reminders.refreshAuthorization();
        refreshHealthReminders();
        checkNimboPlayerAccess();
    } else {
        reminders.refresh();
    }
    // 4.
    syncKeyboardProtectionSettings();
    // 5.
    if (settingsOpened && m_settings && m_settings->visiblePage() == m_settings->agendaPage)
        agenda().refresh();
}

bool Nimbrella::applicationShouldHandleReopen(const QString &activationToken)
{
    if (!m_statusItem)
        installStatusMenu();
    refreshMenu();
    showSettings(activationToken);
    return false;
}

// ---- Termination ----------------------------------------------------------------

Nimbrella::TerminateReply Nimbrella::applicationShouldTerminate()
{
    if (m_terminationPending || m_terminated)
        return TerminateReply::cancel;
    // 1. An update that would end the program waits while the user must not be interrupted.
    {
        NimboUpdates &controller = updates();
        if (!controller.canInterrupt() && (controller.installationCanTerminateProcess() || controller.pendingRelaunch))
            return TerminateReply::cancel;
    }
    // 2, 3. Restore authentication or restore-button transition pending.
    if (restoreAuthenticationPending() || restoreButtonTransition.has_value())
        return TerminateReply::cancel;
    // 4. A preview ends first.
    if (mode == NimboMode::preview)
        finishPreview();
    // 5. A protected rest ends only after the owner proved themselves.
    if (mode != NimboMode::preview && isRestoreVerificationOn() && hasRestSession()) {
        const QString reason = L("退出岚帷验证原因");
        if (screenIsLocked)
            return TerminateReply::cancel;
        QPointer<Nimbrella> self(this);
        auto verified = [self](bool success) {
            if (!self || !self->m_terminationPending)
                return;
            if (!success) {
                self->replyToApplicationShouldTerminate(false);
                return;
            }
            self->clearNimbos();
            if (self->prepareToTerminate() == TerminateReply::now) {
                self->m_terminationPending = true;
                self->replyToApplicationShouldTerminate(true);
            }
        };
        const std::optional<int> length = restorePINLength();
        const bool started = (length && restorePINStore().isReadable(*length))
            ? requestPIN(*length, nullptr, verified)
            : requestRestAuthentication(reason, verified);
        if (!started)
            return TerminateReply::cancel;
        m_terminationPending = true;
        return TerminateReply::later;
    }
    // 6.
    return prepareToTerminate();
}

void Nimbrella::terminateForSession()
{
    if (m_terminated)
        return;
    // The session is ending (logout, shutdown, a signal): no question is
    // asked and nothing is refused. An open verification fails; a quit that
    // waited for it gives up and this one goes on.
    cancelRestoreVerification();
    finishRestoreTransition();
    if (m_terminationPending)
        return; // a clean-up is running; its deadline ends it in any case
    if (mode == NimboMode::preview)
        finishPreview();
    if (prepareToTerminate() == TerminateReply::now)
        finishTermination();
}

Nimbrella::TerminateReply Nimbrella::prepareToTerminate()
{
    stopSystemSchedules();
    wakemond().releaseHold();
    QPointer<Nimbrella> self(this);
    const auto finalReply = [self] {
        if (self)
            self->replyToApplicationShouldTerminate(true);
    };
    m_terminationPending = true;
    // The wake daemon is told to clear this user's wake-ups last; its own
    // time-out bounds that wait.
    const bool later = m_healthReminders ? m_healthReminders->prepareForTermination([self, finalReply] {
        if (!self || !self->wakemond().terminate(finalReply))
            finalReply();
    }) : false;
    if (!later && !wakemond().terminate(finalReply)) {
        m_terminationPending = false;
        return TerminateReply::now;
    }
    // A clean-up that never answers must not keep the program alive.
    m_terminationDeadline = m_platform.clock().createTimer();
    m_terminationDeadline->setSingleShot(true);
    connect(m_terminationDeadline.get(), &ClockTimer::timeout, this, finalReply);
    m_terminationDeadline->start(kTerminationDeadlineMs);
    return TerminateReply::later;
}

void Nimbrella::replyToApplicationShouldTerminate(bool terminate)
{
    if (!m_terminationPending)
        return;
    m_terminationPending = false;
    m_terminationDeadline.reset();
    if (terminate)
        finishTermination();
}

void Nimbrella::quitNimbrella()
{
    switch (applicationShouldTerminate()) {
    case TerminateReply::now:
        finishTermination();
        break;
    case TerminateReply::later:
    case TerminateReply::cancel:
        break;
    }
}

void Nimbrella::finishTermination()
{
    applicationWillTerminate();
    if (terminateProcess)
        terminateProcess();
}

void Nimbrella::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (coverPointerHidden)
        setPointerHiddenOnCovers(false);
    stopSystemSchedules();
    if (automationRunning)
        configureAutomation(false, false);
    if (m_healthReminders)
        m_healthReminders->cancelAllPresentations();
    if (m_desktopReminderPresenter)
        m_desktopReminderPresenter->closePanel();
    cancelPendingModeScript();
    cancelDelayedModeScript();
    // The appearance page's own media copy is nobody's once the program ends.
    if (m_settings && m_settings->appearanceOptions)
        m_settings->appearanceOptions->removeOwnedPreviewMedia();
    // 14.
    cancelRestoreVerification();
    clearNimbos();
    syncRestorePanel({});
    stopDisplayBrightness();
    stopBatteryNotifications();
    stopPowerControllers();
    if (!isSelfCheckRun())
        NimboDiagnostics::shared().endSession();
}

// ---- Menu commands ----------------------------------------------------------------

bool Nimbrella::canOpenSettings() const
{
    if (mode == NimboMode::preview || operationMode == OperationMode::blackScreen || screenIsLocked
        || restoreAuthenticationPending() || restoreButtonAuthenticationActive || restoreButtonTransition.has_value())
        return false;
    if (covers.isEmpty())
        return true;
    for (const DisplayInfo &display : m_platform.displays().displays())
        if (!covers.contains(display.id))
            return true;
    return false;
}

bool Nimbrella::canEditSystemSchedules() const
{
    return mode == NimboMode::clear && covers.isEmpty() && canOpenSettings();
}

void Nimbrella::showSettings(const std::optional<QString> &launchToken)
{
    openSettings(SettingsPage::current, true, launchToken);
}

// ---- Application menu, automation switch, onboarding ----------------------------

void Nimbrella::installApplicationMenu()
{
    // Linux has no global menu bar: the menu bar is kept by the controller and
    // shown by the program's own windows; its shortcuts work there.
    auto bar = std::make_unique<QMenuBar>();
    QMenu *app = bar->addMenu(L("品牌名称"));
    QAction *settingsAction = app->addAction(L("设置…"), this, [this] { showSettings(); });
    settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    app->addSeparator();
    QAction *quit = app->addAction(L("退出 Nimbrella"), this, &Nimbrella::quitNimbrella);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_mainQuitItem = quit;
    ApplicationMenuShortcuts::install({settingsAction, quit}, bar.get());

    QMenu *edit = bar->addMenu(L("编辑"));
    // Editing acts on the text field in focus and only in the windows that
    // take these actions (those with text to edit); elsewhere the commands
    // are off, so a focused widget keeps its own keys.
    using TextEditCommands::Command;
    QList<QPair<QAction *, Command>> commands;
    auto addEdit = [edit, &commands](const QString &title, QKeySequence::StandardKey key, Command command) {
        QAction *action = edit->addAction(title, [command] { TextEditCommands::perform(command, QApplication::focusWidget()); });
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setEnabled(false);
        commands.append({action, command});
    };
    addEdit(L("撤销"), QKeySequence::Undo, Command::undo);
    addEdit(L("重做"), QKeySequence::Redo, Command::redo);
    edit->addSeparator();
    addEdit(L("剪切"), QKeySequence::Cut, Command::cut);
    addEdit(L("拷贝"), QKeySequence::Copy, Command::copy);
    addEdit(L("粘贴"), QKeySequence::Paste, Command::paste);
    edit->addSeparator();
    addEdit(L("全选"), QKeySequence::SelectAll, Command::selectAll);
    auto enableFor = [commands](QWidget *focus) {
        for (const auto &[action, command] : commands)
            action->setEnabled(TextEditCommands::canPerform(command, focus));
    };
    connect(qApp, &QApplication::focusChanged, edit, [enableFor](QWidget *, QWidget *now) { enableFor(now); });
    connect(edit, &QMenu::aboutToShow, edit, [enableFor] { enableFor(QApplication::focusWidget()); });
    enableFor(QApplication::focusWidget());
    m_applicationMenu = std::move(bar);
}

