/*
 * Runs the application controller on a fake platform and checks its decisions: which way the
 * arguments start the program, when settings may open, how a quit request is answered and what the
 * menus show. Many tests set controller members directly to reach a state, then refresh the menu
 * or run the event loop, because a plain assignment updates no row. Ending the process is replaced
 * by a counter or an empty function, so a quit can be followed to its end. Settings go to stores
 * that outlive a controller, which is why tests remove the keys they set.
 */
#include "covers/CoversTestSupport.h"
#include "main/Nimbrella.h"
#include "main/reminders/HealthReminderScheduler.h"
#include "main/reminders/NimboReminderDeliveries.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/rest/NimboRestHistoryWindow.h"
#include "main/style-editor/NimboOnboarding.h"
#include "main/shell/menu/ExportedStatusMenu.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/shell/NimbrellaMain.h"
#include "main/shell/Localization.h"
#include "main/shell/NimboDiagnostics.h"
#include "main/updates/NimboUpdates.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UpdateInstallation.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "platform/fake/FakeNotificationCenter.h"
#include "platform/fake/FakeSessionMonitor.h"
#include "platform/fake/FakeTerminationInhibitor.h"
#include "platform/fake/FakeUpdateFramework.h"
#include "support/MenuRowChanges.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QEventLoop>
#include <QSignalSpy>
#include <QMainWindow>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

using Launch = NimbrellaMain::Launch;

// The bridge arguments lose their effect behind --preview-test, which makes the run an ordinary
// application start. The schedule tick has to stand alone: with one more argument the program
// starts normally. An argument that selects nothing, such as --diagnose-menu-bar, also means the
// application.
TEST(NimbrellaMain, LaunchArgumentsChooseWhatRuns)
{
    const struct { QStringList args; Launch expected; } cases[] = {
        {{}, Launch::application},
        {{QStringLiteral("--automation"), QStringLiteral("{}")}, Launch::bridge},
        {{QStringLiteral("--mcp")}, Launch::bridge},
        {{QStringLiteral("--preview-test"), QStringLiteral("--mcp")}, Launch::application},
        {{QStringLiteral("--system-schedule-tick")}, Launch::scheduleTick},
        {{QStringLiteral("--system-schedule-tick"), QStringLiteral("x")}, Launch::application},
        {{QStringLiteral("--diagnose-menu-bar")}, Launch::application},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NimbrellaMain::classify(c.args), c.expected) << c.args.join(QLatin1Char(' ')).toStdString();
}

TEST(NimbrellaMain, PreviewPreferencesAreCopiedOnceForThePreviewBuildOnly)
{
    auto store = TestSupport::freshDefaults();
    const QString own = QStringLiteral("local.prototype.nimbrella.preview.v2");
    const QString older = QStringLiteral("local.prototype.nimbrella.preview");
    // Three kinds of key: one that both domains have, one that only the older has, and a status
    // item position, which must not be carried over.
    store->setPersistentDomain({{QStringLiteral("shared"), QStringLiteral("old")},
                                {QStringLiteral("onlyOld"), 1},
                                {QStringLiteral("NSStatusItem Preferred Position Item-0"), 100}}, older);
    store->setPersistentDomain({{QStringLiteral("shared"), QStringLiteral("own")},
                                {QStringLiteral("migratedPriorPreviewPreferences"), QStringLiteral("true")}}, own);

    // Two calls that must copy nothing: one under another bundle identifier, and one with the
    // self-check switch even though the identifier fits.
    NimbrellaMain::copyPriorPreviewPreferences(*store, QStringLiteral("local.prototype.nimbrella"), {});
    EXPECT_FALSE(store->persistentDomain(own).contains(QStringLiteral("onlyOld")));
    NimbrellaMain::copyPriorPreviewPreferences(*store, own, {QStringLiteral("--preview-test")});
    EXPECT_FALSE(store->persistentDomain(own).contains(QStringLiteral("onlyOld")));

    // A marker stored as text does not count.
    NimbrellaMain::copyPriorPreviewPreferences(*store, own, {});
    QVariantMap result = store->persistentDomain(own);
    // Where both domains have a key the newer one keeps its own value; the copy only fills gaps.
    EXPECT_EQ(result.value(QStringLiteral("shared")).toString(), QStringLiteral("own"));
    EXPECT_EQ(result.value(QStringLiteral("onlyOld")).toLongLong(), 1);
    EXPECT_FALSE(result.contains(QStringLiteral("NSStatusItem Preferred Position Item-0")));
    // The type is checked because the text "true" also converts to true. The copy replaces the
    // text by a real bool, and that is what stops the next call.
    EXPECT_EQ(result.value(QStringLiteral("migratedPriorPreviewPreferences")).typeId(), QMetaType::Bool);

    // A key that appears in the older domain after the copy stays there, so the copy is shown to
    // happen once and not to keep the two in step.
    store->setPersistentDomain({{QStringLiteral("later"), 2}}, older);
    NimbrellaMain::copyPriorPreviewPreferences(*store, own, {});
    EXPECT_FALSE(store->persistentDomain(own).contains(QStringLiteral("later")));
    store->removePersistentDomain(own);
    store->removePersistentDomain(older);
}

namespace {

// Gives each test a new fake platform and a way to make controllers on it. The tests keep a
// controller as a local variable, so it is gone before the platform it was built on.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform = Platform::createFake();
        // Borrowed from the platform, which owns it. The cast reaches the fake's own functions,
        // such as addDisplay.
        displays = dynamic_cast<FakeDisplaySystem *>(&platform->displays());
        ASSERT_NE(displays, nullptr);
    }
    std::unique_ptr<Nimbrella> make(const QStringList &args = {})
    {
        auto controller = std::make_unique<Nimbrella>(*platform, args);
        // Without this a quit would end the test program. The count also tells one termination
        // from two.
        controller->terminateProcess = [this] { ++processTerminations; };
        return controller;
    }

    std::unique_ptr<Platform> platform;
    FakeDisplaySystem *displays = nullptr;
    int processTerminations = 0;
};

} // namespace

