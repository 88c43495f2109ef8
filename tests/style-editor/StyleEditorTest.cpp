/*
 * Opens the display style editor inside the test process and checks what its controls do to a
 * draft style. The fixture presents the editor on a window of its own; tests fill a draft, work
 * the controls by code, then read the result through collectDraft, or through
 * syncDraftFromControls and draft(). A combo box set by code is usually followed by a direct call
 * to its handler, such as changeBackground, and work put off to the event loop runs in settle().
 * The advanced panels and the placing of the colour panel are also tested without an editor, on
 * plain values and rectangles.
 */
#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaImport.h"
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboStyleClockAdvanced.h"
#include "main/style-editor/NimboStyleTextAdvanced.h"
#include "main/style-editor/StylePositionControls.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "support/DarkPalette.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>

#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Holds what an editor is opened with. An editor local to a test body is destroyed before gtest
// calls TearDown, and the members go last, so the clock and defaults passed to it outlive it.
class StyleEditorTest : public ::testing::Test
{
protected:
    // Shows the window before presenting the editor on it, then settles, so a test starts with the
    // posted work of opening already done. The editor belongs to the caller, while its sheet is
    // attached to the shared window.
    std::unique_ptr<NimboDisplayStyleEditor> open(const NimboDisplayStyle &draft, bool importing = false)
    {
        auto editor = std::make_unique<NimboDisplayStyleEditor>(clock, *defaults, draft, importing, true);
        window.show();
        editor->present(&window, [] {});
        settle();
        return editor;
    }
    static void settle()
    {
        // Handling one round's events can post more, so a single pass is not enough. A chain that
        // needs more than three rounds is still unfinished on return; tests that wait for longer
        // work use waitUntil.
        for (int i = 0; i < 3; ++i) {
            // Sent by name because processEvents alone leaves deleteLater objects alive when no
            // event loop is running, as in a test body.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Also called by tests in the middle of a loop, to close one editor's sheet before the next is
    // opened on the same window. It must therefore do no harm when run twice, or when no sheet is
    // attached.
    void TearDown() override
    {
        if (QDialog *sheet = SettingsSheet::attachedSheet(&window))
            sheet->done(0);
        // Runs what closing the sheet posted while the window and the defaults still exist.
        settle();
    }

    // Members are destroyed in reverse order, so the window, with whatever it still owns, goes
    // before the clock and the defaults.
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    FakeClock clock;
    QMainWindow window;
};

// The editor's controls wait off-page for their section: none of them may
// show on its own as a window of its own, whatever the kind and section.
TEST_F(StyleEditorTest, NoControlShowsAsAWindowOfItsOwn)
{
    // A widget without a parent becomes a top-level window when shown, which is how a control not
    // yet placed on a page would turn up here. Hidden top-level widgets are ignored, as are the
    // fixture's window and dialogs, since the editor's own sheet is one. Class names are returned
    // so that a failure tells which control strayed.
    const auto strays = [this] {
        QStringList found;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != &window && !qobject_cast<QDialog *>(top))
                found << QString::fromLatin1(top->metaObject()->className());
        return found;
    };
    // Custom places show their sliders, before any page holds them too.
    for (bool custom : {false, true})
        for (NimboStyle kind : {NimboStyle::tidalGlow, NimboStyle::frosted, NimboStyle::ribbed, NimboStyle::solid,
                                NimboStyle::media}) {
            NimboDisplayStyle draft(QStringLiteral("Look"));
            draft.background = kind;
            if (custom) {
                draft.text.enabled = true;
                draft.text.position = NimboTextPosition::custom;
                draft.clock.enabled = true;
                // This is a copy of the current clock style's options. The change reaches the
                // draft only when the copy is inserted under that style below.
                NimboClockStyleOptions options = draft.clock.options();
                options.position = NimboClockPosition::custom;
                draft.clock.styleOptions.insert(draft.clock.style, options);
            }
            auto editor = open(draft);
            EXPECT_EQ(strays().join(' ').toStdString(), "") << "opened as " << int(kind) << ", custom " << custom;
            // The editor opens on the background section, so that one comes last: each selection
            // in the list is then a real change of page.
            for (auto section : {NimboDisplayStyleEditor::Section::text, NimboDisplayStyleEditor::Section::clock,
                                 NimboDisplayStyleEditor::Section::overlays,
                                 NimboDisplayStyleEditor::Section::background}) {
                editor->selectSection(section);
                settle();
                EXPECT_EQ(strays().join(' ').toStdString(), "")
                    << "kind " << int(kind) << ", section " << int(section) << ", custom " << custom;
            }
            // Closes the sheet while the editor object still lives, so the next check catches
            // controls that show once their page is gone.
            TearDown();
            EXPECT_EQ(strays().join(' ').toStdString(), "") << "closed, kind " << int(kind) << ", custom " << custom;
        }
}

// collectDraft(true) returns a style fit to save, or nothing together with a message in
// feedback(). collectDraft(false) lets a blank name pass, as a preview does not need one.
TEST_F(StyleEditorTest, CollectingRefusesWithTheMessageAndChangesNothing)
{
    NimboDisplayStyle draft(QStringLiteral("Calm"));
    auto editor = open(draft);
    // A name of spaces and line breaks.
    editor->name()->setText(QStringLiteral("  \n "));
    EXPECT_FALSE(editor->collectDraft(true));
    EXPECT_EQ(editor->feedback()->text(), L("请输入样式名称。"));
    EXPECT_FALSE(editor->feedback()->isHidden());
    // Not required for a position preview.
    EXPECT_TRUE(editor->collectDraft(false));
    // Neither the refused call nor the lenient one wrote the blank name into the draft.
    EXPECT_EQ(editor->draft().name, QStringLiteral("Calm"));
    // A media background without media.
    editor->name()->setText(QStringLiteral(" Trimmed "));
    // The name is valid by now, so the missing media is the only reason left to refuse. Index 4 is
    // the media kind.
    editor->background()->setCurrentIndex(4);
    editor->changeBackground();
    EXPECT_FALSE(editor->collectDraft(true));
    EXPECT_EQ(editor->feedback()->text(), L("尚未选择媒体"));
    editor->background()->setCurrentIndex(1);
    editor->changeBackground();
    // Leaving the media kind takes back the message at once, without another collectDraft.
    EXPECT_TRUE(editor->feedback()->isHidden());
    const std::optional<NimboDisplayStyle> collected = editor->collectDraft(true);
    ASSERT_TRUE(collected);
    EXPECT_EQ(collected->name, QStringLiteral("Trimmed"));
}

// An absent optional in the draft means the default or the global setting applies. Showing that
// default in a control must not turn it into a stored value, or the style would stop following
// later changes to it.
TEST_F(StyleEditorTest, DraftFromControlsKeepsDefaultTextAbsentAndFollowGlobalAbsent)
{
    NimboDisplayStyle draft(QStringLiteral("Calm"));
    draft.text.enabled = true;
    draft.text.size = 48;
    draft.showsEvents = false;
    draft.agendaPosition = NimboOverlayCardPosition::bottomCenter;
    auto editor = open(draft);
    // The draft has no custom text, so the field shows the localized default. Syncing with that
    // text untouched has to leave customText absent.
    EXPECT_EQ(editor->textInput()->toPlainText(), L("遮罩默认文字"));
    editor->syncDraftFromControls();
    EXPECT_FALSE(editor->draft().text.customText.has_value());
    // 600 characters go in and 512 are kept: the draft cuts longer text instead of refusing it.
    editor->textInput()->setPlainText(QString(600, QLatin1Char('x')));
    // Index 0 is the entry that follows the global setting. It clears the false and the bottom
    // centre the draft was opened with.
    editor->overlayVisibility(NimboDisplayStyleEditor::Overlay::events)->setCurrentIndex(0);
    editor->overlayPosition(NimboDisplayStyleEditor::Overlay::events)->setCurrentIndex(0);
    // Sliders are looked up by their title. This one counts in percent, so 40 is stored as 0.4 and
    // shown as 40%, while the text size below is shown as a bare number.
    editor->slider(QStringLiteral("磨砂强度"))->setValue(40);
    editor->syncDraftFromControls();
    EXPECT_EQ(editor->draft().text.customText->size(), 512);
    EXPECT_FALSE(editor->draft().showsEvents.has_value());
    EXPECT_FALSE(editor->draft().agendaPosition.has_value());
    EXPECT_DOUBLE_EQ(editor->draft().appearance.strength, 0.4);
    EXPECT_EQ(editor->sliderText(editor->slider(QStringLiteral("字号"))), QStringLiteral("48"));
    EXPECT_EQ(editor->sliderText(editor->slider(QStringLiteral("磨砂强度"))), QStringLiteral("40%"));
}

// Tab in the cover text's field moves on to the next control; the text
// keeps no tab.
TEST_F(StyleEditorTest, TabLeavesTheTextFieldAndTypesNothing)
{
    NimboDisplayStyle draft(QStringLiteral("Calm"));
    draft.text.enabled = true;
    auto editor = open(draft);
    editor->selectSection(NimboDisplayStyleEditor::Section::text);
    settle();
    editor->textInput()->setPlainText(QStringLiteral("Hello"));
    // With the cursor at the end, a tab that was typed would leave "Hello" followed by a tab.
    // QPlainTextEdit inserts one unless told that Tab changes focus.
    editor->textInput()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor->textInput(), Qt::Key_Tab);
    EXPECT_EQ(editor->textInput()->toPlainText(), QStringLiteral("Hello"));
}

