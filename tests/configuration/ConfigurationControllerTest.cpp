/*
 * Takes the configuration page through exporting, importing, applying and deleting profiles,
 * following a shared folder, and resetting all settings, with real files in a scratch directory.
 * The file choosers are replaced by callbacks that answer at once with nextPath: a test sets the
 * path, triggers the action, then calls finish() so that the queued file work and its results run.
 * Steps that need consent stop at an attached confirmation, which the test looks up and confirms.
 * Results are read from the settings, the page's profiles and buttons, and any warning on screen.
 * Separate tests open the real panels on a plain window.
 */
#include "support/ControllerTest.h"

#include "main/Nimbrella.h"
#include "main/configuration/NimboConfigurationPanels.h"
#include "main/configuration/NimboConfigurationQueue.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/RestoreDefaultsConfirmation.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/system-schedules/NimboSystemScheduleStore.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeLoginItem.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Adds a login item whose status and refusals the tests can set.
class ConfigurationTestPlatform : public CoversTestPlatform
{
public:
    ConfigurationTestPlatform()
    {
        auto item = std::make_unique<FakeLoginItem>();
        // The plain pointer is taken before the move passes ownership to the platform; afterwards
        // item is empty. It is valid as long as the platform keeps this login item.
        fakeLoginItem = item.get();
        m_loginItem = std::move(item);
    }
    FakeLoginItem *fakeLoginItem = nullptr;
};

class ConfigurationControllerTest : public ControllerTest<ConfigurationTestPlatform>
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        scratch = TestSupport::scratchDirectory();
        controller->displayStyles().ensureDefaultStyle(false);
        // Captures this and reads nextPath when the chooser is called, not when the lambda is
        // made, so a test can set a new path before each action.
        const auto chosen = [this](QWidget *, auto done) { done(nextPath); };
        controller->configurationPanels = {chosen, chosen, chosen};
        controller->openSettings(Nimbrella::SettingsPage::configuration, true);
        settle();
    }
    void TearDown() override
    {
        // A box left by a failed check would otherwise still be on screen and could be taken for
        // the next test's warning.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window))
                box->done(0);
        // Queued file work has to end before the controller goes, as its results are delivered to
        // the controller's page.
        NimboConfigurationQueue::finishForTesting();
        ControllerTest::TearDown();
    }

    NimbrellaSettings &window() { return controller->settings(); }
    UserDefaults &defaults() { return controller->defaults; }
    // A result may start the next folder operation (a chosen folder is read
    // at once): wait out the chain.
    static void finish()
    {
        // A single wait would miss work that was queued by a result. Three rounds leave room for
        // an operation, the one it starts and one more.
        for (int round = 0; round < 3; ++round)
            NimboConfigurationQueue::finishForTesting();
        settle();
    }

    // The warning on screen (sheet or modal), its title and details.
    static std::optional<std::pair<QString, QString>> shownAlert()
    {
        // Asks for the object name and for visibility, so other message boxes, and closed ones not
        // yet deleted, do not count as a warning.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->objectName() == "configurationError"
                                                                  && box->isVisible())
                return std::pair(box->text(), box->informativeText());
        return std::nullopt;
    }
    static void dismissAlerts()
    {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                box->done(0);
        settle();
    }
    QAbstractButton *pageButton(const QString &text)
    {
        // Compares the text and the accessible name, because a profile's buttons are told apart by
        // names such as the one for applying "Laptop". The first match wins, and null means the
        // page has no such button, which tests also use to check that one is gone.
        for (QAbstractButton *button : window().configurationPage->findChildren<QAbstractButton *>())
            if (button->text() == text || button->accessibleName() == text)
                return button;
        return nullptr;
    }
    template<class Sheet>
    Sheet *attachedSheet()
    {
        // Null without a sheet and also when the attached one is of another type, so a test's
        // assert checks both.
        return qobject_cast<Sheet *>(SettingsSheet::attachedSheet(window().window()));
    }

    // A profile made on another computer: its own settings and library.
    NimboConfigurationProfile foreignProfile(const QString &name, const QString &style)
    {
        // Works in a settings store of its own, so the style written here does not touch the
        // settings under test.
        auto other = TestSupport::freshDefaults();
        NimboDisplayStyleLibrary library(*other);
        library.ensureDefaultStyle(false);
        other->setValue("nimboStyle", style);
        NimboConfigurationProfile profile;
        // A new id per call: two profiles made with the same name and style are still different
        // profiles.
        profile.id = QUuid::createUuid();
        profile.name = name;
        profile.savedAt = 800000000;
        profile.configuration = NimboConfiguration::capture(*other, library);
        return profile;
    }

    QString scratch;
    // What the replaced choosers answer. Empty, as it starts out, it stands for a cancelled panel.
    std::optional<QString> nextPath;
};

} // namespace

