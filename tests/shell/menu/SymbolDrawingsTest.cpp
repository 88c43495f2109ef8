/*
 * Checks that the symbol names the program uses lead to drawings, and that those drawings take
 * their colours from the right place. Two helpers gather names, one from the program's tables and
 * one by walking a built status menu, and a test for each looks the names up through the symbol
 * loader. Another test renders the SVG files straight from the resources folder, past both tables
 * and loader. The last two switch the application palette, render icons and compare one opaque
 * pixel with the expected colour. That palette is shared by the whole process, so they save it
 * first and put it back afterwards.
 */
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
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>

namespace {

// Every symbol name the menu carries, submenus included.
void collectMenuSymbols(const QMenu *menu, QSet<QString> &names)
{
    for (const QAction *action : menu->actions()) {
        // A property that was never set reads as an empty string, so separators and plain rows
        // drop out here.
        const QString symbol = action->property(NimboStatusMenu::kSymbolProperty).toString();
        if (!symbol.isEmpty())
            names.insert(symbol);
        // A row that opens a submenu counts twice over: its own symbol was taken above, and its
        // submenu's symbols are added to the same set.
        if (action->menu())
            collectMenuSymbols(action->menu(), names);
    }
}

// The names the program's tables of icons hand to the symbol loaders, with
// where each came from so that a failure says which table to look at.
QList<std::pair<QString, QString>> tabledSymbolNames()
{
    // A list rather than a set: a name that several tables share stays in once per source, so a
    // missing drawing is reported for each of them.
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
    // These kinds are written out by hand, as are the system actions and wake warning reasons
    // below, so a new enumerator is covered only once it is added here. The loops over allIcons()
    // and allCases() take their values from the program instead.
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
    // The percentages take both ends of the range and both sides of each quarter, such as 25 and
    // 26, so that a symbol changing at a quarter is met on either side. With three power states
    // and two display choices this gives 3 × 9 × 2 = 54 entries.
    for (const auto power : {NimboBatterySnapshot::battery, NimboBatterySnapshot::charging, NimboBatterySnapshot::plugged})
        for (const int percent : {0, 1, 25, 26, 50, 51, 75, 76, 100})
            for (const bool showsPower : {false, true}) {
                NimboBatterySnapshot snapshot;
                snapshot.percent = percent;
                snapshot.power = power;
                names.append({NimboBatteryIndicator::symbolName(snapshot, showsPower),
                              QStringLiteral("battery %1%").arg(percent)});
            }
    // The optional has three states, unset, false and true, and unset is not the same as false;
    // with both display kinds that makes six entries.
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
        // An empty name stops the test at once, while a missing drawing below lets the loop go on,
        // so one run can list many missing names.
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
    // Without this a menu that yields no symbols would pass, as the loop below would have nothing
    // to check.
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
    // QDir gives an empty list for a folder that does not exist, so this also catches a wrong
    // resources path.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        SCOPED_TRACE(qPrintable(file));
        QSvgRenderer renderer(folder.filePath(file));
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
        // Twice the view box in each direction, so one drawing unit covers 2 × 2 pixels. A new
        // QImage holds undefined pixels, hence the transparent fill before painting.
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting has to end before the pixels are read.
        painter.end();
        int ink = 0;
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                ++ink;
                // The format is not premultiplied, so a half-transparent edge pixel of black ink
                // still reads 0, 0, 0 and counts as ink without counting as coloured.
                if (pixel.red() || pixel.green() || pixel.blue())
                    ++coloured;
            }
        // At least 49 of the 2304 pixels must carry ink, about two percent, so a few stray dots do
        // not pass for a drawing.
        EXPECT_GT(ink, 48) << "an empty drawing";
        EXPECT_EQ(coloured, 0) << "ink that is not black does not take the tint";
    }
}

