/*
 * Operates the appearance, text and clock pages of the settings window over a fake clock, fake
 * displays and fresh defaults. The fixture's helpers stand in for the user: they change a control
 * and, where needed, emit the signal a real action would send. The pages then update their
 * configuration, show or hide dependent rows and report through the settings callbacks, whose
 * values the fixture collects in lists. Tests that write a configuration directly must call the
 * page's sync or refresh method before the controls reflect it. The colour panel and the interface
 * language are shared by the whole process, so they are reset after use.
 */
#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboClockOptions.h"
#include "main/settings/NimboRandomAppearanceOptions.h"
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboStyleOverview.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimboTextOptions.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsLookControls.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboFlipSeamControls.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>

#include "settings/ReadableFilters.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <QDir>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// Compares by appearance instead of with ==, for colours that have been through a QColor on their
// way into the configuration.
bool looksSame(const NimboColor &a, const NimboColor &b) { return SettingsLookControls::sameColour(a, b); }

struct AppearancePages : ::testing::Test
{
    // The display is added before the pages are built, and availability is refreshed last, once
    // all three pages exist to receive it.
    AppearancePages() : defaults(TestSupport::freshDefaults()), settings(clock, displays, *defaults)
    {
        first = displays.addDisplay(QStringLiteral("Left"), QSize(1920, 1080));
        appearance = new NimboAppearanceOptions(settings, clock, displays, nullptr, *defaults);
        text = new NimboTextOptions(settings);
        clockPage = new NimboClockOptions(settings);
        settings.onTextChange = [this](const NimboTextConfiguration &value) { textReports << value; };
        settings.onClockChange = [this](const NimboClockConfiguration &value) { clockReports << value; };
        settings.onRandomAppearanceChange = [this](const NimboRandomAppearance &value) { randomReports << value; };
        settings.refreshPreviewAvailability();
    }
    // Several tests end with a colour well active. The panel is shared between wells, so it is
    // closed here, while the pages still exist, and doesn't stay open into the next test.
    ~AppearancePages() override
    {
        NimboColorWell::orderOutSharedPanel();
        settings.window()->hide();
    }

    // Segments are indexed by the numeric value of the kind, so the order of the segments and of
    // the enum must agree.
    void chooseKind(NimboStyle kind)
    {
        appearance->styleControl->segment(int(kind))->click();
    }
    // setText() doesn't emit editingFinished, which Qt sends when Return is pressed or the focus
    // leaves, so it is emitted by hand to commit the value.
    void typeInto(QLineEdit *field, const QString &value)
    {
        field->setText(value);
        emit field->editingFinished();
    }
    // Changing the index in code doesn't emit activated, which Qt reserves for a user's choice, so
    // it is emitted by hand. The index is set first because handlers may read it from the box.
    void choose(QComboBox *popUp, int index)
    {
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }
    // The value is in place before the signal goes out, so the label and the stored number are
    // derived from the same position.
    void slide(NimboSlider *slider, int value)
    {
        slider->setValue(value);
        emit slider->valueSelected(value);
    }

    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults;
    // Built from the three members above it, so it must stay below them in this list.
    NimbrellaSettings settings;
    quint32 first = 0;
    NimboAppearanceOptions *appearance = nullptr;
    NimboTextOptions *text = nullptr;
    NimboClockOptions *clockPage = nullptr;
    // Each callback appends here. Tests compare the list's size before and after an action to
    // prove that something was, or wasn't, reported.
    QList<NimboTextConfiguration> textReports;
    QList<NimboClockConfiguration> clockReports;
    QList<NimboRandomAppearance> randomReports;
};

// ---- Appearance page --------------------------------------------------------------------------------

TEST_F(AppearancePages, EachBackgroundKindShowsItsOwnRows)
{
    struct Case
    {
        NimboStyle kind;
        bool frost, colour, ribbed, tidal, media;
    };
    // Ribbed is the one kind with two groups: it shares the colour row with solid and adds rows of
    // its own.
    const Case cases[] = {{NimboStyle::tidalGlow, false, false, false, true, false},
                          {NimboStyle::frosted, true, false, false, false, false},
                          {NimboStyle::ribbed, false, true, true, false, false},
                          {NimboStyle::solid, false, true, false, false, false},
                          {NimboStyle::media, false, false, false, false, true}};
    for (const Case &c : cases) {
        chooseKind(c.kind);
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(appearance->selectedStyle(), c.kind);
        // isHidden() reads the row's own flag, so this works although the window isn't shown. The
        // first row stands for its whole group.
        EXPECT_EQ(!appearance->frostRows.first()->isHidden(), c.frost);
        EXPECT_EQ(!appearance->nimboColorRow->isHidden(), c.colour);
        EXPECT_EQ(!appearance->ribbedRows.first()->isHidden(), c.ribbed);
        EXPECT_EQ(!appearance->tidalRows.first()->isHidden(), c.tidal);
        EXPECT_EQ(!appearance->mediaRows.first()->isHidden(), c.media);
        EXPECT_EQ(!appearance->ribbedPalette->isHidden(), c.kind == NimboStyle::ribbed);
    }
    // The condensation rows follow the switch too.
    chooseKind(NimboStyle::ribbed);
    EXPECT_TRUE(appearance->ribbedCondensationAmountRow->isHidden());
    // The switch starts off, so one click turns condensation on and brings out both rows.
    appearance->ribbedCondensationToggle->click();
    EXPECT_TRUE(appearance->nimboAppearance.ribbedCondensation);
    EXPECT_FALSE(appearance->ribbedCondensationAmountRow->isHidden());
    EXPECT_FALSE(appearance->ribbedCondensationMotionRow->isHidden());
}

