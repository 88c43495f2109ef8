/*
 * Checks how a running controller applies its overlay options to the default style, the rest
 * covers, the status menu, the settings window and the restore panel. The tests begin with two
 * fake displays, Left and Right. They share the controller's saved defaults with the code they
 * exercise, so a setting is written there first, and a call such as toggleCover,
 * refreshNimboOptions or showRestoreButton then has to pick it up. Changes to running covers are
 * read back from coverLook, while the style library is read separately to show whether it moved.
 */
#include "LaunchedControllerTest.h"

#include "main/covers/CoverWindow.h"
#include "main/media/NimboMediaAsset.h"
#include "main/rest/NimboBattery.h"
#include "main/restore/RestoreButton.h"
#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboRandomAppearanceOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/menu/NimboStatusMenu.h"
#include "main/styles/NimboRandomAppearance.h"
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/NimboProtectedRestOptions.h"
#include "main/styles/views/NimboClockView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CoverOptionsTest : public LaunchedControllerTest
{
protected:
    // Asks the controller again on each call, so a check made after an edit compares the current
    // style and not an earlier copy. It uses EXPECT because gtest's ASSERT macros only work in
    // functions returning void; without a default style the failure is recorded and an empty style
    // lets the test run on.
    NimboDisplayStyle defaultStyle()
    {
        const auto style = controller->defaultDisplayStyle();
        EXPECT_TRUE(style);
        return style.value_or(NimboDisplayStyle{});
    }
    // A failed ASSERT here ends this helper only; the calling test carries on with the style
    // unedited.
    void editDefault(const std::function<void(NimboDisplayStyle &)> &edit)
    {
        ASSERT_TRUE(controller->updateDefaultDisplayStyle(edit));
    }
};

} // namespace

TEST_F(CoverOptionsTest, WithoutCoversTheTogglesChangeTheDefaultStyle)
{
    // The starting value is read rather than assumed, so the test holds whether the default style
    // has its clock on or off; two toggles must bring it back.
    const bool clockBefore = defaultStyle().clock.enabled;
    controller->toggleNimboClock();
    EXPECT_EQ(defaultStyle().clock.enabled, !clockBefore);
    EXPECT_EQ(controller->presentedNimboClock().enabled, !clockBefore);
    controller->toggleNimboClock();
    EXPECT_EQ(defaultStyle().clock.enabled, clockBefore);

    // The text is switched off first so that the direction of the next toggle is known.
    editDefault([](NimboDisplayStyle &s) { s.text.enabled = false; });
    controller->toggleNimboText();
    EXPECT_TRUE(defaultStyle().text.enabled);
}

TEST_F(CoverOptionsTest, WithCoversOnlyTheRunningCoversChange)
{
    // Text on but invisible (opacity 0): the toggle shows it.
    editDefault([](NimboDisplayStyle &s) {
        // Enabled, with text to show, yet fully transparent: a toggle that looked only at the
        // enabled flag would hide the text, while the test expects it to be shown.
        s.text.enabled = true;
        s.text.customText = QStringLiteral("Back soon");
        s.text.opacity = 0;
    });
    controller->toggleCover();
    ASSERT_EQ(controller->covers.size(), 2);
    controller->toggleNimboText();
    // The override has three states: empty leaves the style in charge, true shows and false hides.
    // Comparing with an engaged optional also fails when no override was set at all.
    EXPECT_EQ(controller->coverLook.restTextVisibility, std::optional<bool>(true));
    EXPECT_EQ(defaultStyle().text.opacity, 0) << "the library keeps its style";

    // Visible text on any cover: the toggle hides it.
    controller->restore();
    // Edited while no covers are up, so the next covers start from a style whose text can be seen.
    editDefault([](NimboDisplayStyle &s) { s.text.opacity = 1; });
    controller->toggleCover();
    // Drops any override, so that what the toggle finds visible comes from the style alone.
    controller->coverLook.restTextVisibility.reset();
    controller->toggleNimboText();
    EXPECT_EQ(controller->coverLook.restTextVisibility, std::optional<bool>(false));
    EXPECT_TRUE(defaultStyle().text.enabled);

    // A scheduled rest that sets the clock: its override changes, not the rest's.
    controller->coverLook.scheduledRestOverlays = NimboRestScheduleOverlays{};
    // The overlays must exist before they are written through; with the clock set to true here,
    // the call below has to turn this very value to false.
    controller->coverLook.scheduledRestOverlays->clock = true;
    EXPECT_TRUE(controller->setTextOrClockVisibility(NimboPositionTarget::clock, false));
    EXPECT_EQ(controller->coverLook.scheduledRestOverlays->clock, std::optional<bool>(false));
    // The general override stays empty, which shows that the change went to one place and not to
    // both.
    EXPECT_FALSE(controller->coverLook.restClockVisibility.has_value());
}

