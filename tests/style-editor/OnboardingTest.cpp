/*
 * Drives the setup guide, NimboOnboarding, through its own widgets and handlers and checks what it
 * hands back. A shared fixture builds the guide and records its callbacks: the order of closing
 * and applying, the options applied and the styles saved. Some cases set a widget and call the
 * matching handler themselves, so the logic is checked without a visible window. The layout cases
 * show the window, click real buttons, let Qt process its events and then compare widget
 * rectangles inside the scroll area.
 */
#include "main/settings/NimboSwitch.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboOnboarding.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Holds what the guide refers to and what its callbacks write. The guides are locals of a test
// body, so they are gone before these members are destroyed.
class OnboardingTest : public ::testing::Test
{
protected:
    // The three callbacks capture this and write to the fixture, so a returned guide must not
    // outlive it. Saving a style adds no entry to events; only applying and closing do.
    std::unique_ptr<NimboOnboarding> make(const NimboOnboardingOptions &options, const NimboOnboarding::Displays &displays,
                                          const QList<NimboDisplayStyle> &styles = {})
    {
        return std::make_unique<NimboOnboarding>(
            clock, *defaults, options, displays, styles, nullptr,
            [this](const NimboDisplayStyle &style) { savedStyles.append(style); },
            [this](const NimboOnboardingOptions &result) {
                events.append(QStringLiteral("apply"));
                applied = result;
            },
            [this] { events.append(QStringLiteral("close")); });
    }

    // The scroll area the guide's settings column, text field included, scrolls in.
    static QScrollArea *columnScroll(const NimboOnboarding &guide)
    {
        // Climbs from the text field through its parents and stops at the nearest scroll area, so
        // another scroll area elsewhere in the guide can't be taken by mistake. Callers check for
        // null before using the result.
        for (QWidget *w = guide.messageField(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w))
                return scroll;
        return nullptr;
    }

    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    FakeClock clock;
    QStringList events;
    // Empty until the apply callback runs, which is how a test tells a dismissed guide from an
    // applied one. It keeps its value across guides in one test, so it has to be reset before the
    // next one.
    std::optional<NimboOnboardingOptions> applied;
    QList<NimboDisplayStyle> savedStyles;
    const NimboOnboarding::Displays two{{QStringLiteral("A"), QStringLiteral("Left")},
                                        {QStringLiteral("B"), QStringLiteral("Right")}};
};

TEST_F(OnboardingTest, ScopeChoicesFollowTheDisplaysAndTheStartingScope)
{
    NimboOnboardingOptions options;
    // With one display the second choice stays in the row but is disabled, and a hint is present.
    // The third button appears below, where the starting scope is the configured one.
    auto single = make(options, {{QStringLiteral("A"), QStringLiteral("Left")}});
    ASSERT_EQ(single->scopeButtons().size(), 2);
    EXPECT_FALSE(single->scopeButtons()[1]->isEnabled());
    EXPECT_TRUE(single->singleDisplayHint());

    options.scope = NimboOnboardingScope::configured();
    auto configured = make(options, two);
    ASSERT_EQ(configured->scopeButtons().size(), 3);
    EXPECT_TRUE(configured->scopeButtons()[2]->isChecked());

    options.scope = NimboOnboardingScope::all();
    auto keep = make(options, two);
    // Coming from all displays, no working display has been chosen yet, so the first one in the
    // list, A, is taken.
    keep->changeScope(NimboOnboarding::ScopeChoice::keepWorking);
    EXPECT_EQ(keep->options().scope, NimboOnboardingScope::excluding(QStringLiteral("A")));
    EXPECT_FALSE(keep->workDisplayControls()->isHidden());

    // A display that is no longer connected is neither dropped nor replaced: the picker asks for a
    // new choice while the options still hold GONE.
    options.scope = NimboOnboardingScope::excluding(QStringLiteral("GONE"));
    auto stale = make(options, two);
    EXPECT_EQ(stale->workDisplayPicker()->currentText(), L("请重新选择工作显示器"));
    EXPECT_EQ(stale->options().scope, NimboOnboardingScope::excluding(QStringLiteral("GONE")));
    // The prompt takes a row of its own ahead of the displays, so index 2 is B, not a position
    // past the end of the two displays.
    stale->workDisplayPicker()->setCurrentIndex(2);
    stale->changeWorkDisplay();
    EXPECT_EQ(stale->options().scope, NimboOnboardingScope::excluding(QStringLiteral("B")));
}

