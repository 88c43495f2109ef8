#include "main/shell/Localization.h"
#include "main/updates/NimboUpdateOfferContent.h"
#include "main/updates/NimboUpdateOfferModel.h"
#include "main/updates/NimboUpdateUserDriver.h"
#include "main/updates/NimboUpdates.h"
#include "platform/fake/FakeUpdateFramework.h"
#include "platform/fake/FakeUpdateUserInterface.h"
#include "platform/UpdateInstallation.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

UpdateItem ordinaryItem()
{
    UpdateItem item;
    item.signatureStatus = UpdateItem::SignatureStatus::verified;
    item.downloadAddress = QUrl(QStringLiteral("https://updates.example.org/Nimbrella-2.0.tar.xz"));
    item.installationType = QString::fromLatin1(UpdateItem::kApplicationInstallation);
    item.version = QStringLiteral("200");
    item.displayVersion = QStringLiteral("2.0");
    item.itemDescription = QStringLiteral("## New\n- Faster covers");
    item.descriptionFormat = QStringLiteral("markdown");
    return item;
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class UpdateUserDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(installation);
        QFile marker(installation + QLatin1Char('/') + QLatin1String(UpdateInstallation::kMarker));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        QVariantMap information = NimboApplicationBundle::buildInformation();
        information.insert(QString::fromLatin1(NimboUpdates::kFeedAddressKey),
                           QStringLiteral("https://updates.example.org/feed.xml"));
        information.insert(QString::fromLatin1(NimboUpdates::kPublicKeyKey),
                           QStringLiteral("VHxzAKc8QdA/iOq4vAkLOCLxI1AZ4Y4szT4D2vx4ND4="));
        information.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0"));
        updates = std::make_unique<NimboUpdates>(NimboApplicationBundle{installation, information},
                                                 [this] { return interruptible; }, &framework);
        updates->makeStandardInterface = [this] {
            auto fake = std::make_unique<FakeUpdateUserInterface>();
            standard = fake.get();
            return fake;
        };
        updates->start();
        driver = updates->userDriver();
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(framework.userDriver, driver);
        driver->runModal = [this](QMessageBox *alert) { alerts << alert->text(); };
    }

    void offer(const UpdateItem &item = ordinaryItem(), UpdateState::Stage stage = UpdateState::Stage::notDownloaded)
    {
        framework.userDriver->showUpdateFound(item, {stage, true}, [this](UpdateChoice choice) { replies << choice; });
    }

    QString installation = TestSupport::scratchDirectory() + QStringLiteral("/driver-installation");
    FakeUpdateFramework framework;
    std::unique_ptr<NimboUpdates> updates;
    NimboUpdateUserDriver *driver = nullptr;
    FakeUpdateUserInterface *standard = nullptr;
    bool interruptible = true;
    QList<UpdateChoice> replies;
    QStringList alerts;
};

} // namespace

TEST_F(UpdateUserDriverTest, OrdinaryUpdateIsOfferedInTheWindowAndAnsweredOnce)
{
    offer();
    ASSERT_NE(driver->offer(), nullptr);
    EXPECT_TRUE(standard->calls.contains(QStringLiteral("dismiss")));
    EXPECT_TRUE(driver->isPresenting);
    NimboUpdateOfferContent *content = driver->offer()->content();
    EXPECT_EQ(driver->offer()->panel()->windowTitle(), QStringLiteral("Nimbrella 2.0"));
    EXPECT_EQ(content->findChild<QLabel *>(QStringLiteral("installedVersion"))->text(), L("当前版本 %@", QStringLiteral("1.0")));
    EXPECT_EQ(driver->offer()->model()->blocks.size(), 2);

    content->installButton()->click();
    content->laterButton()->click(); // the window is gone for the driver; a second answer is dropped
    EXPECT_EQ(replies, QList<UpdateChoice>{UpdateChoice::install});
    EXPECT_EQ(driver->offer(), nullptr);
    EXPECT_FALSE(driver->pendingResponse.has_value());
}