namespace {

QPalette appearance(const QColor &window, const QColor &text, const QColor &disabledText, const QColor &selectedText)
{
    QPalette palette(text, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    // Setting a role without a group writes it for all colour groups, so this disabled colour must
    // come after the general ButtonText above or it would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::HighlightedText, selectedText);
    return palette;
}

// The colour of the pixmap's solid ink; invalid when nothing is fully opaque.
QColor solidInk(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Scans row by row and stops at the first fully opaque pixel. Smoothed edges are passed over
    // because of their partial alpha; the result speaks for that one pixel and does not prove the
    // rest has the same colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return image.pixelColor(x, y);
    // An invalid colour equals none of the expected ones, so a blank or wholly translucent pixmap
    // fails the comparison.
    return {};
}

} // namespace

// Symbols handed to buttons and menus as plain icons are drawn in the text
// colour of the application palette for the icon's mode, at the pixel size
// asked for, and follow a palette switch.
TEST_F(SymbolDrawings, SymbolsTakeThePaletteTextColourOfTheirMode)
{
    const QPalette previous = QGuiApplication::palette();
    const QPalette light = appearance(QColor(0xf4, 0xf4, 0xf4), QColor(0x10, 0x10, 0x10), QColor(0x90, 0x90, 0x90), Qt::white);
    const QPalette dark = appearance(QColor(0x24, 0x24, 0x24), QColor(0xf0, 0xf0, 0xf0), QColor(0x60, 0x60, 0x60), Qt::black);
    // The icons are made once, before any palette is set here, so they can match the later cases
    // only by taking the colour when a pixmap is asked for.
    const struct
    {
        const char *name;
        QIcon icon;
    } icons[] = {
        {"symbol", NimboMenuSymbols::icon(QStringLiteral("pencil"))},
        {"menu-bar icon", NimboMenuSymbols::menuBarIcon(QStringLiteral("nightMist"))},
        {"kept awake", NimboMenuSymbols::withKeepAwakeBadge(NimboMenuSymbols::icon(QStringLiteral("moon")))},
    };
    // Order matters: the last case returns to the light palette after the dark ones, so a pixmap
    // kept from the dark palette would show up as the wrong ink.
    const struct
    {
        const char *name;
        const QPalette &palette;
        QIcon::Mode mode;
        QColor ink;
    } cases[] = {
        {"light", light, QIcon::Normal, QColor(0x10, 0x10, 0x10)},
        {"light hovered", light, QIcon::Active, QColor(0x10, 0x10, 0x10)},
        {"light disabled", light, QIcon::Disabled, QColor(0x90, 0x90, 0x90)},
        {"light selected", light, QIcon::Selected, Qt::white},
        {"dark", dark, QIcon::Normal, QColor(0xf0, 0xf0, 0xf0)},
        {"dark disabled", dark, QIcon::Disabled, QColor(0x60, 0x60, 0x60)},
        {"dark selected", dark, QIcon::Selected, Qt::black},
        {"light again", light, QIcon::Normal, QColor(0x10, 0x10, 0x10)},
    };
    for (const auto &icon : icons) {
        ASSERT_FALSE(icon.icon.isNull()) << icon.name;
        EXPECT_TRUE(icon.icon.isMask()) << icon.name;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(icon.name) + ", " + c.name);
            QGuiApplication::setPalette(c.palette);
            for (const qreal ratio : {1.0, 2.0}) {
                const QPixmap pixmap = icon.icon.pixmap(QSize(16, 16), ratio, c.mode);
                // The pixmap's size is in device pixels: 16 × 16 at ratio 2.0 must come back as 32
                // × 32.
                EXPECT_EQ(pixmap.size(), QSize(16, 16) * ratio) << "ratio " << ratio;
                EXPECT_EQ(solidInk(pixmap), c.ink) << "ratio " << ratio;
            }
        }
    }
    QGuiApplication::setPalette(previous);
}

// A tinted symbol keeps its colour whatever the palette and mode: the status
// item draws for the panel, not for the windows.
TEST_F(SymbolDrawings, TintedSymbolsKeepTheirColour)
{
    const QPalette previous = QGuiApplication::palette();
    const QColor amber(0xff, 0x9f, 0x0a);
    const QIcon icon = NimboMenuSymbols::tinted(NimboMenuSymbols::icon(QStringLiteral("moon")), amber);
    // Normal, disabled and selected text all get the same colour, first black and then white, so
    // amber cannot come from any of these text roles.
    for (const QColor &text : {QColor(Qt::black), QColor(Qt::white)}) {
        QGuiApplication::setPalette(appearance(Qt::gray, text, text, text));
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_EQ(solidInk(icon.pixmap(QSize(22, 22), 2.0, mode)), amber);
    }
    QGuiApplication::setPalette(previous);

    // Images with their own colours are not templates and stay as they are.
    QPixmap photo(16, 16);
    photo.fill(Qt::red);
    // An icon built from a plain pixmap is not marked as a mask, which sets it apart from the
    // symbols; tinting must leave its red alone.
    const QIcon coloured(photo);
    EXPECT_EQ(solidInk(NimboMenuSymbols::tinted(coloured, amber).pixmap(16, 16)), QColor(Qt::red));
}