TEST_F(OnboardingTest, EditsOfASavedStyleComeBackAsTheEditedDefault)
{
    NimboDisplayStyle first(QStringLiteral("First"));
    first.clock.enabled = true;
    NimboDisplayStyle second(QStringLiteral("Second"));
    NimboOnboardingOptions options;
    // The default style's ID decides which saved style the guide starts on. The options' own clock
    // is switched on as well, so that a change leaking from the style into the options would show.
    options.defaultStyleID = first.id;
    options.clock.enabled = true;
    auto window = make(options, two, {first, second});
    EXPECT_EQ(window->stylePicker()->count(), 2);
    // setChecked emits toggled but not clicked, so the handler is called explicitly and the result
    // doesn't depend on which signal it is connected to.
    window->clockToggle()->setChecked(false);
    window->changeClockVisibility();
    // Another style and back: the edit stays with its style, the options' clock is untouched.
    window->stylePicker()->setCurrentIndex(1);
    window->changeStyle();
    window->stylePicker()->setCurrentIndex(0);
    window->changeStyle();
    EXPECT_FALSE(window->clockToggle()->isChecked());
    EXPECT_TRUE(window->options().clock.enabled);
    window->applyGuide();
    // The guide closes before it applies, so the apply callback runs when the close callback has
    // already been called.
    EXPECT_EQ(events, QStringList({QStringLiteral("close"), QStringLiteral("apply")}));
    ASSERT_TRUE(applied && applied->editedDefaultStyle);
    EXPECT_EQ(applied->editedDefaultStyle->id, first.id);
    EXPECT_FALSE(applied->editedDefaultStyle->clock.enabled);
    // Closed once: nothing more happens.
    window->dismissGuide();
    window->show();
    EXPECT_EQ(events.size(), 2);
}

// A style that follows the default text (or the busy text) keeps following
// it when "完成设置" leaves the field as it was shown.
TEST_F(OnboardingTest, AnUntouchedMessageIsNoEdit)
{
    NimboDisplayStyle followsDefault(QStringLiteral("Default text"));
    NimboDisplayStyle busy(QStringLiteral("Busy"));
    busy.text.usesBusyMacMessage = true;
    for (const NimboDisplayStyle &style : {followsDefault, busy}) {
        SCOPED_TRACE(style.name.toStdString());
        NimboOnboardingOptions options;
        options.defaultStyleID = style.id;
        // Without this the second style could pass on the options the first one left behind.
        applied.reset();
        auto window = make(options, two, {style});
        EXPECT_EQ(window->messageField()->text(), style.text.text());
        window->applyGuide();
        ASSERT_TRUE(applied);
        EXPECT_FALSE(applied->editedDefaultStyle);
    }
    // Nor with a background kind: the options' text keeps following the default.
    NimboOnboardingOptions options;
    applied.reset();
    auto window = make(options, two);
    window->applyGuide();
    ASSERT_TRUE(applied);
    EXPECT_FALSE(applied->text.customText);
    // A typed text is an edit, cut after 512 characters, never inside one.
    applied.reset();
    auto typed = make(options, two, {followsDefault});
    QString emoji;
    // Each emoji is one character but two UTF-16 units, so the string holds 1200 units. The cut
    // after 512 characters falls at unit 1024, which is what left(1024) gives; a cut at 512 units
    // would keep only 256 emoji.
    for (int i = 0; i < 600; ++i)
        emoji += QString::fromUtf8("\U0001F600");
    typed->stylePicker()->setCurrentIndex(typed->stylePicker()->count() - 1);
    typed->changeStyle();
    typed->messageField()->setText(emoji);
    // changeMessage is not called by hand here, unlike in the test of the background kinds:
    // finishing the guide must pick up the typed text regardless.
    typed->applyGuide();
    ASSERT_TRUE(applied && applied->editedDefaultStyle && applied->editedDefaultStyle->text.customText);
    EXPECT_EQ(*applied->editedDefaultStyle->text.customText, emoji.left(1024));
}