TEST_F(ControllerTest, SettingsStoreAndModifiersFollowTheSelfCheckSwitch)
{
    // Addresses are compared: a normal start must use the very same store object, not another one
    // with equal content.
    EXPECT_EQ(&make()->defaults, &UserDefaults::standard());
    EXPECT_EQ(make()->defaultModifiers, 0x0B00u);

    // Cleared first, so that a value from the surrounding environment cannot decide which suite is
    // used.
    qunsetenv("NIMBRELLA_PREVIEW_TEST_DEFAULTS");
    auto selfCheck = make({QStringLiteral("--preview-test")});
    EXPECT_EQ(selfCheck->defaults.domainName(), QStringLiteral("local.prototype.nimbrella.preview-test"));
    // Differs from the normal 0x0B00 in the single bit 0x1000, so the two kinds of start do not
    // share their default modifiers.
    EXPECT_EQ(selfCheck->defaultModifiers, 0x1B00u);

    qputenv("NIMBRELLA_PREVIEW_TEST_DEFAULTS", "suite.for.test");
    EXPECT_EQ(make({QStringLiteral("--preview-test")})->defaults.domainName(), QStringLiteral("suite.for.test"));
    // Without the switch the variable is ignored.
    EXPECT_EQ(&make()->defaults, &UserDefaults::standard());
    // Names that are no suite of their own never reach the user's settings:
    // the program refuses to start with them, and a controller made anyway
    // keeps to the default suite.
    for (const char *unusable : {"", "../escape", ".hidden", "local.prototype.nimbrella"}) {
        // The names stand for ways to miss a separate suite: a path, a hidden name, and the
        // program's own domain, which holds the user's settings.
        qputenv("NIMBRELLA_PREVIEW_TEST_DEFAULTS", unusable);
        EXPECT_FALSE(Nimbrella::selfCheckSuiteName()) << unusable;
        auto refused = make({QStringLiteral("--preview-test")});
        // The controller is made although the name was refused, and has to fall back to the fixed
        // self-check suite and not to the standard store.
        EXPECT_NE(&refused->defaults, &UserDefaults::standard()) << unusable;
        EXPECT_EQ(refused->defaults.domainName(), QStringLiteral("local.prototype.nimbrella.preview-test")) << unusable;
    }
    // The environment belongs to the process, so a leftover value would steer later tests that
    // pass the switch.
    qunsetenv("NIMBRELLA_PREVIEW_TEST_DEFAULTS");
}

TEST_F(ControllerTest, SettingsCanOpenOnlyWithAFreeScreenAndNothingInTheWay)
{
    auto c = make();
    const QString first = displays->displays().first().identifier;
    // With a second display one can be covered while the other stays free for the settings window.
    const QString second = displays->display(displays->addDisplay(QStringLiteral("Second"), QSize(1280, 1024)))->identifier;
    EXPECT_TRUE(c->canOpenSettings());
    c->setDisplayNimbos({first}, true);
    ASSERT_EQ(c->covers.size(), 1);
    EXPECT_TRUE(c->canOpenSettings());
    // Editing system schedules asks for more than opening settings does: a single cover rules it
    // out, even while a free screen is left.
    EXPECT_FALSE(c->canEditSystemSchedules());
    c->setDisplayNimbos({second}, true);
    // Both displays are covered now, so there is no place left for the window.
    EXPECT_FALSE(c->canOpenSettings());

    c->clearNimbos();
    // Called right after clearNimbos() so that the cover list is empty when it is checked in the
    // next line.
    c->updateWindows();
    ASSERT_TRUE(c->covers.isEmpty());
    EXPECT_TRUE(c->canEditSystemSchedules());
    // Goes through the blocking flags by pointer to member, raising one and lowering it again.
    // With every other cause absent, a failure points to that flag alone.
    for (auto block : {&Nimbrella::screenIsLocked, &Nimbrella::restoreButtonAuthenticationActive}) {
        (*c).*block = true;
        EXPECT_FALSE(c->canOpenSettings());
        (*c).*block = false;
    }
    // A pending question to the owner blocks settings as well, and calling it off frees them at
    // once, with no event loop in between.
    ASSERT_TRUE(c->requestRestAuthentication(QStringLiteral("reason"), {}));
    EXPECT_FALSE(c->canOpenSettings());
    c->cancelRestoreVerification();
    EXPECT_TRUE(c->canOpenSettings());
    // An unfinished transition blocks by merely being present; its content does not matter here,
    // so a fresh id and empty fields are enough.
    c->restoreButtonTransition = Nimbrella::RestoreButtonTransition{QUuid::createUuid(), {}};
    EXPECT_FALSE(c->canOpenSettings());
    c->restoreButtonTransition.reset();
    c->operationMode = Nimbrella::OperationMode::blackScreen;
    EXPECT_FALSE(c->canOpenSettings());
    c->operationMode = Nimbrella::OperationMode::daily;
    c->mode = Nimbrella::NimboMode::preview;
    EXPECT_FALSE(c->canOpenSettings());
}

TEST_F(ControllerTest, QuitDecisions)
{
    using Reply = Nimbrella::TerminateReply;
    {
        // Each block makes its own controller, because a decision to quit leaves marks on it. The
        // question pending here was asked for another purpose, so the quit is refused outright.
        auto c = make();
        ASSERT_TRUE(c->requestRestAuthentication(QStringLiteral("reason"), {}));
        EXPECT_EQ(c->applicationShouldTerminate(), Reply::cancel);
        c->cancelRestoreVerification();
    }
    {
        auto c = make();
        c->restoreButtonTransition = Nimbrella::RestoreButtonTransition{QUuid::createUuid(), {}};
        EXPECT_EQ(c->applicationShouldTerminate(), Reply::cancel);
    }
    {
        // A verified rest asks the owner first; a refusal keeps it going.
        auto c = make();
        // Set before the rest begins, in the standard store that this controller uses, since it
        // was made without the self-check switch.
        UserDefaults::standard().setValue(QStringLiteral("verifyRestore"), true);
        c->toggleCover();
        ASSERT_TRUE(c->hasRestSession());
        // The answer is `later` because it depends on the owner. The request stays open while the
        // question is pending, and cancelling the question must drop it too, or a later success
        // could end the program unexpectedly.
        EXPECT_EQ(c->applicationShouldTerminate(), Reply::later);
        EXPECT_TRUE(c->restoreAuthenticationPending());
        c->cancelRestoreVerification();
        EXPECT_FALSE(c->isTerminationPending());
        EXPECT_TRUE(c->hasRestSession());
        EXPECT_EQ(processTerminations, 0);
        // The standard store is shared, and the next block relies on verification being off.
        UserDefaults::standard().remove(QStringLiteral("verifyRestore"));
    }
    {
        // Without verification a rest quits.
        auto c = make();
        c->toggleCover();
        ASSERT_TRUE(c->hasRestSession());
        // The answer comes at once, and the controller marks itself as terminating as a part of
        // giving it.
        EXPECT_EQ(c->applicationShouldTerminate(), Reply::now);
        EXPECT_TRUE(c->systemScheduleTerminating);
        UserDefaults::standard().remove(QStringLiteral("verifyRestore"));
    }
    {
        // A preview ends before the decision.
        auto c = make();
        c->mode = Nimbrella::NimboMode::preview;
        // Asking is not free of effects: the preview has been ended by the time the answer is
        // returned, so the mode is clear in the next line.
        EXPECT_EQ(c->applicationShouldTerminate(), Reply::now);
        EXPECT_EQ(c->mode, Nimbrella::NimboMode::clear);
    }
}