TEST_F(ConfigurationControllerTest, ExportChangeImportAndApplyRestoresTheSetting)
{
    defaults().setValue("nimboStyle", QStringLiteral("ribbed"));
    // The outer spaces are there on purpose: the profile takes its name from the file name,
    // without the extension and trimmed.
    nextPath = scratch + "/  Desk setup  .nimbrellaconfig";
    window().exportConfiguration();
    finish();
    const NimboConfigurationProfile exported = NimboConfigurationProfile::importFile(*nextPath);
    EXPECT_EQ(exported.name, "Desk setup");

    // Moves the setting away from the exported value. Otherwise the later check would pass even if
    // applying did nothing.
    defaults().setValue("nimboStyle", QStringLiteral("solid"));
    window().importConfiguration();
    finish();
    auto *question = attachedSheet<SettingsActionConfirmation>();
    ASSERT_TRUE(question);
    question->confirm();
    settle();
    EXPECT_EQ(defaults().stringValue("nimboStyle"), "ribbed");
    // The stored setting alone is not enough: the controller's current style has to follow without
    // a restart.
    EXPECT_EQ(controller->nimboStyle, NimboStyle::ribbed);
    // An imported profile is applied, never stored.
    EXPECT_TRUE(window().configurationProfiles.isEmpty());
    EXPECT_TRUE(window().isShowingConfigurationSettings());
}

// The export panel says what a configuration carries before anything is written.
TEST(ConfigurationPanels, TheExportPanelSaysWhatTravels)
{
    QMainWindow window;
    window.show();
    // Two levels, because there are two questions: the outer one is empty until the callback runs,
    // the inner one is empty when the panel was cancelled.
    std::optional<std::optional<QString>> answer;
    NimboConfigurationPanels::chooseExportFile(&window, [&answer](std::optional<QString> path) { answer = path; });
    QDialog *panel = SettingsSheet::attachedSheet(&window);
    ASSERT_TRUE(panel);
    const QString message =
        L("配置包含样式、自定义文字和模式。模式的显示器分配仅在原 Mac 恢复。外部媒体、授权和提醒不会导出。");
    bool shown = false;
    // isVisibleTo() asks whether the label is hidden within the panel, whatever the state of the
    // windows around it.
    for (const QLabel *label : panel->findChildren<QLabel *>())
        shown = shown || (label->text() == message && label->isVisibleTo(panel));
    EXPECT_TRUE(shown);
    panel->reject();
    QCoreApplication::processEvents();
    // Cancelling still has to call back, with no path. A caller waiting for an answer would
    // otherwise never get one.
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
}

// Each panel is titled as a window, not as the button that opened it, names
// the file type it offers, and opens in the home folder rather than in the
// program's working folder.
TEST(ConfigurationPanels, PanelsAreTitledAndOpenAtHome)
{
    const struct
    {
        const char *title;
        // The three functions share one signature, so plain pointers are enough to run them
        // through the same checks.
        void (*open)(QWidget *, NimboConfigurationPanels::Done);
        bool filesOfAType;
    } panels[] = {{"导出配置", NimboConfigurationPanels::chooseExportFile, true},
                  {"导入配置", NimboConfigurationPanels::chooseImportFile, true},
                  {"选择文件夹", NimboConfigurationPanels::chooseFolder, false}};
    for (const auto &p : panels) {
        SCOPED_TRACE(p.title);
        QMainWindow window;
        window.show();
        p.open(&window, [](std::optional<QString>) {});
        auto *panel = qobject_cast<QFileDialog *>(SettingsSheet::attachedSheet(&window));
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowTitle(), L(p.title));
        // Both sides go through absolutePath(), so they are compared in the same form.
        EXPECT_EQ(QDir(panel->directory()).absolutePath(), QDir::home().absolutePath());
        if (p.filesOfAType)
            EXPECT_EQ(panel->nameFilters(), QStringList{L("配置文件") + QStringLiteral(" (*.nimbrellaconfig)")});
        panel->reject();
        // Lets the closing panel finish before its window is destroyed at the end of this round.
        QCoreApplication::processEvents();
    }
}