// Opening a style and saving it changes nothing, though the sliders show
// whole numbers; a slider the user moves gives its value, and a point placed
// on the screen keeps its fractions.
TEST_F(StyleEditorTest, ValuesLeftAloneAreSavedAsTheyWere)
{
    NimboDisplayStyle draft(QStringLiteral("Exact"));
    draft.text.enabled = true;
    // The slider can only stand at a whole number such as 48. If collecting read the slider back
    // without asking whether it had moved, the 0.4 would be lost; the fractions below are at the
    // same risk.
    draft.text.size = 48.4;
    draft.text.position = NimboTextPosition::custom;
    draft.text.customPosition = QPointF(0.123456, 0.654321);
    draft.text.opacity = 0.777;
    draft.appearance.strength = 0.456;
    draft.clock.enabled = true;
    NimboClockStyleOptions clock = draft.clock.options();
    // From here on the name means these options and hides the fixture's fake clock in this body;
    // open() still uses the fixture's.
    clock.position = NimboClockPosition::custom;
    clock.customPosition = QPointF(0.3333, 0.9876);
    clock.scale = 1.234;
    clock.opacity = 0.876;
    clock.shadowStrength = 0.333;
    draft.clock.styleOptions.insert(draft.clock.style, clock);
    auto editor = open(draft);
    // Opening the advanced panels brings in their controls, which then take part in collecting.
    // Without these two calls the opacity and shadow values would pass without being tested.
    editor->textAdvanced();
    editor->clockAdvanced();
    const std::optional<NimboDisplayStyle> saved = editor->collectDraft(true);
    ASSERT_TRUE(saved);
    // Doubles are compared with EXPECT_EQ on purpose: a value left alone must come back the same,
    // not merely close.
    EXPECT_EQ(saved->text.size, 48.4);
    EXPECT_EQ(saved->text.customPosition, QPointF(0.123456, 0.654321));
    EXPECT_EQ(saved->text.opacity, 0.777);
    EXPECT_EQ(saved->appearance.strength, 0.456);
    const NimboClockStyleOptions savedClock = saved->clock.options();
    EXPECT_EQ(savedClock.customPosition, QPointF(0.3333, 0.9876));
    EXPECT_EQ(savedClock.scale, 1.234);
    EXPECT_EQ(savedClock.opacity, 0.876);
    EXPECT_EQ(savedClock.shadowStrength, 0.333);

    editor->slider(QStringLiteral("字号"))->setValue(60);
    // Only the horizontal slider moves, to 20 percent or 0.2. The vertical part keeps 0.654321
    // instead of being rounded along with it.
    editor->textCustomPosition()->horizontal()->setValue(20);
    // A point set whole, as a placement on the screen gives it, skips the sliders' whole steps, so
    // 0.41234 survives.
    editor->clockCustomPosition()->setPoint(QPointF(0.41234, 0.5));
    const std::optional<NimboDisplayStyle> moved = editor->collectDraft(true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->text.size, 60);
    EXPECT_EQ(moved->text.customPosition, QPointF(0.2, 0.654321));
    EXPECT_EQ(moved->clock.options().customPosition, QPointF(0.41234, 0.5));
}

