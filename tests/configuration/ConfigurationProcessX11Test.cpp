// Configuration profiles as a user moves them: the real program on an X
// server of its own, its configuration page and the desktop's file panels
// read and pressed over the accessibility bus, the settings read back through
// "nimbrella --automation". Run by tests/support/run-on-xvfb.sh; skipped
// without X11, xdotool or the accessibility bus.
#include "support/SettingsOverAccessibility.h"

#include "main/configuration/NimboConfigurationFolder.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

class ConfigurationOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X11 (tests/support/run-on-xvfb.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is needed to click the page";
        if (!accessibility.open())
            GTEST_SKIP() << "needs the accessibility bus (at-spi2-core) on the session bus";
        files = TestSupport::scratchDirectory();
        shared = files + QStringLiteral("/shared");
        QDir().mkpath(shared);
        app.prepareSettings = [this](UserDefaults &settings) {
            settings.setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
            // A folder another computer keeps in step, connected earlier.
            settings.setValue(QLatin1String(NimboConfigurationFolder::kBookmarkKey), shared.toUtf8());
        };
        app.start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("get_status"), {},
                  {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        ASSERT_FALSE(pages.attach().isEmpty()) << "the program offers its widgets on the accessibility bus";
        pages.openPage(QStringLiteral("配置"));
        ASSERT_TRUE(waitUntilShown([this] { return pages.showing(QStringLiteral("导出配置…")).has_value(); }));
    }

    bool autoHidesRestoreButton()
    {
        return app.result(QStringLiteral("get_status")).value(QStringLiteral("restore_button_auto_hide")).toBool();
    }
    void setAutoHide(bool hides)
    {
        app.result(QStringLiteral("set_appearance"), {{"restore_button_auto_hide", hides}});
        ASSERT_EQ(autoHidesRestoreButton(), hides);
    }

    // Presses `button` of the page and answers the file panel it opens with `path`.
    void choosePath(const QString &button, const QString &path)
    {
        pages.clickWhenShown(button);
        std::optional<SpiNode> field;
        ASSERT_TRUE(waitUntilShown([&] {
            const QList<SpiNode> fields = pages.shown(QStringLiteral("text"));
            if (!fields.isEmpty())
                field = fields.last();
            return field.has_value();
        })) << "the file panel's name field: " << pages.shownNames().join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(accessibility.setText(field->reference, path));
        pages.click(*field);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }

    // The document of an exported file, changed by `edit`, written to `path`.
    static void writeChanged(const QString &from, const QString &path, const std::function<void(QJsonObject &)> &edit)
    {
        QFile source(from);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(source.readAll()).object();
        edit(document);
        QFile target(path);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(QJsonDocument(document).toJson());
    }

    // The configuration alert's texts, once it shows; then closes it.
    QStringList alertAndDismiss()
    {
        QStringList names;
        waitUntilShown([&] {
            names = pages.shownNames();
            return names.contains(QStringLiteral("无法导入配置"));
        });
        if (std::optional<SpiNode> ok = pages.showing(QStringLiteral("好"), QStringLiteral("push button")))
            pages.click(*ok);
        return names;
    }

    AccessibilityBus accessibility;
    AutomationProcess app;
    SettingsOverAccessibility pages{accessibility, app, QStringLiteral("Nimbrella 设置")};
    QString files, shared;
};

} // namespace