TEST_F(UpdateUserDriverTest, ClosingTheOfferCountsAsLater)
{
    offer();
    QWidget *panel = driver->offer()->panel();
    EXPECT_FALSE(panel->close());
    EXPECT_EQ(replies, QList<UpdateChoice>{UpdateChoice::dismiss});
}

TEST_F(UpdateUserDriverTest, EscapeAndReturnAnswerFromTheFocusedCheckbox)
{
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QList<UpdateChoice> expected;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, {UpdateChoice::dismiss}},
        {Qt::Key_Return, Qt::NoModifier, {UpdateChoice::install}},
        {Qt::Key_Enter, Qt::KeypadModifier, {UpdateChoice::install}},
        {Qt::Key_Space, Qt::NoModifier, {}}, // toggles the checkbox, answers nothing
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(int(row.key));
        replies.clear();
        offer();
        ASSERT_NE(driver->offer(), nullptr);
        QWidget *panel = driver->offer()->panel();
        QCheckBox *automatic = driver->offer()->content()->automaticDownloadsCheckbox();
        ASSERT_EQ(panel->focusWidget(), automatic);
        QTest::keyClick(automatic, row.key, row.modifiers);
        EXPECT_EQ(replies, row.expected);
        if (row.expected.isEmpty()) {
            EXPECT_TRUE(automatic->isChecked());
            driver->offer()->content()->laterButton()->click();
        }
    }
}

TEST_F(UpdateUserDriverTest, WithdrawnOfferCannotAnswerAndTheFrameworkHeardDismiss)
{
    offer();
    QPointer<NimboUpdateOfferContent> content = driver->offer()->content();
    QPointer<QPushButton> install = content->installButton();
    // A protected rest begins: the policy withdraws the offer.
    interruptible = false;
    updates->refreshInterruptionPolicy();
    EXPECT_EQ(replies, QList<UpdateChoice>{UpdateChoice::dismiss});
    EXPECT_FALSE(driver->isPresenting);
    EXPECT_EQ(driver->offer(), nullptr);
    interruptible = true;
    if (install)
        install->click();
    EXPECT_EQ(replies, QList<UpdateChoice>{UpdateChoice::dismiss});
}

TEST_F(UpdateUserDriverTest, AnInstallChosenWhenInterruptingJustStoppedSendsTheProtectedAnswer)
{
    offer();
    NimboUpdateOfferContent *content = driver->offer()->content();
    interruptible = false;
    content->installButton()->click();
    EXPECT_EQ(replies, QList<UpdateChoice>{UpdateChoice::dismiss});

    // While interrupting is not allowed, nothing shows and the answer is immediate.
    offer();
    EXPECT_EQ(driver->offer(), nullptr);
    EXPECT_EQ(replies, (QList<UpdateChoice>{UpdateChoice::dismiss, UpdateChoice::dismiss}));
    bool cancelled = false;
    driver->showDownloadInitiated([&cancelled] { cancelled = true; });
    EXPECT_TRUE(cancelled);
    driver->showReadyToInstallAndRelaunch([this](UpdateChoice choice) { replies << choice; });
    EXPECT_EQ(replies.last(), UpdateChoice::skip);
}

TEST_F(UpdateUserDriverTest, ANewerPresentationMakesTheOlderReplyStale)
{
    offer();
    NimboUpdateOfferContent *first = driver->offer()->content();
    driver->showReadyToInstallAndRelaunch([this](UpdateChoice choice) { replies << choice; });
    first->installButton()->click();
    EXPECT_TRUE(replies.isEmpty());
    standard->reply(UpdateChoice::install);
    EXPECT_EQ(replies, QList<UpdateChoice>{UpdateChoice::install});
    EXPECT_TRUE(updates->installationCanTerminateProcess());
}