// Values whose last digit falls on a rounding edge, and the flip clock's seam,
// come back exactly as stored once the advanced panels have been opened.
TEST_F(StyleEditorTest, ValuesOnARoundingEdgeAreSavedAsTheyWere)
{
    // As a percentage 0.235 is 23.5, halfway between two slider steps, so rewriting it from the
    // slider would give 0.23 or 0.24. Such halves are also where multiplying and dividing by 100
    // in floating point can tip either way.
    for (const double value : {0.235, 0.295, 0.585, 0.595, 1.045, 0.65}) {
        SCOPED_TRACE(value);
        NimboDisplayStyle draft(QStringLiteral("Edge"));
        draft.text.enabled = true;
        // The list goes up to 1.045. Opacities and strengths are capped at 1 here, while the scale
        // and the seam width take the value as it is.
        draft.text.opacity = std::min(value, 1.0);
        draft.appearance.strength = std::min(value, 1.0);
        draft.appearance.opacity = std::min(value, 1.0);
        draft.clock.enabled = true;
        draft.clock.style = NimboClockStyle::flip;
        NimboClockStyleOptions clock = draft.clock.options();
        clock.scale = value;
        clock.opacity = std::min(value, 1.0);
        clock.shadowStrength = std::min(value, 1.0);
        clock.seamWidth = value;
        clock.seamOpacity = std::min(value, 1.0);
        draft.clock.styleOptions.insert(draft.clock.style, clock);
        auto editor = open(draft);
        editor->textAdvanced();
        editor->clockAdvanced();
        const std::optional<NimboDisplayStyle> saved = editor->collectDraft(true);
        ASSERT_TRUE(saved);
        // Compared with the draft and not with the loop's value, because of the cap: for 1.045 the
        // stored opacity is 1.
        EXPECT_EQ(saved->text.opacity, draft.text.opacity);
        EXPECT_EQ(saved->appearance.strength, draft.appearance.strength);
        EXPECT_EQ(saved->appearance.opacity, draft.appearance.opacity);
        const NimboClockStyleOptions savedClock = saved->clock.options();
        EXPECT_EQ(savedClock.scale, clock.scale);
        EXPECT_EQ(savedClock.opacity, clock.opacity);
        EXPECT_EQ(savedClock.shadowStrength, clock.shadowStrength);
        EXPECT_EQ(savedClock.seamWidth, clock.seamWidth);
        EXPECT_EQ(savedClock.seamOpacity, clock.seamOpacity);
        // The editor is destroyed and its deferred work run inside the loop, so the next one does
        // not open on the same window beside remains of this one.
        editor.reset();
        settle();
    }
}