TEST_F(CoverOptionsTest, RefusedInPreviewBlackScreenAndWhereAProtectedRestHidesTheItem)
{
    // Starts from the standard options and takes away only the clock, so text and clock can be
    // told apart within the same rest. Both settings are saved before the covers come up.
    NimboProtectedRestOptions options = NimboProtectedRestOptions::standard();
    options.showsClock = false;
    options.save(controller->defaults);
    controller->defaults.setValue(QStringLiteral("verifyRestore"), true);
    controller->toggleCover();
    // The refusal below depends on a protected rest being under way, so the test stops here if
    // there is none.
    ASSERT_TRUE(controller->hasRestSession());
    EXPECT_FALSE(controller->setTextOrClockVisibility(NimboPositionTarget::clock, false));
    // A refused call must leave nothing behind as well as return false.
    EXPECT_FALSE(controller->coverLook.restClockVisibility.has_value());
    // This accepted change also sets up the last check: text visibility is now false, and the two
    // refused attempts to set it to true must leave it so.
    EXPECT_TRUE(controller->setTextOrClockVisibility(NimboPositionTarget::text, false)) << "the text is allowed";

    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    EXPECT_FALSE(controller->setTextOrClockVisibility(NimboPositionTarget::text, true));
    // Back to daily before the mode changes, so that preview alone is the reason for the next
    // refusal.
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->mode = Nimbrella::NimboMode::preview;
    EXPECT_FALSE(controller->setTextOrClockVisibility(NimboPositionTarget::text, true));
    EXPECT_EQ(controller->coverLook.restTextVisibility, std::optional<bool>(false));
}

TEST_F(CoverOptionsTest, TheBackgroundItemsSayWhatTheCoversWillShow)
{
    ASSERT_TRUE(controller->statusMenu());
    const auto &items = controller->statusMenu()->items().styleMenuItems;
    // With an empty map ticked() would find nothing and allEnabled() would return true for either
    // argument, so the checks below would prove nothing.
    ASSERT_FALSE(items.isEmpty());
    // Opened before the refreshes, because the test also checks that controls already on screen
    // follow the saved values.
    controller->openSettings(Nimbrella::SettingsPage::current, false);
    NimbrellaSettings &window = controller->settings();
    NimboRandomAppearanceOptions &random = *window.appearanceOptions->randomAppearance;
    // Collects every ticked kind instead of looking for one, so comparing with a one-element list
    // also catches a second tick. Iterators are used because a range-based loop over the map would
    // give the actions without their kinds.
    const auto ticked = [&] {
        QList<NimboStyle> on;
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (it.value()->isChecked())
                on.append(it.key());
        return on;
    };
    // Shown as they are without a default style (a hidden item reads as disabled).
    const auto allEnabled = [&](bool enabled) {
        for (const QPointer<QAction> &item : items) {
            item->setVisible(true);
            if (item->isEnabled() != enabled)
                return false;
        }
        return true;
    };
    // The baseline: one fixed kind is in use, so exactly that item is ticked.
    controller->refreshNimboOptions();
    EXPECT_EQ(ticked(), QList<NimboStyle>{controller->nimboStyle});
    EXPECT_TRUE(allEnabled(true));

    // The random appearance picks a kind per rest: no item is the one. The
    // open settings window follows too, mouse-through with it.
    NimboRandomAppearance on;
    on.enabled = true;
    on.save(controller->defaults);
    controller->defaults.setValue(QStringLiteral("allowsMouseThrough"), true);
    controller->refreshNimboOptions();
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_TRUE(allEnabled(true));
    EXPECT_TRUE(random.randomAppearanceSwitch->isChecked());
    EXPECT_TRUE(window.mouseThroughToggle->isChecked());

    // Black screen shows solid black whatever was chosen, and takes no choice.
    controller->operationMode = Nimbrella::OperationMode::blackScreen;
    controller->refreshNimboOptions();
    // The random appearance is still enabled in the defaults here, so black screen has to win over
    // it: the ticks go from none to solid.
    EXPECT_EQ(ticked(), QList<NimboStyle>{NimboStyle::solid});
    EXPECT_TRUE(allEnabled(false));
    controller->operationMode = Nimbrella::OperationMode::daily;
    controller->refreshNimboOptions();
    EXPECT_TRUE(allEnabled(true));
}