TEST_F(ControllerTest, QuitCleansUpOnceAndEndsTheProcess)
{
    auto c = make();
    c->toggleCover();
    ASSERT_FALSE(c->covers.isEmpty());
    // Leads from the request to the end of the process in one call, as no verification is set: the
    // rest is ended and the covers are taken down before the counter is read.
    c->quitNimbrella();
    EXPECT_EQ(processTerminations, 1);
    EXPECT_TRUE(c->hasTerminated());
    EXPECT_FALSE(c->hasRestSession());
    EXPECT_TRUE(c->covers.isEmpty());
    EXPECT_EQ(c->mode, Nimbrella::NimboMode::clear);
    // A second request finds the program already terminated and must not end the process again, so
    // the count stays at 1.
    c->quitNimbrella();
    EXPECT_EQ(processTerminations, 1);
}

TEST_F(ControllerTest, ApplicationMenuHasSettingsQuitAndEditCommands)
{
    auto c = make();
    c->installApplicationMenu();
    QMenuBar *bar = c->applicationMenuBar();
    ASSERT_NE(bar, nullptr);
    const auto menus = bar->actions();
    ASSERT_EQ(menus.size(), 2);
    QStringList app, edit;
    // The menu is flattened into text with a dash for each separator, so that order, grouping and
    // keys are compared in one step.
    for (QAction *a : menus[0]->menu()->actions())
        app << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char('|') + a->shortcut().toString());
    for (QAction *a : menus[1]->menu()->actions())
        edit << (a->isSeparator() ? QStringLiteral("-") : a->shortcut().toString());
    EXPECT_EQ(app, QStringList({QStringLiteral("Settings…|Ctrl+,"), QStringLiteral("-"), QStringLiteral("Quit Nimbrella|Ctrl+Q")}));
    // The key for Redo depends on the desktop platform, so it is taken from Qt and not written
    // out.
    EXPECT_EQ(edit, QStringList({QStringLiteral("Ctrl+Z"), QKeySequence(QKeySequence::Redo).toString(), QStringLiteral("-"),
                                 QStringLiteral("Ctrl+X"), QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+V"), QStringLiteral("-"),
                                 QStringLiteral("Ctrl+A")}));
}

namespace {

// Records the keys that reach it.
class KeyRecorder : public QWidget
{
public:
    QList<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest sends a press of the Control key itself before the combination, and that press is
        // left out so that the list holds only the commands.
        if (event->key() != Qt::Key_Control)
            keys << event->keyCombination();
    }
};

// Shows a window and makes it the active one, which keyboard focus and window shortcuts depend on.
// activateWindow() only asks the window system, so setActiveWindow() also settles it within Qt,
// and the events are run before the caller sends keys.
void activate(QWidget &window)
{
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
}

} // namespace

// The Edit commands call the focused text field's own functions in the
// windows that take them; anywhere else keys go to the widget in focus.
TEST_F(ControllerTest, EditCommandsActOnTheFocusedTextFieldOnly)
{
    auto c = make();
    c->installApplicationMenu();
    const QList<QAction *> edit = c->applicationMenuBar()->actions().at(1)->menu()->actions();
    // The positions count the separators: undo 0, redo 1, a separator, cut 3, copy 4, paste 5, a
    // separator, select all 7. A change to the menu's order has to be followed here.
    QAction *copy = edit.at(4), *paste = edit.at(5), *selectAll = edit.at(7);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(QStringLiteral("hello world"));
    auto *readOnly = new QLineEdit(QStringLiteral("fixed"));
    readOnly->setReadOnly(true);
    auto *list = new QListWidget;
    list->addItem(QStringLiteral("Item text"));
    layout->addWidget(field);
    layout->addWidget(readOnly);
    layout->addWidget(list);
    // Adding the actions makes their shortcuts work in this window, and is what sets it apart from
    // the second window below.
    window.addActions(edit);
    activate(window);

    field->setFocus();
    // The commands' enabled state follows the focus, so the events are run before it is read.
    QApplication::processEvents();
    ASSERT_TRUE(selectAll->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello world"));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello world"));

    readOnly->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(paste->isEnabled()) << "nothing to paste into";

    // An item view is no text field: its own Ctrl+C copies the current item.
    list->setCurrentRow(0);
    list->setFocus();
    QApplication::processEvents();
    // The command has to be disabled for the list. An enabled shortcut would take Ctrl+C before
    // the list's own handling could see it.
    EXPECT_FALSE(copy->isEnabled());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Item text"));

    // A window that does not take the commands keeps every key.
    KeyRecorder other;
    other.setFocusPolicy(Qt::StrongFocus);
    activate(other);
    other.setFocus();
    QTest::keyClick(&other, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_A, Qt::ControlModifier);
    // Both combinations arrive unchanged, although the menu has commands for the same keys: this
    // window was never given the actions.
    EXPECT_EQ(other.keys, (QList<QKeyCombination>{Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_A}));
}