TEST_F(UpdateUserDriverTest, ItemsTheOfferCannotShowGoToTheStandardInterface)
{
    const struct {
        const char *name;
        std::function<void(UpdateItem &)> change;
        UpdateState::Stage stage = UpdateState::Stage::notDownloaded;
    } cases[] = {
        {"major upgrade", [](UpdateItem &item) { item.majorUpgrade = true; }},
        {"critical", [](UpdateItem &item) { item.critical = true; }},
        {"information only", [](UpdateItem &item) { item.informationOnly = true; }},
        {"already downloaded", [](UpdateItem &) {}, UpdateState::Stage::downloaded},
        {"html notes address",
         [](UpdateItem &item) { item.releaseNotesAddress = QUrl(QStringLiteral("https://e.org/notes.html")); }},
        {"html description", [](UpdateItem &item) { item.descriptionFormat = QStringLiteral("html"); }},
        {"description without format", [](UpdateItem &item) { item.descriptionFormat.clear(); }},
    };
    for (const auto &c : cases) {
        UpdateItem item = ordinaryItem();
        c.change(item);
        standard->calls.clear();
        offer(item, c.stage);
        EXPECT_EQ(driver->offer(), nullptr) << c.name;
        EXPECT_EQ(standard->calls, QStringList{QStringLiteral("updateFound 2.0")}) << c.name;
        driver->hidePresentation();
    }
}

TEST_F(UpdateUserDriverTest, NotesAndChangelogLinkFollowTheItem)
{
    // No notes at all: the offer says so.
    UpdateItem bare = ordinaryItem();
    bare.itemDescription.reset();
    bare.descriptionFormat.clear();
    bare.fullReleaseNotesAddress = QUrl(QStringLiteral("http://e.org/changes"));
    offer(bare);
    ASSERT_NE(driver->offer(), nullptr);
    auto *placeholder = driver->offer()->content()->findChild<QLabel *>(QStringLiteral("notesPlaceholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), L("此版本暂无更新说明。"));
    EXPECT_EQ(driver->offer()->content()->historyLink(), nullptr) << "an http changelog is not linked";
    driver->hidePresentation();

    // Notes to download: loading first, then the text cut at 131072 bytes.
    UpdateItem remote = ordinaryItem();
    remote.releaseNotesAddress = QUrl(QStringLiteral("https://e.org/notes.md"));
    remote.fullReleaseNotesAddress = QUrl(QStringLiteral("https://e.org/changes"));
    offer(remote);
    NimboUpdateOfferWindow *window = driver->offer();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->model()->loading);
    ASSERT_NE(window->content()->historyLink(), nullptr);
    QByteArray notes = "# Title\n" + QByteArray(NimboUpdateUserDriver::kMaximumReleaseNotesBytes, 'x') + "\nlost";
    driver->showUpdateReleaseNotes(notes, *remote.releaseNotesAddress);
    EXPECT_FALSE(window->model()->loading);
    ASSERT_EQ(window->model()->blocks.size(), 2);
    EXPECT_EQ(window->model()->blocks[0].kind, NimboUpdateOfferModel::Block::Kind::heading);
    EXPECT_EQ(window->model()->blocks[1].text.size(), NimboUpdateOfferModel::kMaximumCharacters - 8);

    // A cut inside a character leaves nothing that decodes.
    QByteArray split(NimboUpdateUserDriver::kMaximumReleaseNotesBytes - 1, 'y');
    split += "\xe4\xbd\xa0";
    driver->showUpdateReleaseNotes(split, *remote.releaseNotesAddress);
    EXPECT_TRUE(window->model()->blocks.isEmpty());
}

TEST_F(UpdateUserDriverTest, OfferLinksOpenOnlyHttpsAddresses)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    EXPECT_TRUE(NimboUpdateOfferContent::openLink(QUrl(QStringLiteral("HTTPS://e.org/a"))));
    EXPECT_FALSE(NimboUpdateOfferContent::openLink(QUrl(QStringLiteral("http://e.org/a"))));
    EXPECT_FALSE(NimboUpdateOfferContent::openLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(NimboUpdateOfferContent::openLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("HTTPS://e.org/a"))});
}