// Export, change a setting, import: applying the file brings the setting back.
// A document with a key too many or of a later version is refused with the
// alert and changes nothing.
TEST_F(ConfigurationOnX11, AnImportedExportRestoresTheSettingAndABadDocumentChangesNothing)
{
    setAutoHide(false);
    const QString exported = files + QStringLiteral("/Evening.nimbrellaconfig");
    choosePath(QStringLiteral("导出配置…"), exported);
    ASSERT_TRUE(waitUntilShown([&] { return QFile::exists(exported); })) << "the export is written";

    setAutoHide(true);
    choosePath(QStringLiteral("导入配置…"), exported);
    pages.clickWhenShown(QStringLiteral("导入并应用"), QStringLiteral("push button"));
    EXPECT_TRUE(waitUntilShown([&] { return !autoHidesRestoreButton(); })) << "the exported setting is back";

    setAutoHide(true);
    const QString extraKey = files + QStringLiteral("/extra-key.nimbrellaconfig");
    writeChanged(exported, extraKey, [](QJsonObject &document) { document.insert(QStringLiteral("comment"), 1); });
    const QString laterVersion = files + QStringLiteral("/version-3.nimbrellaconfig");
    writeChanged(exported, laterVersion, [](QJsonObject &document) { document.insert(QStringLiteral("version"), 3); });
    for (const QString &refused : {extraKey, laterVersion}) {
        choosePath(QStringLiteral("导入配置…"), refused);
        const QStringList shown = alertAndDismiss();
        EXPECT_TRUE(shown.contains(QStringLiteral("无法导入配置"))) << refused.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("配置文件无效或版本暂不支持。")))
            << shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(pages.showing(QStringLiteral("导入并应用")));
        EXPECT_TRUE(autoHidesRestoreButton()) << "nothing applied";
    }
}

// A profile another computer writes into the connected folder is listed on
// the page while it shows, within the folder's polling period.
TEST_F(ConfigurationOnX11, AProfileArrivingInTheFolderIsListed)
{
    const QString exported = files + QStringLiteral("/Evening.nimbrellaconfig");
    choosePath(QStringLiteral("导出配置…"), exported);
    ASSERT_TRUE(waitUntilShown([&] { return QFile::exists(exported); }));
    EXPECT_FALSE(pages.showing(QStringLiteral("Office desk")));

    // The other computer's profile: its own identifier, its own name.
    const QUuid id = QUuid::createUuid();
    const QString name = id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".nimbrellaconfig");
    writeChanged(exported, shared + QStringLiteral("/") + name, [&](QJsonObject &document) {
        document.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
        document.insert(QStringLiteral("name"), QStringLiteral("Office desk"));
    });
    QStringList shown;
    EXPECT_TRUE(waitUntilShown([&] {
        shown = pages.shownNames();
        return shown.contains(QStringLiteral("Office desk")) && shown.contains(QStringLiteral("应用 Office desk"));
    })) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString &text) { return text.endsWith(QStringLiteral(" · 同步文件夹")); }))
        << "listed as a folder profile";
}

// A sync folder kept behind a link is connected from the page's file panel as
// picked: the page names the folder the link leads to and lists its profiles.
TEST_F(ConfigurationOnX11, AFolderPickedThroughALinkIsConnected)
{
    const QString exported = files + QStringLiteral("/Evening.nimbrellaconfig");
    choosePath(QStringLiteral("导出配置…"), exported);
    ASSERT_TRUE(waitUntilShown([&] { return QFile::exists(exported); }));
    const QString drive = files + QStringLiteral("/Drive/Laptop");
    ASSERT_TRUE(QDir().mkpath(drive));
    const QUuid id = QUuid::createUuid();
    writeChanged(exported, drive + QStringLiteral("/") + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".nimbrellaconfig"),
                 [&](QJsonObject &document) {
                     document.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
                     document.insert(QStringLiteral("name"), QStringLiteral("Office desk"));
                 });
    ASSERT_TRUE(QFile::link(drive, files + QStringLiteral("/Sync")));

    choosePath(QStringLiteral("选择文件夹…"), files + QStringLiteral("/Sync"));
    QStringList shown;
    EXPECT_TRUE(waitUntilShown([&] {
        shown = pages.shownNames();
        return shown.contains(QStringLiteral("Laptop")) && shown.contains(QStringLiteral("应用 Office desk"));
    })) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("无法打开同步文件夹")));
}