// Settings and Quit answer their keys in every window of the program, not
// only in the settings window: the reminder list, the rest history, the
// quick setup and a sheet (a dialog of its own).
TEST_F(ControllerTest, SettingsAndQuitKeysWorkInEveryWindow)
{
    // Each entry opens one kind of window and returns it, or null if it did not open, which stops
    // the test for lack of anything to press keys in.
    const std::pair<const char *, std::function<QWidget *(Nimbrella &)>> windows[] = {
        {"reminders", [](Nimbrella &c) {
             c.showReminderList();
             return static_cast<QWidget *>(c.reminderListWindow());
         }},
        {"rest history", [](Nimbrella &c) {
             c.showRestHistory();
             return c.restHistoryWindow() ? c.restHistoryWindow()->window() : nullptr;
         }},
        {"quick setup", [](Nimbrella &c) {
             c.presentOnboarding();
             return c.onboarding ? c.onboarding->window() : nullptr;
         }},
        {"sheet", [](Nimbrella &c) -> QWidget * {
             // A sheet needs a window to belong to, so settings are opened first, and the new
             // dialog is attached to them.
             c.openSettings(Nimbrella::SettingsPage::current, true);
             auto *sheet = new QDialog;
             return SettingsSheet::begin(c.settings().window(), sheet, {}) ? sheet : nullptr;
         }},
    };
    for (const auto &[name, open] : windows) {
        SCOPED_TRACE(name);
        // The fixture's count runs on across controllers, so it starts again for each window.
        processTerminations = 0;
        auto c = make();
        c->installApplicationMenu();
        const QList<QAction *> app = c->applicationMenuBar()->actions().at(0)->menu()->actions();
        // Positions 0 and 2 are Settings and Quit, with the separator between them. The spies
        // count the action itself, whatever the command then does.
        QSignalSpy settings(app.at(0), &QAction::triggered), quit(app.at(2), &QAction::triggered);
        QWidget *window = open(*c);
        ASSERT_TRUE(window);
        // A command may close the window under the key (settings replace the
        // quick setup): the key's release then goes nowhere.
        const QPointer<QWidget> alive = window;
        // Sends press and release apart, so that the window's life can be checked in between. An
        // ASSERT that fails in here returns from the lambda only, and the checks after each call
        // still run.
        auto press = [&alive](QKeyCombination key) {
            ASSERT_TRUE(alive);
            activate(*alive);
            ASSERT_EQ(QApplication::activeWindow(), alive.data());
            QTest::keyPress(alive, key.key(), key.keyboardModifiers());
            if (alive)
                QTest::keyRelease(alive, key.key(), key.keyboardModifiers());
        };
        // Quit comes first. As the process does not really end, the window has to be there still
        // for the second key.
        press(Qt::CTRL | Qt::Key_Q);
        EXPECT_EQ(quit.size(), 1);
        EXPECT_EQ(processTerminations, 1);
        press(Qt::CTRL | Qt::Key_Comma);
        EXPECT_EQ(settings.size(), 1);
        if (c->settingsOpened)
            c->settings().window()->close();
    }
}

TEST_F(ControllerTest, SettingsOpenOnTheAppearanceTabOnlyWhenAllowed)
{
    auto c = make();
    c->screenIsLocked = true;
    // A refused request must leave no trace: settings that were never opened stay unopened, and
    // are not kept for after the unlock.
    c->showSettings();
    EXPECT_FALSE(c->settingsOpened);

    c->screenIsLocked = false;
    c->showSettings();
    ASSERT_TRUE(c->settingsOpened);
    EXPECT_TRUE(c->settings().window()->isVisible());
    EXPECT_EQ(c->settings().visiblePage(), c->settings().displayStyleSettings()) << "the first open shows the style library";
    c->settings().window()->close();
}

// Until the notification permission has been read, the health page neither
// states it nor asks for it: an unread permission is not a missing one.
TEST_F(ControllerTest, TheHealthPageWaitsForThePermissionReadBeforeAskingForIt)
{
    auto c = make();
    // Launching is what starts the permission read in this test; its answer arrives through the
    // event loop.
    c->applicationDidFinishLaunching();
    c->openSettings(Nimbrella::SettingsPage::health, true);
    ASSERT_TRUE(c->settingsOpened);
    // Checked before any events have run. Both the unknown status and the missing request matter:
    // treating unknown as refused would ask for a permission that is already given.
    EXPECT_FALSE(c->settings().healthNeedsAuthorization);
    EXPECT_FALSE(c->settings().healthNotificationStatus);
    // Runs the event loop until the status has a value, for at most five seconds of real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->settings().healthNotificationStatus.has_value(); }, 5000));
    EXPECT_FALSE(c->settings().healthNeedsAuthorization) << "the permission is given";
    c->settings().window()->close();
}

TEST_F(ControllerTest, AutomationSwitchFailsCleanlyWhenAnotherServerHoldsTheLock)
{
    auto first = make();
    // This controller takes the lock and keeps it while the second one tries.
    first->configureAutomation(true, false);
    ASSERT_TRUE(first->automationRunning);

    auto second = make();
    // Set to true beforehand, so that finding it false afterwards shows that the failed start
    // switched it off.
    second->defaults.setValue(QStringLiteral("nimboLocalAutomationEnabled"), true);
    const int before = int(NimboDiagnostics::shared().entries().size());
    second->configureAutomation(true, true);
    EXPECT_FALSE(second->automationRunning);
    EXPECT_TRUE(second->automationStartFailed);
    EXPECT_FALSE(second->defaults.boolValue(QStringLiteral("nimboLocalAutomationEnabled")));
    const auto entries = NimboDiagnostics::shared().entries();
    // The log is shared by the whole process and may already be full from earlier tests. Then
    // adding one entry drops another and the size stays at kMaxEntries, so the last entry is
    // checked as well.
    EXPECT_EQ(int(entries.size()), std::min(before + 1, NimboDiagnostics::kMaxEntries));
    EXPECT_EQ(entries.last().event, NimboDiagnostics::Event::automationStartFailed);

    // Switching off also clears the stored setting, with no failure involved this time.
    first->configureAutomation(false, true);
    EXPECT_FALSE(first->automationRunning);
    EXPECT_FALSE(first->defaults.boolValue(QStringLiteral("nimboLocalAutomationEnabled")));
    second->defaults.remove(QStringLiteral("nimboLocalAutomationEnabled"));
}

TEST_F(ControllerTest, HealthReminderSubmenuFollowsTheScheduler)
{
    auto c = make();
    c->installStatusMenu();
    HealthReminderScheduler &reminders = c->healthReminders();
    const auto &items = c->statusMenu()->items();

    // The built-in reminders start switched off.
    c->refreshMenu();
    EXPECT_EQ(items.healthReminderSummary->text(), QStringLiteral("No reminders enabled"));
    EXPECT_FALSE(items.healthReminderPause->isEnabled());
    // The master switch is apart from the single reminders: it is on, and so offers to turn them
    // off, though none of them is enabled.
    EXPECT_EQ(items.healthReminderMaster->text(), QStringLiteral("Turn Reminders Off"));

    c->operationMode = Nimbrella::OperationMode::meeting;
    c->refreshMenu();
    // The meeting text takes precedence over the one about no enabled reminders, which would apply
    // here too.
    EXPECT_EQ(items.healthReminderSummary->text(), QStringLiteral("Paused during meetings"));
    c->operationMode = Nimbrella::OperationMode::daily;

    // The rows are read right after this without a refresh of the test's own: the toggle has to
    // bring the menu up to date itself.
    c->toggleHealthRemindersEnabled();
    EXPECT_FALSE(reminders.isEnabled());
    EXPECT_EQ(items.healthReminderSummary->text(), QStringLiteral("Reminders are off"));
    EXPECT_EQ(items.healthReminderMaster->text(), QStringLiteral("Turn Reminders On"));
    EXPECT_EQ(items.healthReminderAdd->text(), QStringLiteral("New Reminder (turn reminders on first)"));
    // The row is disabled and its text gives the reason, so it cannot be used until the master
    // switch is on again.
    EXPECT_FALSE(items.healthReminderAdd->isEnabled());
    EXPECT_FALSE(items.healthReminderPause->isEnabled());
    c->toggleHealthRemindersEnabled();
    EXPECT_TRUE(reminders.isEnabled());
}