TEST_F(CoverOptionsTest, TheMouseThroughSwitchKeepsTheMediaKindInTheRandomChoice)
{
    // Set before the settings window opens, so that the window finds a media backdrop configured.
    controller->nimboAppearance.mediaAsset = NimboMediaAsset::rockyMountainStars();
    controller->openSettings(Nimbrella::SettingsPage::current, false);
    NimbrellaSettings &window = controller->settings();
    NimboRandomAppearanceOptions &random = *window.appearanceOptions->randomAppearance;
    NimboRandomAppearance only;
    only.enabled = true;
    // With usesAllStyles off, the choice is limited to the set below: media and solid.
    only.usesAllStyles = false;
    only.selectedStyles = {NimboStyle::media, NimboStyle::solid};
    only.save(controller->defaults);
    // The open controls are given the same choice that was saved, so that the later change starts
    // from media and solid on both sides.
    random.syncRandomAppearance(only);
    // Must hold before the switch is used, or the same check afterwards could not show that the
    // switch preserved it.
    ASSERT_TRUE(window.hasConfiguredRestMedia);

    window.onMouseThroughChange(true);
    EXPECT_TRUE(window.hasConfiguredRestMedia) << "the media backdrop is still there";
    QCheckBox *media = random.randomStyleButtons.at(int(NimboStyle::media));
    QCheckBox *solid = random.randomStyleButtons.at(int(NimboStyle::solid));
    EXPECT_TRUE(media->isEnabled());
    // Leaving media alone in the choice is accepted.
    solid->setChecked(false);
    // The handler is called by hand because setChecked emits toggled but not clicked. The saved
    // set goes from media and solid to media alone.
    random.changeRandomAppearance(solid);
    EXPECT_EQ(NimboRandomAppearance::fromDefaults(controller->defaults).selectedStyles, QSet<NimboStyle>{NimboStyle::media});
    // The hint that asks for at least one usable style must not appear: media counts as usable
    // even with mouse-through on.
    EXPECT_NE(random.randomAppearanceHint->text(), L("请至少保留一个可用样式。"));
}

TEST_F(CoverOptionsTest, DisplaysWithOneNameAreToldApartByNumber)
{
    const quint32 third = platform.fakeDisplays->addDisplay(QStringLiteral("Left"), QSize(1920, 1080));
    // Listed after the third display is added, so two of the three entries are named Left.
    const QList<NimboDisplay> displays = NimboDisplay::connected(*platform.fakeDisplays);
    ASSERT_EQ(displays.size(), 3);
    QStringList names;
    for (const NimboDisplay &display : displays)
        names.append(controller->displayName(display, displays));
    EXPECT_TRUE(names.contains(QStringLiteral("Left (%1)").arg(first)));
    EXPECT_TRUE(names.contains(QStringLiteral("Left (%1)").arg(third)));
    EXPECT_TRUE(names.contains(QStringLiteral("Right")));
    // Each display shows the library's style for it.
    EXPECT_EQ(controller->restAppearanceName(displays.first()), defaultStyle().name);
}