TEST_F(OnboardingTest, BackgroundKindsWithoutSavedStylesAndTheCustomStyle)
{
    NimboOnboardingOptions options;
    options.style = NimboStyle::solid;
    auto window = make(options, two);
    EXPECT_EQ(window->stylePicker()->count(), 4); // no media without a media asset
    EXPECT_EQ(window->stylePicker()->currentText(), L("纯色遮罩"));
    window->messageField()->setText(QString(600, QLatin1Char('m')));
    window->changeMessage();
    EXPECT_EQ(window->options().text.customText->size(), 512);
    const NimboDisplayStyle custom = window->customStyleDraft();
    EXPECT_EQ(custom.name, L("我的休息样式"));
    EXPECT_EQ(custom.background, NimboStyle::solid);
    window->show();
    window->createCustomStyle();
    ASSERT_TRUE(window->styleEditor());
    // Saving in the editor reaches the save callback, adds the style to the picker, taking it from
    // 4 entries to 5, and makes it the default.
    window->styleEditor()->save();
    QCoreApplication::processEvents();
    ASSERT_EQ(savedStyles.size(), 1);
    EXPECT_EQ(window->stylePicker()->count(), 5);
    EXPECT_EQ(window->options().defaultStyleID, savedStyles[0].id);
    window->dismissGuide();
    // Dismissing gives only a close. The style saved earlier went through its own callback, so it
    // is kept although no options were applied.
    EXPECT_EQ(events, QStringList({QStringLiteral("close")}));
    EXPECT_FALSE(applied);
}

TEST_F(OnboardingTest, RestoreHintAndWindowSize)
{
    NimboOnboardingOptions options;
    options.autoHidesRestoreButton = true;
    auto window = make(options, two);
    window->verificationToggle()->setChecked(true);
    window->changeVerification();
    EXPECT_EQ(window->restoreHint()->text(), L("休息时，恢复按钮会自动隐藏。移动鼠标可再次显示，点击后需验证身份。"));
    // The size is capped at 760 by 500. The width also has a lower bound: 600 gives 620, wider
    // than what was passed in.
    EXPECT_EQ(NimboOnboarding::contentSize(QSize(1000, 600)), QSize(760, 500));
    EXPECT_EQ(NimboOnboarding::contentSize(QSize(600, 350)), QSize(620, 320));
}

// Turning the text on shows its field where the guide is scrolled to, not
// below the visible part of the page.
TEST_F(OnboardingTest, TurningTheTextOnBringsItsFieldIntoView)
{
    NimboOnboardingOptions options;
    options.text.enabled = false;
    auto guide = make(options, two);
    guide->window()->resize(guide->window()->width(), 360);
    guide->window()->show();
    QCoreApplication::processEvents();
    QScrollArea *scroll = columnScroll(*guide);
    ASSERT_NE(scroll, nullptr);
    ASSERT_FALSE(guide->messageField()->isVisible());
    guide->textToggle()->click();
    // Qt posts layout requests as events, so positions read before they are processed would still
    // be the old ones.
    QCoreApplication::processEvents();
    ASSERT_TRUE(guide->messageField()->isVisible());
    // isVisible stays true for a widget scrolled out of sight, so the field's rectangle is mapped
    // into the viewport and has to lie in it whole.
    const QRect field(guide->messageField()->mapTo(scroll->viewport(), QPoint(0, 0)), guide->messageField()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(field))
        << field.y() << "+" << field.height() << " in " << scroll->viewport()->height();
}

