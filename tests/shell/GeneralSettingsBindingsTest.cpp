/*
 * Drives the settings window's callbacks on a real Nimbrella controller over the fake platform,
 * inside the test process, and checks what they change in the stored defaults, the window, the
 * status menu and the automation front end. SetUp() builds the platform, then the controller; a
 * test calls a callback, lets the event loop run where the effect comes later, and reads the
 * result back. The stored defaults and the default QLocale outlive a controller, so the tests and
 * TearDown() undo what they changed.
 */
#include "main/Nimbrella.h"
#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

struct GeneralBindings : ::testing::Test
{
    void SetUp() override
    {
        platform = Platform::createFake();
        controller = std::make_unique<Nimbrella>(*platform, QStringList{});
        // Replaced by nothing, since the controller runs inside the test process and ending it
        // would end the whole test run.
        controller->terminateProcess = [] {};
    }
    void TearDown() override
    {
        // Asked first because not every test opens the settings, and settings() is meant for those
        // that did.
        if (controller->settingsOpened)
            controller->settings().window()->close();
        controller->configureAutomation(false, false);
        controller->defaults.remove(QStringLiteral("appLanguage"));
        // The controller was built on *platform, so it has to go while the platform still exists;
        // the members' order gives the same sequence.
        controller.reset();
        QLocale::setDefault(locale);
    }

    std::unique_ptr<Platform> platform;
    std::unique_ptr<Nimbrella> controller;
    // Taken when the fixture is constructed, before a test can change the default locale.
    const QLocale locale;
};

} // namespace

TEST_F(GeneralBindings, LanguageChangeRebuildsTheWindowAndMenusOnlyForANewLanguage)
{
    controller->installStatusMenu();
    controller->showSettings();
    // A QPointer becomes null when its window is deleted, so it shows later whether the old window
    // is really gone and not just hidden.
    QPointer<QMainWindow> first = controller->settings().window();

    // The language already stored changes nothing.
    controller->settings().onLanguageChange(AppLanguage::System);
    QApplication::processEvents();
    EXPECT_EQ(controller->settings().window(), first.data());

    controller->settings().onLanguageChange(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(controller->defaults.stringValue(QStringLiteral("appLanguage")), QStringLiteral("zh-Hans"));
    // The rebuild does not happen inside the callback: the events it queues, and those which these
    // queue in turn, need a round each.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(first);
    NimbrellaSettings &rebuilt = controller->settings();
    EXPECT_TRUE(rebuilt.window()->isVisible());
    EXPECT_EQ(rebuilt.visiblePage(), rebuilt.generalPage);
    // Position in AppLanguage::allCases(), counted from 0: system, en, ja, de, fr, ko, then
    // zh-Hans at 6.
    EXPECT_EQ(rebuilt.languagePicker->currentIndex(), 6);
    EXPECT_EQ(rebuilt.window()->windowTitle(), QStringLiteral("Nimbrella 设置"));
    EXPECT_EQ(controller->statusMenu()->items().settingsItem->text(), QStringLiteral("设置…"));
    // Dates and numbers speak the new language too.
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().toString(QDate(2025, 3, 2), QStringLiteral("MMMM")), QStringLiteral("三月"));
}

TEST_F(GeneralBindings, ConnectionTestCodesComeOnlyWhileAutomationRunsAndTheLatestCounts)
{
    controller->showSettings();
    NimbrellaSettings &window = controller->settings();
    // No code is handed out while automation is off.
    EXPECT_FALSE(window.onAutomationConnectionTest(NimboAutomationClient::codexCLI));

    controller->configureAutomation(true, false);
    ASSERT_TRUE(controller->automationRunning);
    EXPECT_TRUE(window.automationToggle->isChecked());
    const std::optional<QString> first = window.onAutomationConnectionTest(NimboAutomationClient::codexCLI);
    ASSERT_TRUE(first);
    // Set by hand, as for a test already under way, so that the second request replaces a pending
    // one.
    window.testingAutomationClient = NimboAutomationClient::codexCLI;
    const std::optional<QString> second = window.onAutomationConnectionTest(NimboAutomationClient::codexCLI);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 6);

    NimboAutomationFrontEnd &frontEnd = controller->automationFrontEnd();
    // Two codes can be equal by chance; the first would then rightly be accepted, so it is tried
    // only when they differ.
    if (*first != *second)
        EXPECT_FALSE(frontEnd.performAutomation(QStringLiteral("test_connection"), {{QStringLiteral("code"), *first}}).isSuccess());
    EXPECT_TRUE(frontEnd.performAutomation(QStringLiteral("test_connection"), {{QStringLiteral("code"), *second}}).isSuccess());
    EXPECT_TRUE(window.automationTestStatus->text().contains(QStringLiteral("Codex CLI")));

    // Switching automation off ends the test on the page.
    controller->configureAutomation(false, false);
    EXPECT_FALSE(window.testingAutomationClient);
    EXPECT_FALSE(window.automationTestButton->isEnabled());
}

TEST_F(GeneralBindings, IconChangeWithoutPictureKeepsTheStoredOne)
{
    controller->showSettings();
    // The byte 0x89 cannot begin a UTF-8 character, so the comparison below would notice if the
    // picture were passed through text.
    const QByteArray picture("\x89PNG-stored");
    controller->defaults.setValue(QStringLiteral("customMenuIcon"), picture);
    // No picture is given here, so only the icon's name may change; overwriting the stored picture
    // would lose it for a later return to the custom icon.
    controller->settings().onIconChange(MenuIcon::moon, std::nullopt);
    EXPECT_EQ(controller->defaults.stringValue(QStringLiteral("menuIcon")), QStringLiteral("moon"));
    EXPECT_EQ(controller->defaults.dataValue(QStringLiteral("customMenuIcon")), picture);
    controller->settings().onIconChange(MenuIcon::custom, QByteArray("new"));
    EXPECT_EQ(controller->defaults.dataValue(QStringLiteral("customMenuIcon")), QByteArray("new"));
    // TearDown() removes only appLanguage, so these two are cleared here.
    controller->defaults.remove(QStringLiteral("customMenuIcon"));
    controller->defaults.remove(QStringLiteral("menuIcon"));
}

TEST_F(GeneralBindings, DiagnosticReportDescribesThisMoment)
{
    controller->operationMode = Nimbrella::OperationMode::meeting;
    const std::optional<QString> text = controller->makeDiagnosticReport();
    ASSERT_TRUE(text);
    const QJsonObject snapshot = QJsonDocument::fromJson(text->toUtf8()).object().value("snapshot").toObject();
    // Compared with the platform's own list and not with a fixed number, so the test holds for any
    // number of fake displays.
    EXPECT_EQ(snapshot.value("displayCount").toInt(), int(platform->displays().displays().size()));
    EXPECT_EQ(snapshot.value("mode").toString(), QStringLiteral("meeting"));
    EXPECT_FALSE(snapshot.value("isResting").toBool());
    EXPECT_FALSE(snapshot.value("isPreviewing").toBool());
    // For these two only the presence of the key counts; their values are left open.
    EXPECT_TRUE(snapshot.contains("restoreVerificationEnabled"));
    EXPECT_TRUE(snapshot.contains("keepAwakeActive"));
    controller->operationMode = Nimbrella::OperationMode::daily;
}