// The same controls serve every clock style, so changeClock has to put away the values of the
// style being left and load those of the style chosen. Mixing up the order would write one style's
// settings into the other's.
TEST_F(StyleEditorTest, ClockOptionsAreKeptPerClockStyle)
{
    NimboDisplayStyle draft(QStringLiteral("Clock"));
    draft.clock.enabled = true;
    draft.clock.style = NimboClockStyle::flip;
    auto editor = open(draft);
    editor->selectSection(NimboDisplayStyleEditor::Section::clock);
    // Flip: black ink and the date.
    editor->clockPalette()->setCurrentIndex(4);
    editor->changeClockPalette();
    editor->clockDate()->setChecked(true);
    // To digital: its own defaults, then a rounded typeface and custom colour.
    editor->clockType()->setCurrentIndex(0);
    editor->changeClock();
    // Digital starts from its own defaults; flip's black ink and date have not leaked into it.
    EXPECT_EQ(editor->clockPalette()->currentIndex(), 0);
    EXPECT_FALSE(editor->clockDate()->isChecked());
    editor->clockTypeface()->setCurrentIndex(1);
    // Choosing a colour in the well also moves the palette box to index 5, its custom entry.
    editor->clockColor()->choose(QColor(255, 0, 0));
    EXPECT_EQ(editor->clockPalette()->currentIndex(), 5);
    // Back to flip: what was set for it.
    editor->clockType()->setCurrentIndex(1);
    editor->changeClock();
    EXPECT_EQ(editor->clockPalette()->currentIndex(), 4);
    EXPECT_TRUE(editor->clockDate()->isChecked());
    // Stores the controls of flip, the style now shown. Digital's values were already stored when
    // its page was left.
    editor->syncDraftFromControls();
    const NimboClockConfiguration &clock = editor->draft().clock;
    EXPECT_EQ(clock.optionsFor(NimboClockStyle::digital).typeface, NimboClockTypeface::rounded);
    // A custom colour is kept as an absent palette plus customColor, with channels from 0 to 1, so
    // red 255 becomes 1.
    EXPECT_FALSE(clock.optionsFor(NimboClockStyle::digital).palette.has_value());
    EXPECT_EQ(clock.optionsFor(NimboClockStyle::digital).customColor, (NimboColor{1, 0, 0}));
    EXPECT_EQ(clock.optionsFor(NimboClockStyle::flip).palette, NimboColorPreset::black);
    // The rounded typeface was set while digital was shown, so flip still has the system one.
    EXPECT_EQ(clock.optionsFor(NimboClockStyle::flip).typeface, NimboClockTypeface::system);
    EXPECT_TRUE(clock.optionsFor(NimboClockStyle::flip).showsDate);
}

TEST_F(StyleEditorTest, LivePreviewCoalescesAndRedrawsOnlyWhatChanged)
{
    NimboDisplayStyle draft(QStringLiteral("Live"));
    draft.text.enabled = true;
    draft.text.customText = QStringLiteral("Rest");
    auto editor = open(draft);
    settle();
    // The counters already stand above zero from opening the editor, so the checks below are made
    // against these starting values.
    const int refreshes = editor->livePreviewRefreshCount();
    const int backgrounds = editor->backgroundDrawCount();
    const int overlays = editor->overlayDrawCount();
    // Many changes in one turn: one refresh, with the last value.
    for (int size = 20; size <= 60; size += 5) {
        // Nine sizes, 20 to 60 in steps of 5, each schedule a refresh. As the event loop does not
        // turn in between, one refresh serves them all and reads the last size, 60.
        editor->slider(QStringLiteral("字号"))->setValue(size);
        editor->scheduleLivePreview();
    }
    settle();
    EXPECT_EQ(editor->livePreviewRefreshCount(), refreshes + 1);
    EXPECT_DOUBLE_EQ(editor->draft().text.size, 60);
    // A new text size touches the overlay alone; the background, left as it was, is not drawn
    // again.
    EXPECT_EQ(editor->backgroundDrawCount(), backgrounds);
    EXPECT_EQ(editor->overlayDrawCount(), overlays + 1);
    // A change of kind redraws both.
    editor->background()->setCurrentIndex(3);
    // No changeBackground here: the refresh itself reads the box and sees the new kind.
    editor->scheduleLivePreview();
    settle();
    EXPECT_EQ(editor->backgroundDrawCount(), backgrounds + 1);
    EXPECT_EQ(editor->overlayDrawCount(), overlays + 2);
    // Nothing is drawn while the panel is hidden.
    editor->panel()->hide();
    editor->scheduleLivePreview();
    settle();
    // Still the two refreshes from above: the request made while the panel was hidden added none.
    EXPECT_EQ(editor->livePreviewRefreshCount(), refreshes + 2);
}