TEST_F(CoverOptionsTest, ThePositionEditorTakesTheRestorePanel)
{
    const QString edited = NimboDisplay::connected(*platform.fakeDisplays).first().identifier;
    // Set before the covers come up, so that the panel is built with the strip from the start. The
    // null last field goes with a strip of two buttons; the style editor's preview, which passes a
    // callback, has a cancel button too.
    controller->positionEditor = Nimbrella::PositionEditor{NimboPositionTarget::clock, edited, nullptr};
    controller->toggleCover();
    QWidget *panel = controller->restorePanel();
    ASSERT_TRUE(panel);
    QWidget *strip = panel->findChild<QWidget *>(QStringLiteral("positionEditorStrip"));
    ASSERT_TRUE(strip);
    EXPECT_FALSE(controller->restoreButton()) << "the strip replaces the restore button";
    EXPECT_EQ(strip->findChild<QLabel *>()->text(), L("拖动时钟调整位置"));
    const QList<RestoreButton *> buttons = strip->findChildren<RestoreButton *>();
    ASSERT_EQ(buttons.size(), 2) << "no cancel outside the style editor";
    EXPECT_EQ(buttons[0]->text(), L("复位时钟位置"));
    EXPECT_EQ(buttons[1]->text(), L("完成调整"));

    // Centred on its screen, on the side away from a clock at the top.
    const QRect screen = platform.fakeDisplays->displays().first().visibleFrame;
    // One pixel of tolerance allows for QRect rounding its centre to whole pixels.
    EXPECT_NEAR(panel->geometry().center().x(), screen.center().x(), 1);
    // The clock's position is read rather than fixed, and the expected edge follows from it:
    // bottom for the three top positions, top for the other presets. A custom position has no edge
    // checked here.
    const NimboClockPosition at = controller->nimboClock.options().position;
    if (at == NimboClockPosition::top || at == NimboClockPosition::topLeft || at == NimboClockPosition::topRight)
        EXPECT_EQ(panel->geometry().bottom(), screen.bottom() - 24);
    else if (at != NimboClockPosition::custom)
        EXPECT_EQ(panel->geometry().top(), screen.top() + 24);

    // The editor closes: the restore button comes back.
    controller->positionEditor.reset();
    controller->showRestoreButton(NimboDisplay::from(platform.fakeDisplays->displays().first()));
    // Looks in the panel fetched earlier, so the same widget has to survive the change from strip
    // to button.
    EXPECT_FALSE(panel->findChild<QWidget *>(QStringLiteral("positionEditorStrip")));
    EXPECT_TRUE(controller->restoreButton());
}

TEST_F(CoverOptionsTest, ThePositionEditorStripKeepsOffTheBatteryCard)
{
    const NimboDisplay shown = NimboDisplay::from(platform.fakeDisplays->displays().first());
    controller->positionEditor = Nimbrella::PositionEditor{NimboPositionTarget::battery, shown.identifier, nullptr};
    controller->toggleCover();
    const QRect screen = platform.fakeDisplays->displays().first().visibleFrame;
    // Unit points grow upward: a card in the lower half sends the strip up.
    const struct
    {
        // Empty means no custom position is saved, and the strip then stays at the bottom. A card
        // at height 0.9 or exactly 0.5 keeps it there too; only the one at 0.1 sends it to the
        // top.
        std::optional<QPointF> card;
        bool stripAtTop;
    } cases[] = {{std::nullopt, false}, {QPointF(0.5, 0.9), false}, {QPointF(0.5, 0.5), false}, {QPointF(0.2, 0.1), true}};
    for (const auto &c : cases) {
        // Loaded, changed in one field and saved again, so the other battery preferences keep
        // their values.
        NimboRestBatteryPreferences preferences = NimboRestBatteryPreferences::fromDefaults(controller->defaults);
        preferences.customPosition = c.card;
        preferences.save(controller->defaults);
        // The covers stay up through all cases; this call makes the panel take the newly saved
        // card position into account.
        controller->showRestoreButton(shown);
        QWidget *panel = controller->restorePanel();
        ASSERT_TRUE(panel && panel->findChild<QWidget *>(QStringLiteral("positionEditorStrip")));
        if (c.stripAtTop)
            EXPECT_EQ(panel->geometry().top(), screen.top() + 24) << (c.card ? c.card->y() : -1);
        else
            EXPECT_EQ(panel->geometry().bottom(), screen.bottom() - 24) << (c.card ? c.card->y() : -1);
    }
}

TEST_F(CoverOptionsTest, ThePositionEditorButtonsResetAndFinish)
{
    const QString edited = NimboDisplay::connected(*platform.fakeDisplays).first().identifier;
    // Starts well off centre, so that the reset has a visible effect to check.
    controller->nimboText.customPosition = QPointF(0.1, 0.9);
    controller->positionEditor = Nimbrella::PositionEditor{NimboPositionTarget::text, edited, nullptr};
    controller->toggleCover();
    ASSERT_TRUE(controller->restorePanel());
    const QList<RestoreButton *> buttons = controller->restorePanel()->findChildren<RestoreButton *>();
    ASSERT_EQ(buttons.size(), 2);
    // Reset puts the text back in the middle, and keeps it there.
    buttons[0]->click();
    // The reset is checked twice: in the live configuration here, and below in the saved map, from
    // which it could be loaded again.
    EXPECT_EQ(controller->nimboText.customPosition, QPointF(0.5, 0.5));
    EXPECT_EQ(NimboTextConfiguration::fromSaved(controller->defaults.value(QStringLiteral("nimboOverlayText")).toMap()).customPosition,
              QPointF(0.5, 0.5));
    // Resetting is not finishing: the editor stays open until the second button is clicked.
    EXPECT_TRUE(controller->positionEditor);
    buttons[1]->click();
    EXPECT_FALSE(controller->positionEditor);
}