TEST_F(ConfigurationControllerTest, AnImportedLanguageAlsoTakesItsDatesAndNumbers)
{
    // A default-built QLocale is a copy of the program's current default. It is put back at the
    // end, because the default is shared by all tests in the process.
    const QLocale before;
    defaults().setValue("appLanguage", QStringLiteral("de"));
    nextPath = scratch + "/german.nimbrellaconfig";
    window().exportConfiguration();
    finish();

    defaults().setValue("appLanguage", QStringLiteral("en"));
    // Both the setting and the locale are moved to English first, so German in both can only come
    // from the import.
    QLocale::setDefault(QLocale(QLocale::English));
    window().importConfiguration();
    finish();
    auto *question = attachedSheet<SettingsActionConfirmation>();
    ASSERT_TRUE(question);
    question->confirm();
    settle();
    EXPECT_EQ(defaults().stringValue("appLanguage"), "de");
    EXPECT_EQ(QLocale().language(), QLocale::German);
    QLocale::setDefault(before);
}

TEST_F(ConfigurationControllerTest, RefusedDocumentsChangeNothing)
{
    defaults().setValue("nimboStyle", QStringLiteral("ribbed"));
    nextPath = scratch + "/good.nimbrellaconfig";
    window().exportConfiguration();
    finish();
    QJsonObject document = QJsonDocument::fromJson(NimboConfigurationProfile::importFile(*nextPath).encoded()).object();
    document.insert("nimboStyle", "solid");
    // Each document breaks one rule. The second starts from the one with the extra key and takes
    // that key out again, so only its version is wrong.
    for (const auto &[label, changed] : {std::pair("extra key", document), std::pair("version 3", [&] {
                                              QJsonObject v3 = document;
                                              v3.remove("nimboStyle");
                                              v3.insert("version", 3);
                                              return v3;
                                          }())}) {
        // Written next to the good export, not over it.
        nextPath = scratch + "/refused.nimbrellaconfig";
        QFile file(*nextPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(changed).toJson());
        file.close();
        // Every stored value is kept for comparison, so a refused import that wrote some other
        // setting would show as well.
        const QVariantMap before = defaults().persistentValues();
        window().importConfiguration();
        finish();
        EXPECT_FALSE(attachedSheet<SettingsActionConfirmation>()) << label;
        const auto alert = shownAlert();
        ASSERT_TRUE(alert) << label;
        EXPECT_EQ(alert->first, L("无法导入配置"));
        EXPECT_EQ(alert->second, L("配置文件无效或版本暂不支持。"));
        EXPECT_EQ(defaults().persistentValues(), before) << label;
        // Without this, the next round would find this round's warning and pass on it.
        dismissAlerts();
    }
}