TEST_F(AppearancePages, SlidersStoreWholePercentsOnceAndTheSeedCopiesTheLook)
{
    NimboAppearance look;
    look.strength = 0.204;
    look.ribbedWidth = 22;
    // Strength is shown as a whole percentage: 0.204 is 20.4 percent and becomes 20. The ribbed
    // width is a plain number without a sign.
    appearance->seedDraft(NimboStyle::frosted, look);
    EXPECT_EQ(appearance->strengthSlider->value(), 20);
    EXPECT_EQ(appearance->strengthValue->text(), QStringLiteral("20%"));
    EXPECT_EQ(appearance->ribbedWidthValue->text(), QStringLiteral("22"));

    slide(appearance->strengthSlider, 38);
    EXPECT_DOUBLE_EQ(appearance->nimboAppearance.strength, 0.38);
    EXPECT_EQ(appearance->strengthValue->text(), QStringLiteral("38%"));
    // A text the page would never write itself. Had the repeated 38 been handled again, the label
    // would read "38%" instead.
    appearance->strengthValue->setText(QStringLiteral("marker"));
    slide(appearance->strengthSlider, 38);
    EXPECT_EQ(appearance->strengthValue->text(), QStringLiteral("marker")) << "the same value changes nothing";

    slide(appearance->ribbedWidthSlider, 31);
    EXPECT_EQ(appearance->nimboAppearance.ribbedWidth, 31);
    EXPECT_EQ(appearance->ribbedWidthValue->text(), QStringLiteral("31"));
}

TEST_F(AppearancePages, ColourRowResetFollowsTheDefaultOfTheKind)
{
    chooseKind(NimboStyle::solid);
    EXPECT_FALSE(appearance->resetNimboColorButton->isEnabled()) << "black is the solid default";
    appearance->nimboColorWell->choose(QColor(200, 10, 10));
    EXPECT_TRUE(looksSame(appearance->nimboAppearance.color, NimboColor::bytes(200, 10, 10)));
    EXPECT_TRUE(appearance->resetNimboColorButton->isEnabled());
    appearance->resetNimboColorButton->click();
    EXPECT_EQ(appearance->nimboAppearance.color, NimboColor::black());
    EXPECT_FALSE(appearance->resetNimboColorButton->isEnabled());

    chooseKind(NimboStyle::ribbed);
    // The reset button now compares the ribbed colour with the ribbed default. The solid and
    // ribbed colours are stored apart, so a choice for one kind can't alter the other.
    choose(appearance->ribbedPalette, 2);
    EXPECT_NE(appearance->nimboAppearance.ribbedColor, NimboAppearance().ribbedColor);
    EXPECT_TRUE(appearance->resetNimboColorButton->isEnabled());
    EXPECT_EQ(appearance->nimboAppearance.color, NimboColor::black()) << "the solid colour is left alone";
}

TEST_F(AppearancePages, TidalPresetsAndCustomColours)
{
    chooseKind(NimboStyle::tidalGlow);
    // The item's index is also the preset's number, so item 3 must yield the colours of
    // TidalPreset(3).
    choose(appearance->tidalPresetPicker, 3);
    EXPECT_EQ(appearance->nimboAppearance.tidalColors, colors(TidalPreset(3)));
    EXPECT_EQ(appearance->tidalFirstColor->color(), colors(TidalPreset(3)).first);

    // The custom entry keeps the colours and opens the panel for the first well.
    choose(appearance->tidalPresetPicker, 9);
    EXPECT_EQ(appearance->nimboAppearance.tidalColors, colors(TidalPreset(3)));
    EXPECT_TRUE(appearance->tidalFirstColor->isActive());

    // Changing one well breaks the match with the preset, so the picker moves to the custom entry,
    // item 9.
    appearance->tidalSecondColor->choose(QColor(1, 2, 3));
    EXPECT_EQ(appearance->tidalPresetPicker->currentIndex(), 9);
    // Both wells set to a preset's colours select that preset again.
    const TidalColors ember = colors(TidalPreset::ember);
    appearance->tidalFirstColor->choose(ember.first.toQColor());
    // After the first well alone the pair is still mixed with (1, 2, 3); only this second change
    // completes the preset's pair.
    appearance->tidalSecondColor->choose(ember.second.toQColor());
    EXPECT_EQ(appearance->tidalPresetPicker->currentIndex(), int(TidalPreset::ember));
}