// Where no notification service answers, reminders meant for system
// notifications come as floating notices, and the menu says so in one line.
TEST_F(ControllerTest, HealthReminderSubmenuSaysOnceWhyNoNotificationCame)
{
    auto c = make();
    c->installStatusMenu();
    HealthReminderScheduler &reminders = c->healthReminders();
    const auto &items = c->statusMenu()->items();
    NimboReminderDeliveries deliveries;
    // Only reminders set to system notifications can miss the service, so the notice needs this
    // delivery and enabled reminders together.
    deliveries.health = NimboReminderDelivery::systemNotification;
    reminders.setDeliveries(deliveries, false);
    const QList<HealthReminder> before = reminders.state().reminders;
    QList<HealthReminder> list = before;
    for (HealthReminder &r : list)
        r.enabled = true;
    reminders.update(list);
    auto &center = static_cast<FakeNotificationCenter &>(platform->notifications());
    // Sets the permission, makes the scheduler read it again, runs the events that carry the
    // answer, and refreshes the menu. The result is the notice's text, or an empty string while
    // the row is hidden.
    const auto notice = [&](NotificationAuthorizationStatus status) {
        center.setAuthorizationStatus(status);
        reminders.refreshAuthorization();
        QCoreApplication::processEvents();
        c->refreshMenu();
        return items.healthReminderNotificationNotice->isVisible() ? items.healthReminderNotificationNotice->text()
                                                                    : QString();
    };
    EXPECT_EQ(notice(NotificationAuthorizationStatus::denied), L("没有通知服务，提醒改以浮窗显示"));
    // In the program's own menu and its submenus (the tray host's copy of
    // it holds the very same items).
    int lines = 0;
    // A std::function, because a plain lambda cannot call itself by name. It walks the submenus
    // too, as a second copy of the line could sit at any depth.
    const std::function<void(const QMenu *)> count = [&](const QMenu *menu) {
        for (const QAction *item : menu->actions()) {
            // The condition adds 1 or 0, so hidden rows with the same text are not counted.
            lines += item->isVisible() && item->text() == L("没有通知服务，提醒改以浮窗显示");
            if (item->menu())
                count(item->menu());
        }
    };
    count(c->statusMenu()->menu());
    EXPECT_EQ(lines, 1) << "one line for every such reminder";
    EXPECT_EQ(notice(NotificationAuthorizationStatus::authorized), QString());
    // Puts the reminders back as they were, so that the enabled list is not carried on.
    reminders.update(before);
}

TEST_F(ControllerTest, HealthReminderSubmenuCountsQueuedAndHeldBackReminders)
{
    auto c = make();
    c->installStatusMenu();
    HealthReminderScheduler &reminders = c->healthReminders();
    const auto &items = c->statusMenu()->items();
    const HealthReminder water = reminders.state().reminders.at(1);
    // Refreshes first and then reads four things in a fixed order: the summary, whether pausing is
    // possible, whether the pause notice shows, and whether the row for the last rest's reminders
    // shows.
    const auto lines = [&] {
        c->refreshMenu();
        return std::make_tuple(items.healthReminderSummary->text(), items.healthReminderPause->isEnabled(),
                               items.healthReminderPauseNotice->isVisible(),
                               items.deferredReminderMenuItem->isVisible());
    };
    const QString none = QStringLiteral("No reminders enabled"), nothing = QStringLiteral("Nothing to remind");
    EXPECT_EQ(lines(), std::make_tuple(none, false, false, false));

    // Reminders still waiting in a rest count as activity, with every reminder off.
    c->restDisplaySession = NimboRestDisplaySession();
    // One waiting reminder is enough to change the summary from no reminders to nothing due, and
    // to make pausing available.
    c->queuedNimboReminders = {water};
    EXPECT_EQ(lines(), std::make_tuple(nothing, true, true, false));
    c->queuedNimboReminders.clear();
    // The second kind of activity, tested alone after the queue was emptied: a count of held-back
    // reminders gives the same rows.
    c->deferredRestReminderCount = 2;
    EXPECT_EQ(lines(), std::make_tuple(nothing, true, true, false));
    c->deferredRestReminderCount = 0;
    c->restDisplaySession.reset();

    // Reminders of the last rest: listed while no cover is up.
    c->finishedRestReminderCount = 3;
    // Reminders left from a finished rest show their own row but do not count as activity, so
    // pausing stays unavailable.
    EXPECT_EQ(lines(), std::make_tuple(none, false, false, true));
    EXPECT_EQ(items.deferredReminderMenuItem->text(), QStringLiteral("3 reminders during your last break"));
    c->setDisplayNimbos({displays->displays().first().identifier}, true);
    ASSERT_FALSE(c->covers.isEmpty());
    // While a cover is up the row for the last rest is hidden, even though its count is still 3.
    EXPECT_FALSE(std::get<3>(lines()));
    c->clearNimbos();
    c->updateWindows();

    // The pause notice needs an enabled, unpaused pause item.
    c->restDisplaySession = NimboRestDisplaySession();
    c->queuedNimboReminders = {water};
    // Pauses until one hour from now on the platform's clock, given in reference seconds as the
    // scheduler expects. The queue still holds its reminder, so only the pause can hide the
    // notice.
    reminders.pause(Clock::referenceSeconds(platform->clock().now()) + 3600);
    EXPECT_FALSE(std::get<2>(lines()));
    reminders.resume();
    EXPECT_TRUE(std::get<2>(lines()));
}