TEST_F(ConfigurationControllerTest, FolderProfilesAppearWithinThePollingPeriod)
{
    const QString folder = scratch + "/Shared";
    ASSERT_TRUE(QDir().mkpath(folder));
    nextPath = folder;
    // Only starts the connection. The folder is read through the queue, so name and profiles can
    // be checked after finish().
    window().chooseConfigurationFolder();
    finish();
    EXPECT_EQ(window().configurationFolderName, "Shared");
    EXPECT_TRUE(window().configurationProfiles.isEmpty());

    // Another computer writes into the folder.
    const NimboConfigurationProfile arriving = foreignProfile("Laptop", "tidalGlow");
    // Files in the folder are named after the profile's id, in upper case and without braces.
    arriving.exportTo(folder + '/' + arriving.id.toString(QUuid::WithoutBraces).toUpper() + ".nimbrellaconfig");
    platform.fakeClock->advance(5.5); // one polling period and its tolerance
    finish();
    ASSERT_EQ(window().configurationProfiles.size(), 1);
    // The id in this set marks the profile as coming from the folder and not from the local store.
    EXPECT_TRUE(window().synchronizedConfigurationIDs.contains(arriving.id));
    ASSERT_TRUE(pageButton(L("应用 %@", "Laptop")));

    // Apply from the page, after its question.
    static_cast<QPushButton *>(pageButton(L("应用 %@", "Laptop")))->click();
    auto *question = attachedSheet<SettingsActionConfirmation>();
    ASSERT_TRUE(question);
    question->confirm();
    settle();
    EXPECT_EQ(defaults().stringValue("nimboStyle"), "tidalGlow");

    // The folder becomes unreachable: its name says so, its profiles go, no alert.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    platform.fakeClock->advance(5.5); // one polling period and its tolerance
    finish();
    EXPECT_EQ(window().configurationFolderName, L("无法打开同步文件夹"));
    EXPECT_TRUE(window().configurationProfiles.isEmpty());
    EXPECT_FALSE(shownAlert());

    window().disconnectConfigurationFolder();
    EXPECT_FALSE(window().configurationFolderName);
    // With the bookmark gone, nothing is left in the settings from which the folder could be
    // connected again.
    EXPECT_FALSE(defaults().contains(NimboConfigurationFolder::kBookmarkKey));
    EXPECT_FALSE(pageButton(L("断开")));
}

TEST_F(ConfigurationControllerTest, AFolderPickedThroughALinkIsConnected)
{
    const QString folder = scratch + "/Drive/Shared";
    ASSERT_TRUE(QDir().mkpath(folder));
    const NimboConfigurationProfile profile = foreignProfile("Laptop", "tidalGlow");
    profile.exportTo(folder + '/' + profile.id.toString(QUuid::WithoutBraces).toUpper() + ".nimbrellaconfig");
    // The link is called Sync and its target Shared. The page has to show Shared, so the name
    // comes from the resolved folder.
    ASSERT_TRUE(QFile::link(folder, scratch + "/Sync"));
    nextPath = scratch + "/Sync";
    window().chooseConfigurationFolder();
    finish();
    EXPECT_FALSE(shownAlert());
    EXPECT_TRUE(defaults().contains(NimboConfigurationFolder::kBookmarkKey));
    EXPECT_EQ(window().configurationFolderName, "Shared");
    ASSERT_EQ(window().configurationProfiles.size(), 1);
    EXPECT_TRUE(window().synchronizedConfigurationIDs.contains(profile.id));
}

TEST_F(ConfigurationControllerTest, AChangedProfileIsNeitherAppliedNorDeleted)
{
    NimboConfigurationProfile stored = foreignProfile("Stored", "media");
    // Writes to the store directly, which the page does not notice; the refresh after it brings
    // the profile in.
    NimboConfigurationProfileStore(defaults()).store({stored});
    controller->refreshConfigurationProfiles();
    ASSERT_EQ(window().configurationProfiles.size(), 1);

    NimboConfigurationProfile renamed = stored;
    // Same id, new name. From here on the variable stored is an outdated copy, like the one a page
    // would hold that was drawn before the change.
    renamed.name = "Renamed";
    NimboConfigurationProfileStore(defaults()).store({renamed});
    // Calls the handler with the outdated copy. Matching by id alone would apply a version the
    // user has not seen.
    window().onApplyConfigurationProfile(stored);
    settle();
    EXPECT_NE(defaults().stringValue("nimboStyle"), "media");
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->first, L("配置已变更，请重新选择后再应用。"));
    dismissAlerts();

    // Deletion compares in the same way. The empty second argument says the profile does not come
    // from a folder.
    window().onDeleteConfigurationProfile(stored, std::nullopt);
    settle();
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->first, L("配置已变更，请重新选择后再删除。"));
    dismissAlerts();

    // The current version is deleted after its question.
    ASSERT_EQ(window().configurationProfiles.size(), 1);
    // The button already carries the new name although the test has not refreshed the page, so the
    // refusals must have brought it up to date.
    pageButton(L("删除 %@", "Renamed"))->click();
    auto *question = attachedSheet<SettingsActionConfirmation>();
    ASSERT_TRUE(question);
    question->confirm();
    settle();
    EXPECT_TRUE(window().configurationProfiles.isEmpty());
    // Checked in the store as well, since a page that merely dropped the row would pass the check
    // before.
    EXPECT_TRUE(NimboConfigurationProfileStore(defaults()).load().isEmpty());
}