TEST_F(AppearancePages, PagesWithoutColourWellsCloseTheColourPanel)
{
    // A panel left open would keep changing a colour on a page no longer
    // shown, or of a window closed.
    const QList<std::pair<const char *, std::function<void()>>> pages{
        {"configuration", [this] { settings.openConfigurationPane(); }},
        {"content sources", [this] { settings.showContentSources(); }},
        {"the window closed", [this] {
             settings.window()->show();
             settings.window()->close();
         }},
    };
    for (const auto &[name, open] : pages) {
        SCOPED_TRACE(name);
        // Every pass sets the kind and activates the well again, because the pass before it closed
        // the panel.
        chooseKind(NimboStyle::tidalGlow);
        appearance->tidalFirstColor->activate();
        // If the well weren't active here, the checks after open() would pass without proving
        // anything.
        ASSERT_TRUE(appearance->tidalFirstColor->isActive());
        const TidalColors before = appearance->nimboAppearance.tidalColors;
        open();
        EXPECT_FALSE(appearance->tidalFirstColor->isActive());
        EXPECT_FALSE(NimboColorWell::sharedPanel()->isVisible());
        // The shared panel still exists after it is hidden. A well left connected would take over
        // this colour, so the look is compared with the one from before.
        NimboColorWell::sharedPanel()->setCurrentColor(QColor(9, 8, 7));
        EXPECT_EQ(appearance->nimboAppearance.tidalColors, before);
    }
}