// Choosing the custom entry asks the host for a placement through onPositionPreview, and the
// answer arrives later through a completion. An empty answer means cancelled, and the box must
// then return to the choice it had before.
TEST_F(StyleEditorTest, PositionCustomChoiceFallsBackWhenThePlacementIsCancelled)
{
    NimboDisplayStyle draft(QStringLiteral("Cards"));
    draft.agendaPosition = NimboOverlayCardPosition::bottomCenter;
    auto editor = open(draft);
    std::optional<QPointF> started;
    // Starts as a target the test does not expect, so the check below can only pass if the
    // callback ran.
    NimboPositionTarget asked = NimboPositionTarget::date;
    NimboDisplayStyleEditor::PositionCompletion pending;
    editor->onPositionPreview = [&](const NimboDisplayStyle &style, NimboPositionTarget target,
                                    NimboDisplayStyleEditor::PositionCompletion done) {
        asked = target;
        started = style.agendaCustomPosition;
        // Kept so that the test can answer after positionChanged has returned, as a user would.
        pending = std::move(done);
    };
    QComboBox *agenda = editor->overlayPosition(NimboDisplayStyleEditor::Overlay::events);
    agenda->setCurrentIndex(6); // custom
    editor->positionChanged(agenda);
    EXPECT_EQ(asked, NimboPositionTarget::agenda);
    // The preview is handed a custom point to start from, (0.5, 0), although the test set none.
    EXPECT_EQ(started, QPointF(0.5, 0));
    ASSERT_TRUE(pending);
    pending(std::nullopt);
    EXPECT_EQ(agenda->currentIndex(), 5); // bottom centre again
    // A confirmed text placement moves the sliders.
    editor->textPosition()->setCurrentIndex(int(NimboTextPosition::custom));
    editor->positionChanged(editor->textPosition());
    ASSERT_TRUE(pending);
    pending(QPointF(0.25, 0.8));
    EXPECT_EQ(editor->textCustomPosition()->point(), QPointF(0.25, 0.8));
    // While previews are unavailable the choice snaps back at once.
    editor->previewUnavailableReason = L("请先退出黑屏模式。");
    // Setting the reason has no effect checked here by itself; this call passes it on to the
    // controls.
    editor->syncPreviewAvailability();
    // Emptied so that the check below shows that no new placement was asked for.
    pending = nullptr;
    agenda->setCurrentIndex(6);
    editor->positionChanged(agenda);
    EXPECT_FALSE(pending);
    EXPECT_EQ(agenda->currentIndex(), 5);
    EXPECT_FALSE(editor->previewButton()->isEnabled());
    EXPECT_TRUE(editor->exitMeetingButton()->isHidden());
}