TEST_F(ControllerTest, HealthReminderSummaryNamesTheNextReminderUnlessTheScreenIsPrivate)
{
    auto c = make();
    c->installStatusMenu();
    HealthReminderScheduler &reminders = c->healthReminders();
    const auto &items = c->statusMenu()->items();
    // Delivers queued calls and nothing else, so timers and painting do not interfere. It takes 20
    // rounds because a delivered call may post another one, and the menu is refreshed only when
    // these are through.
    const auto settle = [&] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        c->refreshMenu();
    };
    reminders.start();

    // The standing reminder, counted by continuous use, has no date to show.
    QList<HealthReminder> list = reminders.state().reminders;
    // Continuous use replaces a time of day: the engine cannot say when enough has been counted,
    // so the summary describes the wait in place of a date.
    list[0].enabled = true;
    list[0].storedWeekdays.reset();
    list[0].storedContinuousUse = true;
    reminders.update(list);
    settle();
    EXPECT_EQ(items.healthReminderSummary->text(), QStringLiteral("Waiting for enough continuous use"));

    NimboReminderDeliveries system;
    system.health = NimboReminderDelivery::systemNotification;
    // Set before the water reminder is enabled, so that it is planned with this delivery from the
    // start.
    reminders.setDeliveries(system, false);
    list[1].enabled = true; // water, every day
    list[1].storedWeekdays.reset();
    reminders.update(list);
    settle();
    const auto next = reminders.nextReminder();
    // Without a next reminder the lines below would read an empty optional.
    ASSERT_TRUE(next);
    // The expected date comes from the same function that the menu uses, so this test is about
    // names and privacy; the date formats have a test of their own.
    const QString due = Nimbrella::menuScheduleDate(Clock::fromReferenceSeconds(next->due), platform->clock().now());
    EXPECT_EQ(items.healthReminderSummary->text(), QStringLiteral("Next · Water reminder · ") + due);

    // Whoever may be looking at the screen does not learn what is due.
    const QString hidden = QStringLiteral("Next reminder · ") + due;
    c->screenIsLocked = true;
    settle();
    EXPECT_EQ(items.healthReminderSummary->text(), hidden);
    c->screenIsLocked = false;
    // A preview hides the name just as a locked screen does. The lock was lifted first, so each
    // cause is seen by itself.
    c->mode = Nimbrella::NimboMode::preview;
    settle();
    EXPECT_EQ(items.healthReminderSummary->text(), hidden);
    c->mode = Nimbrella::NimboMode::clear;
    c->setDisplayNimbos({displays->displays().first().identifier}, true);
    ASSERT_TRUE(c->hasRestSession());
    settle();
    // A rest alone does not hide the name. It takes verification as well, which the next step
    // switches on while the same rest goes on.
    EXPECT_EQ(items.healthReminderSummary->text(), QStringLiteral("Next · Water reminder · ") + due);
    c->defaults.setValue(QStringLiteral("verifyRestore"), true); // a verified rest
    settle();
    EXPECT_EQ(items.healthReminderSummary->text(), hidden);
    c->defaults.remove(QStringLiteral("verifyRestore"));
    c->clearNimbos();
    // Ends the rest first, then puts the switches and the delivery back, and settles once more so
    // that no queued call is left behind.
    list[0].enabled = list[1].enabled = false;
    reminders.update(list);
    reminders.setDeliveries(NimboReminderDeliveries(), false);
    settle();
}

TEST(MenuScheduleDate, TodayTomorrowAndLater)
{
    // The calendar day decides, not the number of hours: 08:00 on 11 March is only 23 hours away
    // and still reads as tomorrow. From the day after that on the full date is written.
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    EXPECT_EQ(Nimbrella::menuScheduleDate(QDateTime(QDate(2026, 3, 10), QTime(17, 5)), now), QStringLiteral("Today 17:05"));
    EXPECT_EQ(Nimbrella::menuScheduleDate(QDateTime(QDate(2026, 3, 11), QTime(8, 0)), now), QStringLiteral("Tomorrow 08:00"));
    EXPECT_EQ(Nimbrella::menuScheduleDate(QDateTime(QDate(2026, 3, 12), QTime(8, 0)), now), QStringLiteral("2026/03/12  08:00"));
}

TEST_F(ControllerTest, LaunchLoadsTheLookEnsuresStylesAndInstallsTheMenus)
{
    UserDefaults &store = UserDefaults::standard();
    // An unknown style name must not stop the launch: together with the blackNimbo flag it loads
    // as solid.
    store.setValue(QStringLiteral("nimboStyle"), QStringLiteral("nonsense"));
    store.setValue(QStringLiteral("blackNimbo"), true);
    auto c = make();
    c->applicationDidFinishLaunching();
    EXPECT_EQ(c->nimboStyle, NimboStyle::solid);
    // Asks for a stored value, not for a default that merely answers a read: the launch must have
    // written the style library.
    EXPECT_TRUE(store.containsPersistent(QStringLiteral("nimboDisplayStyleLibraryV2")));
    ASSERT_NE(c->statusMenu(), nullptr);
    ASSERT_NE(c->applicationMenuBar(), nullptr);
    EXPECT_FALSE(c->automationRunning);
    // Starting the session is the last thing that the launch has recorded in the shared log.
    EXPECT_EQ(NimboDiagnostics::shared().entries().last().event, NimboDiagnostics::Event::sessionStarted);
    // A second call does nothing.
    c->applicationDidFinishLaunching();
    store.remove(QStringLiteral("nimboStyle"));
    store.remove(QStringLiteral("blackNimbo"));
    // Ends what the launch began, such as the diagnostics session, before the controller is
    // destroyed.
    c->applicationWillTerminate();
}

namespace {

// Opens a copy and its submenus as a host does, each before it reads it;
// every row, depth first.
QList<QAction *> openEverywhere(QMenu *copy)
{
    // The signal is sent by hand, since no menu is really shown. The copy may answer it with
    // queued work, so a few rounds of events run before the rows are read.
    emit copy->aboutToShow();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QList<QAction *> rows;
    for (QAction *row : copy->actions()) {
        rows << row;
        // A submenu is opened only after its parent, as a host would do it, and its rows follow
        // the row that leads to it.
        if (row->menu())
            rows << openEverywhere(row->menu());
    }
    return rows;
}

} // namespace

// A tray host that draws the exported copy (GNOME, Plasma) asks for a
// refresh each time it opens a menu. Nothing having changed, it hears of no
// row added or taken away and keeps its ids: it was told of the whole menu
// anew each time.
TEST_F(ControllerTest, OpeningTheExportedMenuWithNothingChangedKeepsEveryRow)
{
    auto c = make();
    c->applicationDidFinishLaunching();
    ASSERT_NE(c->statusMenu(), nullptr);
    ExportedStatusMenu exported(c->statusMenu()->menu(), {});
    // The first pass is taken before the watch begins, because opening a new copy for the first
    // time may well fill it in.
    const QList<QAction *> rows = openEverywhere(exported.menu());
    // Guards against a comparison of empty menus, which would agree without showing anything.
    ASSERT_GT(rows.size(), 20);
    MenuRowChanges changes;
    changes.watch(exported.menu());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(openEverywhere(exported.menu()), rows);
    // The sum is checked beside the list, because a row that was taken out and put back would
    // leave the list the same while the host still heard of both changes.
    EXPECT_EQ(changes.added + changes.removed, 0);
    c->applicationWillTerminate();
}

