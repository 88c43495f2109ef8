/*
 * Builds the menu with the shipped string tables and Simplified Chinese chosen, then searches its
 * outline for three expected titles and for leftover English ones. It does without the MenuTest
 * fixture, which would empty the tables, and so saves and restores the resources folder itself.
 */
#include "MenuTestSupport.h"

#include "main/shell/Localization.h"
#include "main/shell/StringsFile.h"
#include "platform/UserDefaults.h"

#include <QMenu>

using MenuTestSupport::outline;
using MenuTestSupport::recordingCommands;

// With "zh-Hans" chosen and the shipped tables, the menu is Chinese
// throughout: no title falls through to English.
TEST(StatusMenuLanguage, SimplifiedChineseMenu)
{
    const QString resources = QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources");
    const QString previous = Localization::resourcesDirectory();
    Localization::setResourcesDirectory(resources);
    UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));

    QStringList calls;
    NimboStatusMenu menu(recordingCommands(calls), {});
    const QString titles = outline(menu.menu());
    EXPECT_TRUE(titles.contains(QStringLiteral("\"设置…\""))) << titles.toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("\"退出 Nimbrella\"")));
    EXPECT_TRUE(titles.contains(QStringLiteral("\"仅保持电脑唤醒\"")));
    const auto english = StringsFile::load(resources + QStringLiteral("/en.lproj/Localizable.strings"));
    // Keys whose current text equals the English one are skipped, since finding them proves
    // nothing. The quotes make only whole titles match.
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        if (L(it.key()) != it.value())
            EXPECT_FALSE(titles.contains(QLatin1Char('"') + it.value() + QLatin1Char('"'))) << it.value().toStdString();

    // EXPECT failures do not leave the test, so this clean-up still runs after one.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(previous);
}