TEST_F(StyleEditorTest, ImportedMediaIsDeletedWhenTheEditorIsCancelled)
{
    // The import needs a real file, so a small picture is written to a scratch folder first.
    const QString folder = TestSupport::scratchDirectory();
    QImage picture(32, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString source = folder + QStringLiteral("/picture.png");
    ASSERT_TRUE(picture.save(source));
    NimboDisplayStyle draft(QStringLiteral("Media"));
    draft.background = NimboStyle::media;
    auto editor = open(draft);
    editor->importMedia(NimboMediaImport::importFile(QUrl::fromLocalFile(source)));
    // The import was only started; the event loop has not turned since, so it is still running and
    // saving has to wait.
    EXPECT_FALSE(editor->collectDraft(true)); // refused while it runs
    EXPECT_EQ(editor->feedback()->text(), L("正在导入媒体…"));
    // mediaImport() becomes empty when the import has ended. The asset checked next shows that it
    // succeeded.
    ASSERT_TRUE(waitUntil([&] { return !editor->mediaImport(); }));
    ASSERT_TRUE(editor->uncommittedMedia());
    // The path is taken before closing, as it is needed to look for the file afterwards.
    const QString copy = editor->uncommittedMedia()->localFilePath();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(editor->draft().appearance.mediaAsset, editor->uncommittedMedia());
    // Closing without saving deletes the imported file, which no saved style refers to. Otherwise
    // each cancelled import would leave one behind.
    editor->close();
    settle();
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(StyleEditorTest, SavedMediaStaysAndRemovingSavedMediaDeletesNothing)
{
    const QString folder = TestSupport::scratchDirectory();
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    const QString source = folder + QStringLiteral("/keep.png");
    ASSERT_TRUE(picture.save(source));
    NimboDisplayStyle draft(QStringLiteral("Media"));
    draft.background = NimboStyle::media;
    auto editor = open(draft);
    std::optional<NimboDisplayStyle> saved;
    editor->onSave = [&saved](const NimboDisplayStyle &style) { saved = style; };
    editor->importMedia(NimboMediaImport::importFile(QUrl::fromLocalFile(source)));
    ASSERT_TRUE(waitUntil([&] { return !editor->mediaImport(); }));
    const QString copy = editor->uncommittedMedia()->localFilePath();
    // Saving hands the media to the style: the editor no longer counts it as its own to delete
    // when it closes.
    editor->save();
    settle();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(QFileInfo::exists(copy));
    // A new editor on the saved style: removing its media only drops it from the draft.
    auto second = open(*saved);
    // This editor did not import the file, so it may only drop the reference. The saved style
    // still points to the file and would lose its picture if the edit were then cancelled.
    second->removeMedia();
    EXPECT_FALSE(second->draft().appearance.mediaAsset);
    second->close();
    settle();
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The file outlives both editors, so the test removes it itself.
    QFile::remove(copy);
}

TEST_F(StyleEditorTest, PanelSizeFollowsTheScreen)
{
    // A small screen gets a panel that fits within it. A large one gets 750 by 490, which is also
    // the answer when no screen is known.
    EXPECT_EQ(NimboDisplayStyleEditor::panelSize(QSize(600, 400)), QSize(590, 300));
    EXPECT_EQ(NimboDisplayStyleEditor::panelSize(QSize(2560, 1400)), QSize(750, 490));
    EXPECT_EQ(NimboDisplayStyleEditor::panelSize(std::nullopt), QSize(750, 490));
}

// In a dark palette the chosen section and a chosen segment read as chosen:
// drawn far from the others, not in the style's barely darker pressed look.
TEST_F(StyleEditorTest, ChosenSectionAndSegmentsStandOutInADarkPalette)
{
    // Declared ahead of the block, so the editor and the segments are destroyed while the dark
    // palette still holds.
    const DarkPaletteScope dark;
    {
        auto editor = open(NimboDisplayStyle(QStringLiteral("Look")));
        editor->selectSection(NimboDisplayStyleEditor::Section::clock);
        settle();
        QList<QPushButton *> sections;
        for (const char *title : {"背景样式", "文字设置页签", "时钟设置页签", "遮罩内容"})
            for (QPushButton *button : editor->panel()->findChildren<QPushButton *>())
                if (button->text() == L(title))
                    sections << button;
        // Buttons were collected in the order of the titles, which makes index 2 the clock. A
        // missing title, or a second button with the same text, would shift the indexes, so the
        // count is checked first.
        ASSERT_EQ(sections.size(), 4);
        ASSERT_TRUE(sections[2]->isChecked());
        const QColor chosen = faceColour(sections[2]);
        for (int i : {0, 1, 3})
            EXPECT_GT(colourDistance(chosen, faceColour(sections[i])), 90)
                << "section " << i << ": " << chosen.name().toStdString() << " " << faceColour(sections[i]).name().toStdString();

        // It has no parent and so shows as its own window; its colours are read only after it has
        // been shown and settled.
        SettingsSegmentedControl segments({QStringLiteral("One"), QStringLiteral("Two")},
                                          SettingsSegmentedControl::Tracking::selectOne);
        segments.setSelectedSegment(0);
        segments.show();
        settle();
        EXPECT_GT(colourDistance(faceColour(segments.segment(0)), faceColour(segments.segment(1))), 90)
            << faceColour(segments.segment(0)).name().toStdString() << " " << faceColour(segments.segment(1)).name().toStdString();
    }
}

// A screen reader's press on a section does what a click does: the
// section's page replaces the one shown.
TEST_F(StyleEditorTest, AScreenReadersPressOnASectionOpensIt)
{
    // Comes before the first query, because Qt caches the accessible interface it hands out for an
    // object.
    SettingsAccessibility::install();
    auto editor = open(NimboDisplayStyle(QStringLiteral("Look")));
    // The background page must be showing at first, or its absence later would prove nothing.
    // isVisibleTo asks about the panel only, whatever the state of the window around it.
    ASSERT_TRUE(editor->background()->isVisibleTo(editor->panel()));
    QPushButton *clock = nullptr;
    for (QPushButton *button : editor->panel()->findChildren<QPushButton *>())
        if (button->text() == L("时钟设置页签"))
            clock = button;
    ASSERT_NE(clock, nullptr);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(clock);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    const QStringList actions = accessible->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    // The names of actions depend on the control, so the first one offered is used.
    accessible->actionInterface()->doAction(actions.first());
    EXPECT_TRUE(waitUntil([&] { return !editor->background()->isVisibleTo(editor->panel()); }, 3000))
        << "the clock page replaced the background page";
    EXPECT_EQ(editor->currentSection(), NimboDisplayStyleEditor::Section::clock);
}

// Every percentage the editor shows (sliders, position, opacity, the flip
// seam's) is written as the interface language writes it.
TEST_F(StyleEditorTest, PercentagesFollowTheInterfaceLanguage)
{
    // The language lives in the standard defaults, which other tests in the process share. The
    // guard removes it however the body is left.
    const auto restore = qScopeGuard([] { UserDefaults::standard().remove(QStringLiteral("appLanguage")); });
    for (const char *language : {"de", "fr", "en"}) {
        SCOPED_TRACE(language);
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        const QString sign = QString::fromLatin1(language) == QLatin1String("en") ? QStringLiteral("%") : QStringLiteral("\u00a0%");
        for (NimboStyle kind : {NimboStyle::ribbed, NimboStyle::frosted}) {
            NimboDisplayStyle draft(QStringLiteral("Look"));
            draft.background = kind;
            // The flip style brings in the seam's percentages.
            draft.clock.style = NimboClockStyle::flip;
            auto editor = open(draft);
            QStringList percentages;
            for (auto section : {NimboDisplayStyleEditor::Section::text, NimboDisplayStyleEditor::Section::clock,
                                 NimboDisplayStyleEditor::Section::overlays, NimboDisplayStyleEditor::Section::background}) {
                editor->selectSection(section);
                settle();
                percentages << TestSupport::widgetTexts(SettingsSheet::attachedSheet(&window)).filter(QStringLiteral("%"));
            }
            // Guards the next check, which an empty list would pass.
            EXPECT_GE(percentages.size(), 8) << int(kind);
            // The filter keeps texts that are whole numbers followed by the right sign and nothing
            // else. Comparing the result with the full list makes one wrongly written percentage
            // fail, and both lists are printed.
            EXPECT_EQ(percentages.filter(QRegularExpression(QStringLiteral("^[0-9]+") + QRegularExpression::escape(sign) + u'$')),
                      percentages)
                << int(kind);
            // The sheet has to be closed before the next language: an open editor would still be
            // attached to the window that attachedSheet is asked about.
            TearDown();
        }
    }
}

// Uses the two advanced panels directly, without an editor: each is built from stored options,
// read, and written back with apply into a fresh value.
TEST_F(StyleEditorTest, AdvancedClockAndTextControlsRoundTrip)
{
    NimboClockStyleOptions options;
    options.cardPalette = NimboColorPreset::mint;
    options.clockWeight.reset();
    NimboStyleClockAdvanced clock(NimboClockStyle::flip, options);
    // A mint card is shown as a custom colour and comes back as one: after apply the preset is
    // absent and customCardColor holds mint's colour. The look stays the same while the way it is
    // stored changes.
    EXPECT_EQ(clock.cardPalette()->currentIndex(), 2);
    EXPECT_EQ(clock.cardColor()->color(), color(NimboColorPreset::mint));
    EXPECT_EQ(clock.valueText(clock.shadowAngleSlider()), QStringLiteral("90°"));
    NimboClockStyleOptions applied;
    clock.apply(applied);
    EXPECT_FALSE(applied.cardPalette.has_value());
    EXPECT_EQ(applied.customCardColor, color(NimboColorPreset::mint));
    // A weight that was absent stays absent rather than turning into whatever the control shows.
    EXPECT_FALSE(applied.clockWeight.has_value());
    // A digital clock leaves the card fields alone.
    NimboStyleClockAdvanced digital(NimboClockStyle::digital, options);
    NimboClockStyleOptions kept;
    // White differs from the mint the panel was built with, so a write to the card fields would be
    // seen.
    kept.cardPalette = NimboColorPreset::white;
    digital.apply(kept);
    EXPECT_EQ(kept.cardPalette, NimboColorPreset::white);

    NimboTextConfiguration text;
    // A family that is not installed still gets an entry, with its name as data. Without it,
    // opening the panel would replace the stored font by another.
    text.fontFamily = QStringLiteral("No Such Family 7");
    // Angles wrap round a full turn: 450 less 360 is 90.
    text.shadowAngle = 450;
    NimboStyleTextAdvanced advanced(text);
    EXPECT_EQ(advanced.font()->currentData().toString(), QStringLiteral("No Such Family 7"));
    EXPECT_EQ(advanced.shadowAngle()->value(), 90);
    advanced.letterSpacing()->field()->setText(QStringLiteral("30"));
    // Setting the field's text changes nothing yet; commitField reads it. 30 is above the range
    // and becomes its upper end, 24.
    advanced.letterSpacing()->commitField();
    EXPECT_EQ(advanced.letterSpacing()->value(), 24);
    // Whole numbers only: a fraction or a word is no value, and the field shows the slider's again.
    for (const QString &typed : {QStringLiteral("2.5"), QStringLiteral("7e0"), QStringLiteral("seven"), QString()}) {
        // The slider stands at 24 from the step before, so a rejected entry must leave that value
        // and put "24" back in the field.
        advanced.letterSpacing()->field()->setText(typed);
        advanced.letterSpacing()->commitField();
        EXPECT_EQ(advanced.letterSpacing()->value(), 24) << typed.toStdString();
        EXPECT_EQ(advanced.letterSpacing()->field()->text(), QStringLiteral("24")) << typed.toStdString();
    }
    advanced.letterSpacing()->field()->setText(QStringLiteral(" 7 "));
    advanced.letterSpacing()->commitField();
    // Spaces around a whole number are accepted; below, -3 is a valid number under the range and
    // becomes 0.
    EXPECT_EQ(advanced.letterSpacing()->value(), 7);
    advanced.letterSpacing()->field()->setText(QStringLiteral("-3"));
    advanced.letterSpacing()->commitField();
    EXPECT_EQ(advanced.letterSpacing()->value(), 0);
    advanced.letterSpacing()->field()->setText(QStringLiteral("24"));
    advanced.letterSpacing()->commitField();
    advanced.effect()->setCurrentIndex(int(NimboTextEffect::typewriter));
    // isHidden is used because this panel is never shown, and isVisible would be false for both
    // rows.
    EXPECT_FALSE(advanced.speedRow()->isHidden());
    EXPECT_TRUE(advanced.intervalRow()->isHidden());
    // Vertical text runs in columns, so the same spacing control changes its title.
    advanced.orientation()->setCurrentIndex(1);
    EXPECT_EQ(advanced.lineSpacingTitle(), L("列距"));
    NimboTextConfiguration out;
    advanced.apply(out);
    EXPECT_EQ(out.fontFamily, QStringLiteral("No Such Family 7"));
    EXPECT_EQ(out.letterSpacing, 24);
    EXPECT_EQ(out.orientation, NimboTextOrientation::vertical);
}

} // namespace

// The colour panel opened for the text colour stops writing there once the
// clock section shows: a colour picked then changes neither colour.
TEST_F(StyleEditorTest, TheColourPanelLeavesAHiddenSectionsWellAlone)
{
    auto editor = open(NimboDisplayStyle(QStringLiteral("Look")));
    editor->selectSection(NimboDisplayStyleEditor::Section::text);
    settle();
    editor->textColor()->click();
    // One panel serves all wells and writes to the active one, which is the text colour's after
    // the click.
    QColorDialog *panel = NimboColorWell::sharedPanel();
    ASSERT_TRUE(editor->textColor()->isActive());
    const NimboColor text = editor->textColor()->color(), clockColour = editor->clockColor()->color();

    // Leaving the section has to release the well. If it stayed active, the colour set below would
    // change a control the user no longer sees.
    editor->selectSection(NimboDisplayStyleEditor::Section::clock);
    settle();
    panel->setCurrentColor(QColor(230, 10, 10));
    EXPECT_EQ(editor->textColor()->color(), text);
    EXPECT_EQ(editor->clockColor()->color(), clockColour);
    // The shared panel would outlive this test, so it is put away and deleted here.
    NimboColorWell::orderOutSharedPanel();
    delete panel;
}

// The colour panel opens beside the window of its well where there is room:
// right, else left, else below or above. On a screen too small for that it
// covers part of the window below the well and the tabs above it, else just
// above the well: never the well.
TEST(ColorWellPanel, OpensBesideTheWindowOfItsWell)
{
    // The gap is 12. Right of the first window: 100 + 600 + 12 = 712. The second ends at 1900 with
    // no room to its right, so the panel goes left: 1300 - 12 - 500 = 788. The top follows the
    // window's.
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(500, 400);
    // The wide windows leave no room at either side. Below: 50 + 500 + 12 = 562. Above: 560 - 12 -
    // 400 = 148. The low window has room to its right, but from its top at 900 the panel would end
    // at 1300, so it moves up to 1080 - 400 = 680.
    const struct
    {
        const char *where;
        QRect owner;
        QRect well;
        // In the last two rows the window fills the screen, and the panel goes to the right edge,
        // 1920 - 500 = 1420. It lies below the well at 276 + 24 + 12 = 312, or, where 400 do not
        // fit there, above it at 876 - 12 - 400 = 464.
        QPoint expected;
        bool clearOfWindow;
    } cases[] = {
        {"right", QRect(100, 100, 600, 500), QRect(500, 180, 44, 24), QPoint(712, 100), true},
        {"left", QRect(1300, 100, 600, 500), QRect(1700, 180, 44, 24), QPoint(788, 100), true},
        {"below", QRect(50, 50, 1800, 500), QRect(900, 180, 44, 24), QPoint(50, 562), true},
        {"above", QRect(50, 560, 1800, 500), QRect(900, 680, 44, 24), QPoint(50, 148), true},
        {"low window", QRect(100, 900, 600, 300), QRect(500, 950, 44, 24), QPoint(712, 680), true},
        {"no room: below the well", QRect(0, 0, 1920, 1080), QRect(900, 276, 44, 24), QPoint(1420, 312), false},
        {"no room: above the well", QRect(0, 0, 1920, 1080), QRect(900, 876, 44, 24), QPoint(1420, 464), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const QRect placed = NimboColorWell::besideWindow(panel, c.owner, c.well, screen);
        EXPECT_EQ(placed.topLeft(), c.expected);
        EXPECT_TRUE(screen.contains(placed));
        // Checked both ways: rows marked false must overlap their window, so a row cannot claim a
        // lack of room that is not there.
        EXPECT_EQ(!placed.intersects(c.owner), c.clearOfWindow);
        EXPECT_FALSE(placed.intersects(c.well));
    }
}

// A window that leaves its screen no room, at twice the density, has the
// panel beside it on the screen next to it, at that screen's near edge; with
// no screen beside it, the panel stays on its own.
TEST(ColorWellPanel, OpensOnTheNextScreenWhereItsOwnHasNoRoom)
{
    // The panel needs 560 by 400. The window spans x 200 to 729 and y 80 to 470 on a screen of 960
    // by 540, so no side of it has enough room.
    const QRect left(0, 0, 960, 540), right(960, 0, 640, 512), above(0, -540, 960, 540);
    const QSize panel(560, 400);
    const QRect owner(200, 80, 529, 390), well(600, 300, 44, 24);
    // The near edge of the right screen is x 960, and the top stays level with the window's, 80.
    EXPECT_EQ(NimboColorWell::besideWindow(panel, owner, well, left, {right}), QRect(QPoint(960, 80), panel));
    // The mirrored case: going left, the near edge is the left screen's right one, so x is 960 -
    // 560 = 400.
    EXPECT_EQ(NimboColorWell::besideWindow(panel, owner.translated(960, 0), well.translated(960, 0), right, {left}),
              QRect(QPoint(400, 80), panel));
    // A screen above does not count as beside. Neither above nor below the well is there 400 of
    // height (300 and 216), so only a place to its left, 600 wide, can hold the panel and spare
    // the well.
    const QRect alone = NimboColorWell::besideWindow(panel, owner, well, left, {above});
    EXPECT_TRUE(left.contains(alone));
    EXPECT_FALSE(alone.intersects(well));
}