// The work-display row, shown once one screen keeps working, pushes a shown
// text field down: it stays whole in view.
TEST_F(OnboardingTest, KeepingOneScreenWorkingKeepsTheTextFieldInView)
{
    NimboOnboardingOptions options;
    options.text.enabled = true;
    auto guide = make(options, two);
    guide->show();
    QCoreApplication::processEvents();
    QScrollArea *scroll = columnScroll(*guide);
    ASSERT_NE(scroll, nullptr);
    const auto fieldShows = [&] {
        const QRect field(guide->messageField()->mapTo(scroll->viewport(), QPoint(0, 0)), guide->messageField()->size());
        return scroll->viewport()->rect().contains(field);
    };
    ASSERT_TRUE(guide->messageField()->isVisible());
    // The field must be in view beforehand, or the check after the click would not show that the
    // new row left it there.
    ASSERT_TRUE(fieldShows()) << "the field shows before the row does";
    guide->scopeButtons()[1]->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(guide->workDisplayControls()->isVisible());
    EXPECT_TRUE(fieldShows());
    // Field and picker have to fit in the viewport together, so scrolling to one must not push the
    // other out.
    const QRect picker(guide->workDisplayPicker()->mapTo(scroll->viewport(), QPoint(0, 0)),
                       guide->workDisplayPicker()->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(picker)) << "the row just shown stays in view";
}

// Keeping one screen working first, then turning the text on: the field
// shows whole below the work-display row, at any height of the guide.
TEST_F(OnboardingTest, TheTextTurnedOnAfterKeepingOneScreenWorkingShowsWhole)
{
    // Runs from a short guide up to 500, the greatest height contentSize gives.
    for (const int height : {360, 420, 500}) {
        SCOPED_TRACE(height);
        NimboOnboardingOptions options;
        options.text.enabled = false;
        auto guide = make(options, two);
        guide->window()->resize(guide->window()->width(), height);
        guide->window()->show();
        QCoreApplication::processEvents();
        QScrollArea *scroll = columnScroll(*guide);
        ASSERT_NE(scroll, nullptr);
        guide->scopeButtons()[1]->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(guide->workDisplayControls()->isVisible());
        guide->textToggle()->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(guide->messageField()->isVisible());
        const QRect field(guide->messageField()->mapTo(scroll->viewport(), QPoint(0, 0)), guide->messageField()->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(field))
            << field.y() << "+" << field.height() << " in " << scroll->viewport()->height();
        guide->window()->hide();
    }
}

} // namespace

// The miniature has the shape of a screen, 0.64 as high as wide, in the
// window's usual size as in a wider one.
TEST_F(OnboardingTest, ThePreviewKeepsTheShapeOfAScreen)
{
    auto guide = make(NimboOnboardingOptions(), two);
    for (const QSize size : {QSize(760, 500), QSize(1000, 640)}) {
        guide->window()->resize(size);
        guide->window()->show();
        QCoreApplication::processEvents();
        const QSize canvas = guide->canvas()->size();
        SCOPED_TRACE(QStringLiteral("%1x%2 in %3x%4").arg(canvas.width()).arg(canvas.height()).arg(size.width()).arg(size.height()).toStdString());
        // A collapsed canvas of 0 by 0 would satisfy the ratio below, so the width is checked
        // first.
        EXPECT_GT(canvas.width(), 300);
        // Widget sizes are whole pixels, hence the tolerance of 1: a width of 394 gives 252.16,
        // and a height of 252 passes.
        EXPECT_NEAR(canvas.height(), canvas.width() * 0.64, 1);
    }
}