// The editor on a cover is left by keys and by the window manager as by its
// buttons, and Tab goes round its buttons; it says which keys do what.
TEST_F(CoverOptionsTest, TheStyleEditorsPositionEditorIsLeftByKeys)
{
    NimboDisplayStyle style(QStringLiteral("Placed"));
    style.clock.enabled = true;
    // The options are edited as a copy and inserted again under the clock's current style; without
    // the insert the custom position would not reach the style.
    NimboClockStyleOptions options = style.clock.options();
    options.position = NimboClockPosition::custom;
    style.clock.styleOptions.insert(style.clock.style, options);
    // Finds the cover by the display the editor names, and gives null once no editor is open. It
    // is called again after each preview, since leaving the editor may take the covers down.
    const auto editedCover = [this]() -> CoverWindow * {
        for (CoverWindow *cover : std::as_const(controller->covers))
            if (controller->positionEditor && cover->displayIdentifier == controller->positionEditor->display)
                return cover;
        return nullptr;
    };
    const struct
    {
        const char *name;
        std::function<void(CoverWindow *)> leave;
        // Whether this way out keeps the position: the Return and keypad Enter keys do, Escape and
        // closing the window do not.
        bool finished;
    } cases[] = {
        {"Escape", [](CoverWindow *cover) { QTest::keyClick(cover->focusWidget(), Qt::Key_Escape); }, false},
        {"Return", [](CoverWindow *cover) { QTest::keyClick(cover->focusWidget(), Qt::Key_Return); }, true},
        {"Enter on the keypad",
         [](CoverWindow *cover) { QTest::keyClick(cover->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"closed by the window manager", [](CoverWindow *cover) { cover->close(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // point. Escape must give an outer value with an empty inner one; Return must fill both.
        // Declared inside the loop, it starts empty for each case.
        std::optional<std::optional<QPointF>> committed;
        controller->previewDisplayStyle(style, std::nullopt, false, NimboPositionTarget::clock,
                                        [&](std::optional<QPointF> point) { committed = point; });
        CoverWindow *cover = editedCover();
        ASSERT_TRUE(cover && cover->clockOverlay);
        // The key presses go to whatever has focus, so the clock must hold it first for the cases
        // to test the clock's own keys.
        ASSERT_EQ(cover->focusWidget(), cover->clockOverlay.data());
        EXPECT_EQ(cover->clockOverlay->accessibleDescription(),
                  L("方向键移动位置，Tab 键前往按钮，Return 键完成，Esc 键退出。"));
        c.leave(cover);
        // Lets work posted to the event loop run before the outcome is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
        EXPECT_FALSE(controller->positionEditor);
        ASSERT_TRUE(committed) << "the style editor hears how the editing ended";
        EXPECT_EQ(committed->has_value(), c.finished);
        if (!controller->covers.isEmpty())
            controller->restoreFromPanel();
    }

    controller->previewDisplayStyle(style, std::nullopt, false, NimboPositionTarget::clock, [](std::optional<QPointF>) {});
    CoverWindow *cover = editedCover();
    ASSERT_TRUE(cover && cover->clockOverlay);
    QStringList reached;
    // Four presses for three buttons: the last one shows that the focus comes round to the clock
    // again.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(cover->focusWidget(), Qt::Key_Tab);
        // The cast gives null for anything but a RestoreButton, and such a stop is listed as the
        // clock.
        auto *button = qobject_cast<RestoreButton *>(cover->focusWidget());
        reached << (button ? button->text() : QStringLiteral("the clock"));
    }
    EXPECT_EQ(reached, QStringList({L("复位时钟位置"), L("取消"), L("完成调整"), QStringLiteral("the clock")}));
    // A focused button takes its own Return.
    QTest::keyClick(cover->focusWidget(), Qt::Key_Tab);
    // The round ended on the clock, so two presses lead past the reset button to cancel.
    QTest::keyClick(cover->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(qobject_cast<RestoreButton *>(cover->focusWidget())->text(), L("取消"));
    QTest::keyClick(cover->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(controller->mode, Nimbrella::NimboMode::clear);
}