TEST_F(ConfigurationControllerTest, ResetKeepsProfilesAndARefusalIsShown)
{
    NimboConfigurationProfileStore(defaults()).store({foreignProfile("Kept", "solid")});
    defaults().setValue("frostOpacity", 0.2);
    defaults().setValue("nimboLocalAutomationEnabled", true);

    // The mode is set directly, without opening a preview. The refusal appears as a notice on the
    // page, and nothing may be removed.
    controller->mode = Nimbrella::NimboMode::preview;
    controller->resetConfiguration();
    EXPECT_EQ(window().configurationNotice, L("请先结束休息或预览"));
    EXPECT_TRUE(defaults().contains("frostOpacity"));
    controller->mode = Nimbrella::NimboMode::clear;

    pageButton(L("恢复初始设置…"))->click();
    auto *question = attachedSheet<RestoreDefaultsConfirmation>();
    ASSERT_TRUE(question);
    // This confirmation gets 3.5 seconds of fake time before confirm(), while
    // SettingsActionConfirmation is confirmed at once in the other tests.
    platform.fakeClock->advance(3.5);
    question->confirm();
    settle();
    EXPECT_FALSE(defaults().contains("frostOpacity"));
    EXPECT_FALSE(defaults().contains("nimboLocalAutomationEnabled"));
    // Reset does more than empty the settings: this value has to be there as true afterwards, as a
    // stored value.
    EXPECT_EQ(defaults().value("hideAppRemindersOnRest"), QVariant(true));
    EXPECT_FALSE(window().configurationNotice);
    // Profiles live in the same settings store as the values being reset, so they have to be
    // spared explicitly.
    EXPECT_EQ(window().configurationProfiles.size(), 1);
    EXPECT_TRUE(window().isShowingConfigurationSettings());
}

// A style made after the reset starts as one made on a fresh install: clock,
// date and seconds on.
TEST_F(ConfigurationControllerTest, ANewStyleAfterTheResetShowsClockDateAndSeconds)
{
    UserDefaults fresh(QStringLiteral("local.prototype.nimbrella.reset-clock-test"));
    // Cleared before use as well as after, so that values left by an interrupted run cannot pass
    // for a fresh install.
    fresh.removePersistentDomain(fresh.domainName());
    ASSERT_TRUE(Nimbrella::applyFirstSetupDefaults(fresh));
    const NimboClockConfiguration firstStart = NimboDisplayStyleLibrary(fresh).makeStyle("New").clock;
    fresh.removePersistentDomain(fresh.domainName());
    ASSERT_TRUE(firstStart.enabled);

    defaults().remove("nimboOverlayClock");
    // Goes straight to the step behind the confirmation, which other tests cover.
    controller->finishResetConfiguration(false);
    settle();
    const NimboDisplayStyle made = controller->displayStyles().makeStyle("New");
    EXPECT_TRUE(made.clock.enabled);
    // The options belong to a clock style, so they are asked for with the style the new clock
    // uses.
    const NimboClockStyleOptions options = made.clock.optionsFor(made.clock.style);
    EXPECT_TRUE(options.showsDate);
    EXPECT_TRUE(options.showsSeconds);
    // Compares the whole saved form, so a difference in an option not named above fails too.
    EXPECT_EQ(made.clock.saved(), firstStart.saved());
}