TEST_F(AppearancePages, PreviewAvailabilityFollowsPauseWorkDisplayAndSelection)
{
    const quint32 second = displays.addDisplay(QStringLiteral("Right"), QSize(1280, 1024));
    Q_UNUSED(second);
    const QString key = QStringLiteral("selectedDisplayIdentifiers");
    struct Case
    {
        const char *name;
        std::function<void()> set;
        std::optional<QString> reason;
    };
    // The cases build on each other and must stay in this order. The "gone" selection stays stored
    // while work mode is switched on, and work mode then decides instead. The "gone" work display
    // also stays set, yet removing the second display clears the reason, since only one display is
    // left. The pause reason comes last and overrides that result.
    const Case cases[] = {
        {"absent selection: every display", [&] { defaults->remove(key); }, std::nullopt},
        {"empty selection", [&] { defaults->setValue(key, QVariantList{}); }, L("没有选中的在线显示器")},
        {"stale selection", [&] { defaults->setValue(key, QVariantList{QStringLiteral("gone")}); },
         L("没有选中的在线显示器")},
        {"work mode without a work display",
         [&] {
             settings.workDisplayModeEnabled = true;
             settings.workDisplayID.reset();
         },
         L("选择工作显示器")},
        {"work mode with a gone work display", [&] { settings.workDisplayID = QStringLiteral("gone"); },
         L("请重新选择工作显示器")},
        {"work mode with one display left",
         [&] { displays.removeDisplay(second); }, std::nullopt},
        {"a running rest", [&] { settings.restPauseReason = QStringLiteral("paused"); }, QStringLiteral("paused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        // Setting the state doesn't update the page by itself; the reason, the button and its tool
        // tip change with this call.
        settings.refreshPreviewAvailability();
        EXPECT_EQ(appearance->previewUnavailableReason(), c.reason);
        EXPECT_EQ(settings.previewButton->isEnabled(), !c.reason);
        EXPECT_EQ(settings.previewButton->toolTip(), c.reason.value_or(L("预览遮罩")));
    }
}

TEST_F(AppearancePages, PreviewHidesTheWindowAndEndsAColourPick)
{
    int previews = 0;
    settings.onPreview = [&] { ++previews; };
    settings.window()->show();
    chooseKind(NimboStyle::tidalGlow);
    // The button starts a colour pick and stays disabled while it runs, so a second pick can't
    // begin on top of it.
    appearance->screenPaletteButton->click();
    ASSERT_TRUE(appearance->isPickingScreenColors());
    EXPECT_FALSE(appearance->screenPaletteButton->isEnabled());
    settings.previewButton->click();
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(settings.window()->isVisible());
    EXPECT_FALSE(appearance->isPickingScreenColors());
    EXPECT_TRUE(appearance->screenPaletteButton->isEnabled());

    settings.restPauseReason = QStringLiteral("paused");
    settings.refreshPreviewAvailability();
    // Called directly because the disabled button would swallow a click; the method has to check
    // the availability itself.
    appearance->preview();
    EXPECT_EQ(previews, 1) << "a disabled preview does nothing";
}

TEST_F(AppearancePages, LeavingTidalGlowEndsTheColourPick)
{
    settings.window()->show();
    chooseKind(NimboStyle::tidalGlow);
    appearance->screenPaletteButton->click();
    ASSERT_TRUE(appearance->isPickingScreenColors());
    // Only the kind is changed here, so this switch alone must end the pick and enable the button
    // again.
    chooseKind(NimboStyle::frosted);
    EXPECT_FALSE(appearance->isPickingScreenColors());
    EXPECT_TRUE(appearance->screenPaletteButton->isEnabled());
}

TEST_F(AppearancePages, MediaRowsWithoutMediaAndTheVolume)
{
    chooseKind(NimboStyle::media);
    EXPECT_EQ(appearance->mediaFileLabel->toolTip(), QString());
    EXPECT_TRUE(appearance->mediaRemoveButton->isHidden());
    EXPECT_TRUE(appearance->mediaAutoPlayRow->isHidden());
    EXPECT_TRUE(appearance->mediaVolumeRow->isHidden());

    NimboMediaAsset video;
    video.displayName = QStringLiteral("clip.mp4");
    video.kind = NimboMediaAsset::Kind::video;
    // The asset is written straight into the look, past the panel, so the controls know nothing of
    // it until they are refreshed.
    appearance->nimboAppearance.mediaAsset = video;
    appearance->refreshNimboMediaControls();
    EXPECT_FALSE(appearance->mediaRemoveButton->isHidden());
    EXPECT_FALSE(appearance->mediaAutoPlayRow->isHidden());
    EXPECT_FALSE(appearance->mediaLoopRow->isHidden());
    // The volume row needs sound as well as a video: it stays hidden until this toggle is on. The
    // slider's 42 is then stored as 0.42.
    appearance->mediaAudioToggle->click();
    EXPECT_FALSE(appearance->mediaVolumeRow->isHidden());
    slide(appearance->mediaVolumeSlider, 42);
    EXPECT_DOUBLE_EQ(appearance->nimboAppearance.mediaVolume, 0.42);
    EXPECT_EQ(appearance->mediaVolumeValue->text(), QStringLiteral("42%"));

    appearance->mediaRemoveButton->click();
    EXPECT_FALSE(appearance->nimboAppearance.mediaAsset);
    EXPECT_TRUE(appearance->mediaRemoveButton->isHidden());
}

// Every percentage of the page is written as the interface language writes
// it, as the sound and brightness panels do: "42 %" in German and French.
TEST_F(AppearancePages, PercentagesFollowTheInterfaceLanguage)
{
    // The language is a process-wide setting; the guard removes it however the test ends, so later
    // tests get their usual texts.
    const auto restore = qScopeGuard([] { UserDefaults::standard().remove(QStringLiteral("appLanguage")); });
    for (const char *language : {"de", "fr", "en"}) {
        SCOPED_TRACE(language);
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        // A new page is built for each language, after the language is set, so that its labels are
        // written in that language from the start.
        NimboAppearanceOptions page(settings, clock, displays, nullptr, *defaults);
        NimboAppearance look;
        NimboMediaAsset video;
        video.displayName = QStringLiteral("clip.mp4");
        video.kind = NimboMediaAsset::Kind::video;
        look.mediaAsset = video;
        look.mediaVolume = 0.42;
        look.strength = 0.75;
        page.seedDraft(NimboStyle::media, look);
        const QString sign = QString::fromLatin1(language) == QLatin1String("en") ? QStringLiteral("%") : QStringLiteral("\u00a0%");
        EXPECT_EQ(page.mediaVolumeValue->text(), QStringLiteral("42") + sign);
        EXPECT_EQ(page.strengthValue->text(), QStringLiteral("75") + sign);
        QStringList percentages;
        for (const QLabel *label : {page.strengthValue, page.opacityValue, page.ribbedTransparencyValue, page.ribbedTextureValue,
                                    page.ribbedCondensationAmountValue, page.mediaVolumeValue})
            percentages << label->text();
        // filter() keeps the labels that match digits followed by the sign. Getting the whole list
        // back means that every label matches, including those whose number this test didn't set.
        EXPECT_EQ(percentages.filter(QRegularExpression(QStringLiteral("^[0-9]+") + QRegularExpression::escape(sign) + u'$')),
                  percentages);
    }
}

// The media panel opens on pictures and videos together and offers only
// pictures an installed reader opens: a WebP it offers is read.
TEST_F(AppearancePages, MediaPanelOffersWhatCanBeOpened)
{
    chooseKind(NimboStyle::media);
    settings.window()->show();
    appearance->mediaFileButton->click();
    // The cast gives null if the click opened nothing or another kind of object, and the assertion
    // stops the test before the panel is used.
    auto *panel = qobject_cast<QFileDialog *>(appearance->mediaPicker.data());
    ASSERT_TRUE(panel);
    const QStringList filters = panel->nameFilters();
    EXPECT_EQ(ReadableFilters::unreadable(filters), QStringList()) << filters.join(QLatin1Char('|')).toStdString();
    const QStringList first = ReadableFilters::patterns(filters.first());
    for (const char *pattern : {"*.png", "*.jpg", "*.jpeg", "*.mp4", "*.mov"})
        EXPECT_TRUE(first.contains(QLatin1String(pattern))) << pattern << " in " << filters.first().toStdString();
    EXPECT_EQ(panel->selectedNameFilter(), filters.first());
    // Titled as a window, and open where pictures are, not in the program's working folder.
    EXPECT_EQ(panel->windowTitle(), L("选择媒体文件"));
    const QString opened = QDir(panel->directory()).absolutePath();
    EXPECT_NE(opened, QDir::current().absolutePath());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Either folder is accepted, because a system may have no pictures folder and the panel then
    // opens in the home folder.
    EXPECT_TRUE(opened == QDir(pictures).absolutePath() || opened == QDir::home().absolutePath()) << opened.toStdString();
    // WebP support in Qt comes from an optional plugin, so it is tested only where the panel
    // offers it. A small picture is written and then decoded by the same function the program has
    // for media.
    if (first.contains(QStringLiteral("*.webp"))) {
        const QString path = TestSupport::scratchDirectory() + QStringLiteral("/small.webp");
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(QImageWriter(path, "webp").write(picture));
        EXPECT_FALSE(NimboMediaAsset::decodeImage(path).isNull());
    }
    panel->reject();
    // Pending events are run so that the closed panel can be let go before the pointer to it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(appearance->mediaPicker);
}

// ---- Random appearance --------------------------------------------------------------------------------

TEST_F(AppearancePages, RandomAppearanceRowsPoolAndRefusal)
{
    NimboRandomAppearanceOptions &random = *appearance->randomAppearance;
    EXPECT_TRUE(random.randomScopeRow->isHidden()) << "off hides the scope, kinds and hint";
    EXPECT_TRUE(random.randomAppearanceHint->isHidden());
    random.randomAppearanceSwitch->click();
    ASSERT_EQ(randomReports.size(), 1);
    EXPECT_TRUE(randomReports.last().enabled);
    EXPECT_FALSE(random.randomScopeRow->isHidden());
    EXPECT_TRUE(random.randomStylesRow->isHidden());

    // Without media the media box is off and says why.
    QCheckBox *media = random.randomStyleButtons.at(int(NimboStyle::media));
    EXPECT_FALSE(media->isEnabled());
    EXPECT_FALSE(media->isChecked());
    EXPECT_EQ(media->toolTip(), L("添加媒体后可参与随机"));

    // Chosen kinds: only tidal glow left, and unticking it is refused.
    NimboRandomAppearance onlyTidal = randomReports.last();
    onlyTidal.usesAllStyles = false;
    // Media is in the set, but no media has been added, so tidal glow is the only kind that can be
    // used. Unticking it would leave nothing to draw, although the set has two members.
    onlyTidal.selectedStyles = {NimboStyle::tidalGlow, NimboStyle::media};
    random.syncRandomAppearance(onlyTidal);
    EXPECT_FALSE(random.randomStylesRow->isHidden());
    QCheckBox *tidal = random.randomStyleButtons.at(int(NimboStyle::tidalGlow));
    tidal->click();
    EXPECT_TRUE(tidal->isChecked()) << "the box flips back";
    EXPECT_EQ(random.randomAppearanceHint->text(), L("请至少保留一个可用样式。"));
    // The count is still that of the switch: neither the sync nor the refused click reports
    // anything.
    EXPECT_EQ(randomReports.size(), 1);

    // A pool of only media without media reads as unavailable.
    NimboRandomAppearance onlyMedia = onlyTidal;
    onlyMedia.selectedStyles = {NimboStyle::media};
    random.syncRandomAppearance(onlyMedia);
    EXPECT_EQ(random.randomAppearanceHint->text(), L("所选样式暂不可用，下次休息将使用备用样式。"));

    random.randomStyleButtons.at(int(NimboStyle::solid))->click();
    // This is the second report overall: one from the switch, one from this box. Adding a usable
    // kind to a pool that had none is accepted.
    ASSERT_EQ(randomReports.size(), 2);
    EXPECT_TRUE(randomReports.last().selectedStyles.contains(NimboStyle::solid));
}

// ---- Text page ------------------------------------------------------------------------------------------

TEST_F(AppearancePages, TextIsCutTo512CharactersAndWaitsForTheInputMethod)
{
    // The field is written directly, so syncTextControls() must carry it into the controls before
    // the editor is used.
    text->textConfiguration.enabled = true;
    text->syncTextControls();
    text->textEditor->setPlainText(QString(600, QLatin1Char('a')));
    EXPECT_EQ(text->textEditor->toPlainText().size(), 512);
    ASSERT_FALSE(textReports.isEmpty());
    EXPECT_EQ(textReports.last().customText->size(), 512);
    // The cut shortens the document under the cursor, which must not be left beyond the new end.
    EXPECT_LE(text->textEditor->textCursor().position(), 512);

    // A family emoji counts once.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    text->textEditor->setPlainText(QString(511, QLatin1Char('b')) + family + family);
    EXPECT_EQ(textReports.last().customText, QString(511, QLatin1Char('b')) + family);

    // While an input method composes nothing is stored; its commit is.
    text->textEditor->setPlainText(QString());
    // Counted after the editor is cleared, because clearing may report a change of its own.
    const qsizetype before = textReports.size();
    // This event carries only preedit text. It is on screen but not in the document, so storing
    // now would keep a half-typed word.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(text->textEditor, &composing);
    EXPECT_TRUE(text->textEditor->hasMarkedText());
    EXPECT_EQ(textReports.size(), before);
    // An event with a commit string and no preedit text ends the composition, and the final
    // character is stored.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QCoreApplication::sendEvent(text->textEditor, &commit);
    EXPECT_FALSE(text->textEditor->hasMarkedText());
    EXPECT_EQ(textReports.last().customText, QStringLiteral("你"));
}

TEST_F(AppearancePages, EmptyTextKeepsThePreviewWithThePlaceholder)
{
    text->textConfiguration.enabled = true;
    text->textConfiguration.customText = QStringLiteral("x");
    text->syncTextControls();
    text->textEditor->setPlainText(QString());
    // The stored text is present but empty, which differs from no custom text: an optional without
    // a value wouldn't equal this string.
    EXPECT_EQ(textReports.last().customText, QString());
    EXPECT_EQ(text->textEditor->placeholderText(), L("遮罩默认文字"));
    EXPECT_TRUE(settings.textPreviewButton->isEnabled());

    // The busy message typed again stores nothing.
    text->textConfiguration.customText.reset();
    text->textConfiguration.usesBusyMacMessage = true;
    text->syncTextControls();
    EXPECT_EQ(text->textEditor->toPlainText(), L("电脑正在忙"));
    const qsizetype reports = textReports.size();
    text->textEditor->setPlainText(L("电脑正在忙"));
    EXPECT_EQ(textReports.size(), reports);
}

TEST_F(AppearancePages, TextNumbersAreRoundedAndLimited)
{
    struct Case
    {
        QLineEdit *field;
        QString typed;
        // A pointer to member lets one loop check a different number of the configuration in each
        // case.
        double NimboTextConfiguration::*value;
        double stored;
        QString shown;
    };
    // Values outside a range are moved to its nearest end: 30 becomes 24, 8 becomes 12 and 11
    // becomes 10. The angle is the exception: 360 is stored as 0, the same direction.
    const Case cases[] = {
        {text->textSpacingValue, QStringLiteral("30"), &NimboTextConfiguration::letterSpacing, 24, QStringLiteral("24")},
        {text->textLineSpacingValue, QStringLiteral("5"), &NimboTextConfiguration::lineSpacing, 5, QStringLiteral("5")},
        {text->textSizeValue, QStringLiteral("8"), &NimboTextConfiguration::size, 12, QStringLiteral("12")},
        {text->textSizeValue, QStringLiteral("200"), &NimboTextConfiguration::size, 160, QStringLiteral("160")},
        {text->typewriterLoopIntervalValue, QStringLiteral("0"), &NimboTextConfiguration::typewriterLoopInterval, 1,
         QStringLiteral("1")},
        {text->typewriterLoopIntervalValue, QStringLiteral("11"), &NimboTextConfiguration::typewriterLoopInterval, 10,
         QStringLiteral("10")},
        {text->textShadowAngleValue, QStringLiteral("360"), &NimboTextConfiguration::shadowAngle, 0, QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(c.field, c.typed);
        EXPECT_EQ(text->textConfiguration.*c.value, c.stored);
        EXPECT_EQ(textReports.last().*c.value, c.stored);
        EXPECT_EQ(c.field->text(), c.shown);
    }
    // An empty field shows the stored value again and reports nothing.
    const qsizetype reports = textReports.size();
    // The 160 expected next is left over from the last size case in the table, so a new size case
    // after it would change this check.
    typeInto(text->textSizeValue, QString());
    EXPECT_EQ(text->textSizeValue->text(), QStringLiteral("160"));
    EXPECT_EQ(textReports.size(), reports);
}

TEST_F(AppearancePages, TextRowsFollowEffectOrientationShadowAndFont)
{
    text->syncTextControls();
    EXPECT_TRUE(text->typewriterSpeedRow->isHidden());
    // The speed and loop rows come with the typewriter effect; the interval row also needs looping
    // to be on.
    choose(text->textEffect, int(NimboTextEffect::typewriter));
    EXPECT_FALSE(text->typewriterSpeedRow->isHidden());
    EXPECT_FALSE(text->typewriterLoopsRow->isHidden());
    EXPECT_TRUE(text->typewriterLoopIntervalRow->isHidden());
    text->typewriterLoops->click();
    EXPECT_FALSE(text->typewriterLoopIntervalRow->isHidden());
    // Looping is still on here, so the interval row is hidden by the effect alone.
    choose(text->textEffect, int(NimboTextEffect::fadeIn));
    EXPECT_TRUE(text->typewriterSpeedRow->isHidden());
    EXPECT_TRUE(text->typewriterLoopIntervalRow->isHidden());

    // The same number is the distance between lines or, in vertical text, between columns, so only
    // its label changes.
    choose(text->textOrientation, int(NimboTextOrientation::vertical));
    EXPECT_EQ(text->textLineSpacingLabel->text(), L("列距"));
    choose(text->textOrientation, int(NimboTextOrientation::horizontal));
    EXPECT_EQ(text->textLineSpacingLabel->text(), L("行距"));

    // The shadow starts on, so this click turns it off. Its controls are disabled and not hidden.
    text->textShadow->click();
    EXPECT_FALSE(text->textConfiguration.shadowEnabled);
    EXPECT_FALSE(text->textShadowAngle->isEnabled());
    EXPECT_FALSE(text->textShadowAngleValue->isEnabled());
    EXPECT_FALSE(text->textShadowColor->isEnabled());

    // A stored family that isn't installed is appended as the last item, so the stored choice can
    // still be shown as selected.
    text->textConfiguration.fontFamily = QStringLiteral("Not Installed Sans 9");
    text->syncTextControls();
    EXPECT_EQ(text->textFont->currentIndex(), text->textFont->count() - 1);
    EXPECT_EQ(text->textFont->currentText(), QStringLiteral("Not Installed Sans 9"));
    choose(text->textFont, 0);
    EXPECT_FALSE(textReports.last().fontFamily) << "the system font stores no family";

    // Numbers inside names are compared by value, which puts 9 before 10; a plain comparison of
    // characters would put "Face 10" first.
    EXPECT_EQ(NimboTextOptions::sortedFamilies({QStringLiteral("Face 10"), QStringLiteral("Face 9")}),
              (QStringList{QStringLiteral("Face 9"), QStringLiteral("Face 10")}));
}

TEST_F(AppearancePages, TextColourPresetsAndCustomColour)
{
    text->syncTextControls();
    // Five presets and the custom entry, whose index is therefore 5.
    EXPECT_EQ(text->textColorPreset->count(), 6);
    EXPECT_EQ(text->textColorPreset->itemText(5), L("自定义…"));
    choose(text->textColorPreset, int(NimboColorPreset::mint));
    EXPECT_EQ(text->textConfiguration.color, color(NimboColorPreset::mint));
    choose(text->textColorPreset, 5);
    EXPECT_EQ(text->textColorPreset->currentIndex(), int(NimboColorPreset::mint)) << "back to the matching item";
    EXPECT_TRUE(text->textColor->isActive());
    // The picked colour is given an opacity of 0.3, which is dropped. What is left equals a
    // preset, so the box selects that preset.
    text->textColor->choose(color(NimboColorPreset::sand).toQColor(0.3));
    EXPECT_TRUE(looksSame(text->textConfiguration.color, color(NimboColorPreset::sand))) << "stored opaque";
    EXPECT_EQ(text->textColorPreset->currentIndex(), int(NimboColorPreset::sand));
}

TEST_F(AppearancePages, TextFineTuneNeedsACustomPositionAndAvailablePreviews)
{
    text->textConfiguration.enabled = true;
    text->textConfiguration.position = NimboTextPosition::custom;
    // The position is custom already, so the pause reason is the only thing that keeps the button
    // disabled.
    settings.restPauseReason = QStringLiteral("paused");
    settings.refreshPreviewAvailability();
    text->syncTextControls();
    EXPECT_FALSE(text->textPositionRow->isHidden());
    EXPECT_FALSE(text->editTextPosition->isEnabled());
    EXPECT_EQ(text->editTextPosition->toolTip(), QStringLiteral("paused"));

    settings.restPauseReason.reset();
    // No sync of the text page follows: the refresh alone has to reach this button.
    settings.refreshPreviewAvailability();
    EXPECT_TRUE(text->editTextPosition->isEnabled());
    QList<QScreen *> edits;
    settings.onEditNimboText = [&](QScreen *screen) { edits << screen; };
    text->editTextPosition->click();
    EXPECT_EQ(edits.size(), 1);
}

// ---- Clock page -----------------------------------------------------------------------------------------

TEST_F(AppearancePages, ClockPageStartsAsBuiltAndSwitchesStyleOptions)
{
    // These are the values before any sync, so they come from how the page is built.
    EXPECT_TRUE(clockPage->clockCardGroup->isHidden());
    EXPECT_EQ(clockPage->clockScale->value(), 100);
    EXPECT_EQ(clockPage->clockShadowAngle->value(), 90);
    EXPECT_EQ(clockPage->clockPalette->count(), 6);
    EXPECT_EQ(clockPage->clockCardPalette->itemText(2), L("自定义…"));

    clockPage->syncClockControls();
    slide(clockPage->clockScale, 123);
    // The slider counts in percent and the configuration holds a factor: 123 is stored as 1.23.
    EXPECT_DOUBLE_EQ(clockReports.last().options().scale, 1.23);
    EXPECT_EQ(clockPage->clockScaleValue->text(), QStringLiteral("123%"));

    // options() belongs to the current style. After this click it reads the flip clock's set,
    // whose scale is still 1; the 1.23 stays with the first style and returns with it below.
    clockPage->clockStyle->segment(1)->click();
    EXPECT_EQ(clockReports.last().style, NimboClockStyle::flip);
    EXPECT_DOUBLE_EQ(clockReports.last().options().scale, 1) << "the flip clock has its own options";
    EXPECT_FALSE(clockPage->clockCardGroup->isHidden());
    EXPECT_TRUE(clockPage->clockTypefaceRow->isHidden());
    const qsizetype reports = clockReports.size();
    // The row is hidden but the box still exists, so the handler itself must ignore the choice.
    choose(clockPage->clockTypeface, 2);
    EXPECT_EQ(clockReports.size(), reports) << "no typeface for the flip clock";

    clockPage->clockStyle->segment(0)->click();
    EXPECT_DOUBLE_EQ(clockPage->clockConfiguration.options().scale, 1.23);
}

TEST_F(AppearancePages, ClockAngleInkAndCardChoices)
{
    clockPage->syncClockControls();
    typeInto(clockPage->clockShadowAngleValue, QStringLiteral("400"));
    // 400 gives 0 and not 40, so an angle beyond a full turn isn't brought back by taking off
    // whole turns.
    EXPECT_EQ(clockReports.last().options().shadowAngle, 0);
    typeInto(clockPage->clockShadowAngleValue, QStringLiteral("45"));
    EXPECT_EQ(clockReports.last().options().shadowAngle, 45);
    typeInto(clockPage->clockShadowAngleValue, QString());
    EXPECT_EQ(clockPage->clockShadowAngleValue->text(), QStringLiteral("45"));

    // A custom ink keeps the last custom colour and opens the panel.
    clockPage->clockColor->choose(QColor(10, 200, 10));
    // Ice is chosen in between to show that a preset leaves the custom colour stored; item 5 then
    // brings that colour back.
    choose(clockPage->clockPalette, int(NimboColorPreset::ice));
    choose(clockPage->clockPalette, 5);
    // No palette means that the custom colour is in force.
    EXPECT_FALSE(clockReports.last().options().palette);
    EXPECT_TRUE(looksSame(clockReports.last().options().customColor, NimboColor::bytes(10, 200, 10)));
    EXPECT_TRUE(clockPage->clockColor->isActive());

    // Warm white cards come with black ink and an automatic gradient end.
    clockPage->clockStyle->segment(1)->click();
    // An explicit gradient end is set first, so that the choice of white has something to clear.
    clockPage->clockCardEndColor->choose(QColor(9, 9, 9));
    choose(clockPage->clockCardPalette, 1);
    // A copy, because later choices add reports and the last check compares them with the card
    // colour from this moment.
    const NimboClockStyleOptions flip = clockReports.last().options();
    EXPECT_EQ(flip.cardPalette, NimboColorPreset::white);
    EXPECT_EQ(flip.palette, NimboColorPreset::black);
    EXPECT_FALSE(flip.cardGradientEndColor);
    // The custom card starts from the colour the cards had.
    choose(clockPage->clockCardPalette, 2);
    EXPECT_EQ(clockReports.last().options().customCardColor, flip.cardColor());
}

TEST_F(AppearancePages, ClockButtonsFollowVisibilityDateAndPosition)
{
    clockPage->syncClockControls();
    EXPECT_FALSE(settings.clockPreviewButton->isEnabled()) << "the clock is off";
    clockPage->clockEnabled->click();
    EXPECT_TRUE(settings.clockPreviewButton->isEnabled());
    // Each edit button waits for its own condition: the date has to be shown, and the position has
    // to be custom. Switching the clock on satisfies neither.
    EXPECT_FALSE(clockPage->editClockDate->isEnabled());
    EXPECT_FALSE(clockPage->editClockPosition->isEnabled());
    clockPage->clockDate->click();
    EXPECT_TRUE(clockPage->editClockDate->isEnabled());
    choose(clockPage->clockPosition, int(NimboClockPosition::custom));
    EXPECT_TRUE(clockPage->editClockPosition->isEnabled());
    // At zero opacity there is nothing to see, so the preview and the position button are off
    // although the clock is still on.
    slide(clockPage->clockOpacity, 0);
    EXPECT_FALSE(settings.clockPreviewButton->isEnabled());
    EXPECT_FALSE(clockPage->editClockPosition->isEnabled());

    // A seam change reports without touching the other controls.
    clockPage->clockStyle->segment(1)->click();
    // A full sync would write the scale back into this label, so the marker shows that the seam
    // change left the other controls alone.
    clockPage->clockScaleValue->setText(QStringLiteral("marker"));
    const qsizetype reports = clockReports.size();
    clockPage->clockSeam->opacitySlider()->setValue(40);
    EXPECT_EQ(clockReports.size(), reports + 1);
    EXPECT_DOUBLE_EQ(clockReports.last().options().seamOpacity, 0.4);
    EXPECT_EQ(clockPage->clockScaleValue->text(), QStringLiteral("marker"));
}

// ---- Overview card -----------------------------------------------------------------------------------------

TEST_F(AppearancePages, OverviewCardNamesAndDisplays)
{
    NimboStyleOverview &card = *appearance->styleOverview;
    card.update(L("潮汐柔光"), NimboStyle::tidalGlow, NimboAppearance(), {});
    // The style carries the name of its background kind here, so a separate line for the
    // background would only repeat it. Under the name "Calm" the line appears.
    EXPECT_TRUE(card.backgroundName()->isHidden());
    auto rows = [&card] { return card.displayList()->layout()->count(); };
    EXPECT_EQ(rows(), 1) << "the no-display note";

    QList<NimboStyleOverview::Display> five;
    for (int i = 0; i < 5; ++i)
        five.append({QStringLiteral("D%1").arg(i), QStringLiteral("Calm"), i % 2 == 0});
    card.update(QStringLiteral("Calm"), NimboStyle::tidalGlow, NimboAppearance(), five);
    EXPECT_FALSE(card.backgroundName()->isHidden());
    // Five displays don't all fit: three get a row and the note counts the other two.
    EXPECT_EQ(rows(), 4) << "three rows and a note";
    const QStringList notes = [&card] {
        QStringList texts;
        for (QLabel *label : card.displayList()->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }();
    EXPECT_TRUE(notes.contains(L("另有 %@ 台显示器", QStringLiteral("2"))));
    card.update(QStringLiteral("Calm"), NimboStyle::solid, NimboAppearance(), five.mid(0, 3));
    // Three displays fill the rows exactly, so there is no note, and the rows of the earlier
    // update have been replaced.
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(NimboBackgroundSwatch::ribWidth(10), 3);

    int library = 0;
    // Called before a handler is set, which must do nothing; the count of one comes from the
    // second call.
    card.showLibrary();
    card.onShowLibrary = [&] { ++library; };
    card.showLibrary();
    EXPECT_EQ(library, 1);
}

} // namespace