TEST_F(ControllerTest, ScheduleOpenersNeedNoCoverAtAll)
{
    auto c = make();
    displays->addDisplay(QStringLiteral("Second"), QSize(1280, 1024));
    // One of two displays is covered. That is enough to open settings in general, as the next line
    // makes sure, so the refusal below comes from the stricter rule for schedules.
    c->setDisplayNimbos({displays->displays().first().identifier}, true);
    ASSERT_TRUE(c->canOpenSettings());
    c->showModeRules();
    EXPECT_FALSE(c->settingsOpened);
    c->clearNimbos();
    c->updateWindows();
    // The same kind of request succeeds once no cover is left, and goes straight to the system
    // section.
    c->showSystemScheduleSettings();
    EXPECT_TRUE(c->settingsOpened);
    EXPECT_EQ(c->settings().scheduleSection, NimbrellaSettings::ScheduleSection::system);
    c->settings().window()->close();
}

TEST_F(ControllerTest, ShutdownEndsTheProgramEvenDuringAProtectedRest)
{
    auto &inhibitor = dynamic_cast<FakeTerminationInhibitor &>(platform->terminationInhibitor());
    {
        auto c = make();
        c->applicationDidFinishLaunching();
        // The protected rest, which answers an ordinary quit with a question first. A shutdown
        // leaves no time for one.
        UserDefaults::standard().setValue(QStringLiteral("verifyRestore"), true);
        c->toggleCover();
        inhibitor.announceShutdown();
        EXPECT_FALSE(c->restoreAuthenticationPending()); // nothing is asked
        QElapsedTimer waited;
        waited.start();
        // The end may come through the event loop, so events are run until it does, for at most
        // three seconds. A program that never ends then fails the check in place of hanging the
        // test.
        while (processTerminations == 0 && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(processTerminations, 1);
        EXPECT_TRUE(c->hasTerminated());
        UserDefaults::standard().remove(QStringLiteral("verifyRestore"));
        // Both controllers share one platform, so the announcement is withdrawn before the second
        // one is launched on it.
        inhibitor.cancelShutdown();
    }
    processTerminations = 0;
    auto c = make();
    c->applicationDidFinishLaunching();
    // The same announcement with no rest under way: the program still has to end, exactly once.
    inhibitor.announceShutdown();
    // The reminder scheduler finishes its last pass first.
    QElapsedTimer waited;
    waited.start();
    while (processTerminations == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(processTerminations, 1);
    EXPECT_TRUE(c->hasTerminated());
}

TEST_F(ControllerTest, ApplicationMenuShortcutsWorkInTheSettingsWindow)
{
    auto c = make();
    c->installApplicationMenu();
    c->showSettings();
    ASSERT_TRUE(c->settingsOpened);
    QStringList shortcuts;
    // Reads the actions attached to the window itself, since a window answers a shortcut only if
    // the action belongs to it.
    for (QAction *action : c->settings().window()->actions())
        shortcuts << action->shortcut().toString();
    EXPECT_TRUE(shortcuts.contains(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(shortcuts.contains(QStringLiteral("Ctrl+,")));
    EXPECT_TRUE(shortcuts.contains(QStringLiteral("Ctrl+A")));
    c->settings().window()->close();
}

TEST_F(ControllerTest, ScreenLockFromTheSessionMonitorGatesSettings)
{
    auto c = make();
    c->applicationDidFinishLaunching();
    auto &session = dynamic_cast<FakeSessionMonitor &>(platform->sessionMonitor());
    // Here the flag comes from the session monitor, where other tests set it by hand. No events
    // are run in between, so the controller must take the change at once.
    session.lockScreen();
    EXPECT_TRUE(c->screenIsLocked);
    EXPECT_FALSE(c->canOpenSettings());
    session.unlockScreen();
    EXPECT_FALSE(c->screenIsLocked);
    EXPECT_TRUE(c->canOpenSettings());
    c->applicationWillTerminate();
}

TEST_F(ControllerTest, UpdateItemFollowsTheUpdateControllerAndTheInterruptionTest)
{
    // The fake keeps a list of the calls made to it, so both a call and its absence can be
    // checked.
    auto &framework = dynamic_cast<FakeUpdateFramework &>(platform->updateFramework());
    {
        // The plain build has no feed: the item stays disabled, nothing starts.
        auto c = make();
        c->applicationDidFinishLaunching();
        QAction *item = c->statusMenu()->items().updateMenuItem;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), L("检查更新…"));
        EXPECT_FALSE(item->isEnabled());
        EXPECT_EQ(item->toolTip(), L("更新源尚未配置")) << "the greyed item says why";
        EXPECT_FALSE(c->updates().isConfigured());
        EXPECT_TRUE(framework.calls.isEmpty());
        // The item is disabled, but it must still have its handler: it may not appear among the
        // items that wait for an owner.
        for (const NimboStatusMenu::UnboundItem &unbound : c->statusMenu()->unboundItems())
            EXPECT_NE(unbound.owner, QStringLiteral("updates"));
        // The about page says why, with the check unavailable.
        c->openSettings(Nimbrella::SettingsPage::current, false);
        NimbrellaSettings &window = c->settings();
        EXPECT_FALSE(window.updateStatus->isHidden());
        EXPECT_EQ(window.updateStatus->text(), L("更新源尚未配置"));
        EXPECT_EQ(window.checkUpdateButton->text(), L("检查更新…"));
        EXPECT_FALSE(window.checkUpdateButton->isEnabled());
        EXPECT_TRUE(window.automaticUpdateCheckbox->isHidden());
        c->applicationWillTerminate();
    }
    auto c = make();
    const QString installed = TestSupport::scratchDirectory();
    // An empty file under the marker's name makes the scratch folder count as an installation;
    // nothing is written into it.
    QFile marker(installed + QLatin1Char('/') + QLatin1String(UpdateInstallation::kMarker));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Has to be set before the launch, which is when the controller decides whether updates are
    // configured. It takes the real build information and adds the two values that the plain build
    // lacks. The folder name is captured by value.
    c->updateBundle = [installed] {
        QVariantMap information = NimboApplicationBundle::buildInformation();
        information.insert(QString::fromLatin1(NimboUpdates::kFeedAddressKey), QStringLiteral("https://updates.example.org/feed.xml"));
        information.insert(QString::fromLatin1(NimboUpdates::kPublicKeyKey), QStringLiteral("VHxzAKc8QdA/iOq4vAkLOCLxI1AZ4Y4szT4D2vx4ND4="));
        return NimboApplicationBundle{installed, information};
    };
    c->applicationDidFinishLaunching();
    QAction *item = c->statusMenu()->items().updateMenuItem;
    // The launch starts the framework and does nothing more; the check comes only with the click
    // on the item.
    EXPECT_EQ(framework.calls, QStringList{QStringLiteral("start")});
    EXPECT_TRUE(item->isEnabled());
    EXPECT_NE(item->toolTip(), L("更新源尚未配置"));
    item->trigger();
    EXPECT_EQ(framework.calls.last(), QStringLiteral("checkForUpdates"));

    // The framework's own state is followed once its change arrives.
    framework.setCanCheckForUpdates(false);
    // Until the events are run the item still shows the earlier state, because the change arrives
    // as a queued notice.
    QCoreApplication::processEvents();
    EXPECT_FALSE(item->isEnabled());
    framework.setCanCheckForUpdates(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(item->isEnabled());

    // Meeting mode holds update interface back; a postponed relaunch then
    // also holds back quitting.
    c->operationMode = Nimbrella::OperationMode::meeting;
    c->refreshMenu();
    EXPECT_FALSE(item->isEnabled());
    int relaunches = 0;
    // True means that the relaunch is put off. The controller keeps the given function and has to
    // call it later, so as long as it is held, a quit is refused.
    EXPECT_TRUE(framework.delegate->shouldPostponeRelaunch({}, [&relaunches] { ++relaunches; }));
    EXPECT_EQ(c->applicationShouldTerminate(), Nimbrella::TerminateReply::cancel);
    c->operationMode = Nimbrella::OperationMode::daily;
    c->refreshMenu();
    EXPECT_TRUE(item->isEnabled());
    // Emptied so that the check after the click shows that the click ran the relaunch being held
    // and did not begin a new check.
    framework.calls.clear();
    item->trigger();
    EXPECT_EQ(relaunches, 1);
    EXPECT_TRUE(framework.calls.isEmpty());

    // The about page's row follows the same state as the item.
    c->openSettings(Nimbrella::SettingsPage::current, false);
    // The window was opened after the item's state had changed, so its row must take the current
    // state when it opens, and not only follow later changes.
    NimbrellaSettings &window = c->settings();
    EXPECT_TRUE(window.updateStatus->isHidden());
    EXPECT_TRUE(window.checkUpdateButton->isEnabled());
    window.checkUpdateButton->click();
    EXPECT_EQ(framework.calls.last(), QStringLiteral("checkForUpdates"));
    ASSERT_FALSE(window.automaticUpdateCheckbox->isHidden());
    EXPECT_FALSE(window.automaticUpdateCheckbox->isChecked());
    window.automaticUpdateCheckbox->click();
    // The box writes through to the framework, and its own state is then checked too.
    EXPECT_TRUE(framework.automaticallyDownloadsUpdates());
    EXPECT_TRUE(window.automaticUpdateCheckbox->isChecked());
    framework.setCanCheckForUpdates(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.checkUpdateButton->isEnabled());
    c->applicationWillTerminate();
}

// ---- idle wake-ups ------------------------------------------------------------

namespace {

// The whole program on fake hardware and a fake clock, launched and left
// alone: every timer firing is a wake-up the real clock would have caused.
// Qt's own timers are not counted here; tests/bench/idle-wakeups.sh measures
// the running program as a whole.
class IdleControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Past the first launch: the quick setup's preview clock would tick.
        UserDefaults::standard().setValue(QStringLiteral("onboardingPresented"), true);
        // The controller gets the platform that holds the fake clock, and no arguments, so it
        // starts as the ordinary application.
        controller = std::make_unique<Nimbrella>(platform, QStringList());
        controller->terminateProcess = [] {};
        controller->applicationDidFinishLaunching();
        // These two minutes bring the clock to 09:02, and their wake-ups are not counted by any
        // test.
        idle(120); // start-up's own one-shot checks
    }
    void TearDown() override
    {
        // The keys are removed only after the controller has terminated and is gone, so that
        // nothing it saves on its way out stays in the shared store.
        controller->applicationWillTerminate();
        controller.reset();
        UserDefaults::standard().remove(QStringLiteral("healthReminderState"));
        UserDefaults::standard().remove(QStringLiteral("healthRemindersEnabled"));
        UserDefaults::standard().remove(QStringLiteral("onboardingPresented"));
    }

    // Wake-ups during `seconds` in which nobody touches the computer.
    int idle(double seconds)
    {
        const int before = platform.fakeClock->firedCount();
        // Time moves in steps of 5 seconds with the events run after each, so work queued by a
        // timer can set the next timer before time goes on. idle(120) thus takes 24 steps. The
        // result is the difference of the clock's counter, so earlier firings do not count.
        for (double t = 0; t < seconds; t += 5) {
            platform.fakeClock->advance(5);
            QCoreApplication::processEvents();
        }
        return platform.fakeClock->firedCount() - before;
    }

    // Declared before the controller, and therefore destroyed after it.
    CoversTestPlatform platform; // Monday 09:00
    std::unique_ptr<Nimbrella> controller;
};

} // namespace

TEST_F(IdleControllerTest, TimersRunOnlyWhileTheirFeatureNeedsThem)
{
    // An hour with nothing enabled. The clock stands at 10:02 afterwards.
    EXPECT_EQ(idle(3600), 0) << "reminders off";

    // The built-in reminders on, their windows closed until 13:00: the engine
    // waits for the window, it does not look every so often.
    HealthReminderScheduler &reminders = controller->healthReminders();
    QList<HealthReminder> list = reminders.state().reminders;
    for (int i = 0; i < 3; ++i) {
        list[i].enabled = true;
        list[i].storedWeekdays.reset();
        // The window starts at minute 780 and ends at minute 539, so it runs over midnight and is
        // closed from 09:00 to 13:00. The two hours below end at 12:02, still before it opens, so
        // not a single wake-up is allowed.
        list[i].storedIntervalStartMinute = 13 * 60;
        list[i].storedIntervalEndMinute = 8 * 60 + 59;
    }
    reminders.update(list);
    EXPECT_EQ(idle(2 * 3600), 0) << "built-in reminders waiting for their window";

    // Counting continuous use samples the idle time every 10 s, and only
    // while it counts.
    list[0].storedContinuousUse = true;
    // Minutes 0 to 1439 cover the whole day, so the first reminder counts at once, while the other
    // two keep waiting for 13:00.
    list[0].storedIntervalStartMinute = 0;
    list[0].storedIntervalEndMinute = 24 * 60 - 1;
    reminders.update(list);
    // 600 seconds at one sample every 10 give 60. The margin of 2 leaves room for where the first
    // and last samples fall, and the clock reaches only 12:12, so no other window opens meanwhile.
    EXPECT_NEAR(idle(600), 60, 2);
    reminders.setEnabled(false);
    // This hour runs from 12:12 to 13:12 and passes the opening of the other two windows, so zero
    // shows that the master switch stopped their timers as well as the sampling.
    EXPECT_EQ(idle(3600), 0) << "reminders switched off";
}
