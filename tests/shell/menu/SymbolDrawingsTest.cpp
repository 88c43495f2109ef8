#include "MenuTestSupport.h"

#include "main/cards/NimboBatteryIndicator.h"
#include "main/modes/NimboWorkplace.h"
#include "main/notices/NimboSystemAction.h"
#include "main/reminders/HealthReminder.h"
#include "main/reminders/HealthReminderIcon.h"
#include "main/rest/NimboBattery.h"
#include "main/rest/NimboRestScene.h"
#include "main/rest/NimboRestWakeWarning.h"
#include "main/settings/DisplaySettingsArtwork.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "platform/AppPaths.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

namespace {

// Every symbol name the menu carries, submenus included.
void collectMenuSymbols(const QMenu *menu, QSet<QString> &names)
{
    for (const QAction *action : menu->actions()) {
        const QString symbol = action->property(NimboStatusMenu::kSymbolProperty).toString();
        if (!symbol.isEmpty())
            names.insert(symbol);
        if (action->menu())
            collectMenuSymbols(action->menu(), names);
    }
}

// The names the program's tables of icons hand to the symbol loaders, with
// where each came from so that a failure says which table to look at.
QList<std::pair<QString, QString>> tabledSymbolNames()
{
    QList<std::pair<QString, QString>> names;
    for (const NimboRestScene::Icon icon : NimboRestScene::allIcons()) {
        // The keep-awake variant is what the status item shows while the scene is on.
        names.append({NimboRestScene::symbolName(icon, false), QStringLiteral("rest scene ") + NimboRestScene::rawValue(icon)});
        names.append({NimboRestScene::symbolName(icon, true), QStringLiteral("rest scene ") + NimboRestScene::rawValue(icon)});
    }
    for (const NimboWorkplace::Icon icon : NimboWorkplace::allIcons())
        names.append({NimboWorkplace::symbolName(icon), QStringLiteral("workplace ") + NimboWorkplace::rawValue(icon)});
    for (const HealthReminderIcon icon : HealthReminderIcons::allCases())
        names.append({HealthReminderIcons::symbolName(icon), QStringLiteral("reminder icon ") + HealthReminderIcons::rawValue(icon)});
    for (const HealthReminderKind kind : {HealthReminderKind::standing, HealthReminderKind::water, HealthReminderKind::eyeRest,
                                          HealthReminderKind::mindfulness, HealthReminderKind::custom}) {
        HealthReminder reminder;
        reminder.storedKind = kind;
        names.append({reminder.symbolName(), QStringLiteral("reminder kind %1").arg(int(kind))});
    }
    for (const NimboSystemAction action : {NimboSystemAction::disconnectWifi, NimboSystemAction::connectWifi,
                                           NimboSystemAction::displaySleep, NimboSystemAction::lockScreen,
                                           NimboSystemAction::systemSleep, NimboSystemAction::shutdown})
        names.append({NimboSystemActions::symbolName(action), QStringLiteral("system action %1").arg(int(action))});
    using Reason = NimboRestWakeWarning::Reason;
    for (const Reason reason : {Reason::lowBattery, Reason::waitingForAC, Reason::powerUnavailable, Reason::failed})
        names.append({NimboRestWakeWarning::symbolName(reason), QStringLiteral("wake warning %1").arg(int(reason))});
    for (const auto power : {NimboBatterySnapshot::battery, NimboBatterySnapshot::charging, NimboBatterySnapshot::plugged})
        for (const int percent : {0, 1, 25, 26, 50, 51, 75, 76, 100})
            for (const bool showsPower : {false, true}) {
                NimboBatterySnapshot snapshot;
                snapshot.percent = percent;
                snapshot.power = power;
                names.append({NimboBatteryIndicator::symbolName(snapshot, showsPower),
                              QStringLiteral("battery %1%").arg(percent)});
            }
    for (const bool builtIn : {false, true})
        for (const std::optional<bool> battery : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)})
            names.append({DisplaySettingsArtwork::symbolName(builtIn, battery), QStringLiteral("display artwork")});
    return names;
}

} // namespace

class SymbolDrawings : public MenuTest
{
};

TEST_F(SymbolDrawings, EveryTabledSymbolNameHasAShippedDrawing)
{
    for (const auto &[name, source] : tabledSymbolNames()) {
        ASSERT_FALSE(name.isEmpty()) << qPrintable(source);
        EXPECT_FALSE(NimboMenuSymbols::icon(name).isNull()) << qPrintable(name) << " (" << qPrintable(source) << ") has no drawing";
    }
}

TEST_F(SymbolDrawings, EverySymbolOfTheStatusMenuHasAShippedDrawing)
{
    QStringList calls;
    NimboStatusMenu menu(MenuTestSupport::recordingCommands(calls), {});
    QSet<QString> names;
    collectMenuSymbols(menu.menu(), names);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names)
        EXPECT_FALSE(NimboMenuSymbols::icon(name).isNull()) << qPrintable(name) << " has no drawing";
}

// The drawings are masks that take the colour of where they are drawn: every
// one must be a readable 24-point square with ink in one colour only.
TEST_F(SymbolDrawings, EveryShippedDrawingIsAOneColourSquare)
{
    const QDir folder(AppPaths::resources() + QStringLiteral("/symbols"));
    const QStringList files = folder.entryList({QStringLiteral("*.svg")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        SCOPED_TRACE(qPrintable(file));
        QSvgRenderer renderer(folder.filePath(file));
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        int ink = 0;
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                ++ink;
                if (pixel.red() || pixel.green() || pixel.blue())
                    ++coloured;
            }
        EXPECT_GT(ink, 48) << "an empty drawing";
        EXPECT_EQ(coloured, 0) << "ink that is not black does not take the tint";
    }
}