TEST_F(UpdateUserDriverTest, LongNotesScrollAndNewNotesKeepTheLeftEdgeAndCentre)
{
    UpdateItem remote = ordinaryItem();
    remote.releaseNotesAddress = QUrl(QStringLiteral("https://e.org/notes.txt"));
    offer(remote);
    NimboUpdateOfferWindow *window = driver->offer();
    QWidget *panel = window->panel();
    panel->move(100, 300);
    const QRect before = panel->frameGeometry();
    QString many;
    for (int i = 0; i < 40; ++i)
        many += QStringLiteral("Line %1\n").arg(i);
    driver->showUpdateReleaseNotes(many.toUtf8(), *remote.releaseNotesAddress);
    EXPECT_EQ(window->content()->notesArea()->height(), NimboUpdateOfferContent::kNotesMaximumHeight);
    EXPECT_EQ(window->content()->notesArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_LE(panel->height(), NimboUpdateOfferWindow::kMaximumHeight);
    EXPECT_EQ(panel->frameGeometry().left(), before.left());
    EXPECT_NEAR(panel->frameGeometry().center().y(), before.center().y(), 1);
    EXPECT_GT(panel->height(), before.height());

    // Short notes take their own height.
    window->updateNotes(QStringLiteral("One line"), false);
    EXPECT_LT(window->content()->notesArea()->height(), NimboUpdateOfferContent::kNotesMaximumHeight);
}

TEST_F(UpdateUserDriverTest, TheAutomaticDownloadSwitchWritesThroughTheController)
{
    offer();
    QCheckBox *automatic = driver->offer()->content()->automaticDownloadsCheckbox();
    EXPECT_TRUE(automatic->isEnabled());
    automatic->click();
    EXPECT_TRUE(framework.automaticallyDownloadsUpdates());
    EXPECT_TRUE(framework.automaticallyChecksForUpdates());
    automatic->click();
    EXPECT_FALSE(framework.automaticallyDownloadsUpdates());
}

TEST_F(UpdateUserDriverTest, StatusAlertsShowOnlyWhenInterruptingAndAreAlwaysAcknowledged)
{
    int acknowledged = 0;
    driver->showUpdaterError({QStringLiteral("d"), 1, QStringLiteral("broken feed")}, [&] { ++acknowledged; });
    driver->showUpdateInstalledAndRelaunched(true, [&] { ++acknowledged; });
    interruptible = false;
    driver->showUpdateNotFound({QStringLiteral("d"), 2, QStringLiteral("up to date")}, [&] { ++acknowledged; });
    interruptible = true;
    driver->showUpdateInstalledAndRelaunched(false, [&] { ++acknowledged; });
    EXPECT_EQ(acknowledged, 4);
    EXPECT_EQ(alerts, (QStringList{QStringLiteral("broken feed"), L("更新已安装")}));
    EXPECT_FALSE(driver->isPresenting);
}

TEST_F(UpdateUserDriverTest, AFailedOrCancelledCycleLetsQuitsThroughAgain)
{
    // The installer may end the process: quits are held while interrupting is not allowed.
    driver->showInstallingUpdate(false, [] {});
    EXPECT_TRUE(updates->installationCanTerminateProcess());
    framework.delegate->cycleFinished(UpdateError{QStringLiteral("Installer"), 5, QStringLiteral("failed")});
    EXPECT_FALSE(updates->installationCanTerminateProcess());

    driver->showReadyToInstallAndRelaunch([](UpdateChoice) {});
    standard->reply(UpdateChoice::install);
    EXPECT_TRUE(updates->installationCanTerminateProcess());
    framework.delegate->cycleFinished(UpdateError::cancellation());
    EXPECT_FALSE(updates->installationCanTerminateProcess());
}

TEST(UpdateOfferWindow, ReleaseDatesAreShownInTheUsersTimeZone)
{
    const QDateTime lateEvening(QDate(2026, 3, 1), QTime(22, 30), QTimeZone::utc());
    const QString utc = NimboUpdateOfferWindow::formatReleaseDate(lateEvening, QTimeZone::utc());
    const QString shanghai = NimboUpdateOfferWindow::formatReleaseDate(lateEvening, QTimeZone("Asia/Shanghai"));
    EXPECT_TRUE(utc.contains(QStringLiteral("2026"))) << utc.toStdString();
    EXPECT_TRUE(utc.contains(QLatin1Char('1'))) << utc.toStdString();
    EXPECT_NE(utc, shanghai);
}

#include "NimboUpdateUserDriverTest.moc"