// Start at login is reset with the other settings. Where the desktop keeps it,
// the reset stops before anything changed: the system schedules keep running.
TEST_F(ConfigurationControllerTest, ResetEndsStartAtLoginAndARefusalLeavesSchedulesRunning)
{
    FakeLoginItem &login = *platform.fakeLoginItem;
    // Both states count as registered: one still waiting for approval has to be withdrawn as well.
    for (const LoginItem::Status registered : {LoginItem::Status::enabled, LoginItem::Status::requiresApproval}) {
        // Needed in each round, because the successful reset at the end of the previous one leaves
        // the schedules paused.
        controller->systemSchedules().setPaused(false);
        defaults().setValue("frostOpacity", 0.2);
        login.current = registered;
        login.refuses = true;
        controller->finishResetConfiguration(false);
        settle();
        const auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->first, L("无法恢复初始设置"));
        EXPECT_TRUE(alert->second.isEmpty());
        // The login item has to be dealt with before anything else. If the schedules were paused
        // first, a refusal would leave them stopped although the reset did not happen.
        EXPECT_FALSE(controller->systemSchedules().snapshot().paused);
        EXPECT_TRUE(defaults().contains("frostOpacity"));
        EXPECT_EQ(login.current, registered);
        dismissAlerts();

        login.refuses = false;
        // The same reset with the refusal lifted now goes through, which shows that the login item
        // alone had stopped it.
        controller->finishResetConfiguration(false);
        settle();
        EXPECT_FALSE(shownAlert());
        EXPECT_EQ(login.current, LoginItem::Status::notRegistered);
        EXPECT_TRUE(controller->systemSchedules().snapshot().paused);
        EXPECT_FALSE(defaults().contains("frostOpacity"));
    }
}

TEST_F(ConfigurationControllerTest, ThePageRebuildsOnlyWhenItsRowsChange)
{
    const NimboConfigurationProfile profile = foreignProfile("One", "solid");
    // Feeds the page directly, past the controller and the store, so the test decides what changes
    // from one call to the next.
    window().syncConfigurationProfiles({profile}, {}, std::nullopt);
    QAbstractButton *first = pageButton(L("应用 %@", "One"));
    ASSERT_TRUE(first);
    // Only the bookmark differs and no row shows it, so the button must be the same object as
    // before.
    window().syncConfigurationProfiles({profile}, {}, QByteArray("/elsewhere"));
    EXPECT_EQ(pageButton(L("应用 %@", "One")), first);
    NimboConfigurationProfile later = profile;
    // The row shows the time to the minute, so adding 60 seconds is sure to change its text.
    later.savedAt += 60;
    window().syncConfigurationProfiles({later}, {profile.id}, QByteArray("/elsewhere"));
    settle();
    EXPECT_NE(pageButton(L("应用 %@", "One")), first);
    const QString detail =
        L("%@ · 同步文件夹", later.savedDate().toLocalTime().toString(QStringLiteral("yyyy/MM/dd  HH:mm")));
    bool detailShown = false;
    // The full line is looked for in the labels' accessible names, not in their visible text.
    for (QLabel *label : window().configurationPage->findChildren<QLabel *>())
        detailShown |= label->accessibleName() == detail;
    EXPECT_TRUE(detailShown);

    // A synchronised profile's deletion carries the folder bookmark.
    std::optional<QByteArray> passed;
    // Replaces the controller's handler, so confirming deletes nothing and only records the
    // bookmark it was given.
    window().onDeleteConfigurationProfile = [&](const NimboConfigurationProfile &, const std::optional<QByteArray> &b) {
        passed = b;
    };
    pageButton(L("删除 %@", "One"))->click();
    auto *question = attachedSheet<SettingsActionConfirmation>();
    ASSERT_TRUE(question);
    question->confirm();
    // This is the bookmark from the latest sync: the page has to keep it even when it does not
    // rebuild its rows.
    EXPECT_EQ(passed, QByteArray("/elsewhere"));
}

TEST_F(ConfigurationControllerTest, RestDisplaySettingsOpenOnTheDisplayAssignments)
{
    ASSERT_TRUE(controller->displayStyleSettingsPane);
    // From the library, and again once the assignments show.
    for (int attempt = 0; attempt < 2; ++attempt) {
        window().openRestDisplaySettings();
        settle();
        // Section 1 holds the display assignments. In the second round it is already selected, so
        // opening must set it and not switch back and forth.
        EXPECT_EQ(controller->displayStyleSettingsPane->section()->selectedIndex(), 1);
        EXPECT_EQ(window().visiblePage(), window().displayStyleSettings());
        EXPECT_TRUE(window().window()->isVisible());
    }
}
