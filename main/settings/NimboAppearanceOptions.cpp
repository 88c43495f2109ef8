/*
 * Builds the appearance page of the settings window and keeps its controls in step with a draft
 * appearance, `nimboAppearance`. Each control's handler writes one field of the draft and then
 * refreshes whatever depends on it, mostly through `updateVisualControls`, which shows the rows of
 * the chosen style and redraws colours from the draft. The draft is the source of truth: labels,
 * wells and pickers are derived from it, so a new handler must store its value before it
 * refreshes. The same object also works out whether a preview may start and passes that on to the
 * text, clock and player card pages. Screen colour picks and media imports outlive the click that
 * starts them, so a style change, a preview or a closing window has to end the ones that no longer
 * apply.
 */
#include "main/settings/NimboAppearanceOptions.h"

#include "main/settings/NimboClockOptions.h"
#include "main/settings/NimboTextOptions.h"

#include "main/covers/NimboDisplay.h"
#include "main/settings/NimboPlayerCardOptions.h"
#include "main/settings/NimboRandomAppearanceOptions.h"
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboStyleOverview.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/ScreenPalettePicker.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsLookControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboRibbedPalette.h"
#include "platform/DisplaySystem.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace {

// Index of the custom entry in the tidal preset picker, and also the number of fixed presets:
// indices 0 to 8 are cast straight to `TidalPreset`, and index 9 means that the colours match none
// of them. A preset added to the enum needs this number raised with it.
constexpr int kCustomTidalPreset = 9;

// Rounds to the nearest whole number instead of cutting off, because products of fractions often
// land just below it: 0.29 * 100 gives 28.999…, which a plain cast would turn into 28.
int percent(double fraction) { return int(std::lround(fraction * 100)); }

// Makes a button without a parent; the row it is placed in takes it over. Auto-default is off so
// that Return does not press it when it sits in a dialog.
QPushButton *textButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setFont(settingsFont(13));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The settings object becomes the QObject parent, so the page is deleted with it at the latest.
// The other references are only borrowed and have to outlive the page.
NimboAppearanceOptions::NimboAppearanceOptions(NimbrellaSettings &settings, Clock &clock, DisplaySystem &displays,
                                               ScreenshotPortal *screenshots,
                                               UserDefaults &defaults)
    : QObject(&settings), m_settings(settings), m_clock(clock), m_displays(displays), m_screenshots(screenshots),
      m_defaults(defaults)
{
    settings.appearanceOptions = this;
    // Has to come before the connections and refreshes below: the control pointers have no initial
    // value until the page is built, and both refreshes at the end dereference them.
    buildPage();
    connect(&settings, &NimbrellaSettings::previewAvailabilityRefreshRequested, this,
            &NimboAppearanceOptions::refreshPreviewAvailability);
    connect(&settings, &NimbrellaSettings::colorPanelDismissalRequested, this, &NimboAppearanceOptions::dismissColorPanel);
    connect(&settings, &NimbrellaSettings::windowClosing, this, &NimboAppearanceOptions::windowWillClose);
    // Gives the page a consistent first state from a default draft; `seedDraft` replaces it later.
    updateVisualControls(selectedStyle());
    refreshPreviewAvailability();
}

NimboAppearanceOptions::~NimboAppearanceOptions()
{
    // A running import is stopped before the copy is removed, so that it cannot deliver a new one
    // into a page that is going away.
    cancelMediaImport();
    // A window replaced (a language switch) leaves no copy behind.
    removeOwnedPreviewMedia();
    // A control that was already deleted reads as null here, and one with a parent is left to that
    // parent. Deleting either would free it twice.
    for (const QPointer<QWidget> &control : std::as_const(m_unplaced))
        if (control && !control->parent())
            delete control.data();
}

// ---- Construction ---------------------------------------------------------------------------------

QWidget *NimboAppearanceOptions::sliderRow(const QString &title, NimboSlider *slider, QLabel *value)
{
    // Shared look of every slider row except the media volume. The fixed widths of slider and
    // value keep the rows aligned while the text changes length, for instance from 9% to 100%.
    slider->setOrientation(Qt::Horizontal);
    slider->setTracking(true);
    slider->setFixedWidth(135);
    slider->setAccessibleName(title);
    value->setFont(settingsFont(12));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setForegroundRole(QPalette::PlaceholderText);
    value->setFixedWidth(42);
    return SettingsPageKit::row(title, SettingsPageKit::hStack({slider, value}, 8));
}

// Works in three passes: create the controls, connect them, then put them into rows. Rows are
// built last because they take finished controls, and the groups at the end take finished rows.
void NimboAppearanceOptions::buildPage()
{
    // Controls.
    QStringList kinds;
    // The position of a title is the numeric value of its style: `selectedStyle` casts the segment
    // back to the enum and `seedDraft` casts the enum to a segment. The cases therefore have to
    // run from 0 upwards without gaps, in this order.
    for (NimboStyle kind : NimboEnum::allCases<NimboStyle>())
        kinds << title(kind);
    styleControl = new SettingsSegmentedControl(kinds, SettingsSegmentedControl::Tracking::selectOne);
    styleControl->setFont(settingsFont(13));
    styleControl->setAccessibleName(L("遮罩样式"));
    // The arguments are the starting value, the minimum and the maximum. Percent sliders run over
    // whole numbers from 0 to 100 while the draft holds fractions from 0 to 1; the width slider
    // uses the draft's own unit and limits.
    strengthSlider = new NimboSlider(0, 0, 100);
    opacitySlider = new NimboSlider(0, 0, 100);
    ribbedTransparencySlider = new NimboSlider(0, 0, 100);
    ribbedWidthSlider = new NimboSlider(40, NimboAppearance::kMinRibbedWidth, NimboAppearance::kMaxRibbedWidth);
    ribbedTextureSlider = new NimboSlider(0, 0, 100);
    ribbedCondensationAmount = new NimboSlider(65, 0, 100);
    mediaVolumeSlider = new NimboSlider(65, 0, 100);
    // Takes the addresses of the members, since the loop has to assign the pointers themselves and
    // not copies of them.
    for (QLabel **label : {&strengthValue, &opacityValue, &ribbedTransparencyValue, &ribbedTextureValue,
                           &ribbedWidthValue, &ribbedCondensationAmountValue, &mediaVolumeValue})
        *label = new QLabel;
    ribbedCondensationToggle = new NimboSwitch;
    ribbedCondensationToggle->setAccessibleName(L("凝露效果"));
    ribbedCondensationMotion = new NimboSwitch;
    ribbedCondensationMotion->setAccessibleName(L("水珠滑落"));
    ribbedPalette = new QComboBox;
    NimboRibbedPalette::configure(ribbedPalette);
    nimboColorWell = new NimboColorWell;
    nimboColorWell->setAccessibleName(L("遮罩颜色"));
    resetNimboColorButton = new QToolButton;
    SettingsPageKit::styleShortcutAction(resetNimboColorButton, QStringLiteral("arrow.uturn.backward"));
    resetNimboColorButton->setToolTip(L("恢复默认颜色"));
    resetNimboColorButton->setAccessibleName(L("恢复默认颜色"));
    tidalPresetPicker = new QComboBox;
    tidalPresetPicker->setFont(settingsFont(13));
    // Adds the presets in enum order, so a picker index can be cast to a preset without a table.
    // The custom entry added after the loop lands on `kCustomTidalPreset`.
    for (int i = 0; i < kCustomTidalPreset; ++i)
        tidalPresetPicker->addItem(title(TidalPreset(i)));
    tidalPresetPicker->addItem(L("自定配色"));
    tidalPresetPicker->setAccessibleName(L("配色"));
    tidalFirstColor = new NimboColorWell;
    tidalFirstColor->setAccessibleName(L("第一种颜色"));
    tidalFirstColor->setToolTip(L("第一种颜色"));
    tidalSecondColor = new NimboColorWell;
    tidalSecondColor->setAccessibleName(L("第二种颜色"));
    tidalSecondColor->setToolTip(L("第二种颜色"));
    screenPaletteButton = textButton(L("从屏幕取色…"));
    mediaFileLabel = new SettingsElidedLabel(QString(), settingsFont(12));
    SettingsPageKit::configureHint(mediaFileLabel);
    mediaFileLabel->setWordWrap(false);
    mediaFileLabel->setMaximumWidth(240);
    mediaFileButton = textButton(L("选择媒体文件…"));
    mediaLinkButton = textButton(L("粘贴视频链接…"));
    mediaRemoveButton = new QToolButton;
    SettingsPageKit::styleShortcutAction(mediaRemoveButton, QStringLiteral("trash"));
    mediaRemoveButton->setToolTip(L("移除媒体"));
    mediaRemoveButton->setAccessibleName(L("移除媒体"));
    mediaSizingPicker = new QComboBox;
    mediaSizingPicker->setFont(settingsFont(13));
    mediaSizingPicker->addItems({L("铺满屏幕"), L("完整显示"), L("自适应全屏")});
    mediaSizingPicker->setAccessibleName(L("画面适配"));
    mediaAutoPlayToggle = new NimboSwitch;
    mediaAutoPlayToggle->setAccessibleName(L("自动播放"));
    mediaLoopToggle = new NimboSwitch;
    mediaLoopToggle->setAccessibleName(L("循环播放"));
    mediaAudioToggle = new NimboSwitch;
    mediaAudioToggle->setAccessibleName(L("播放视频声音"));
    // The volume row does not go through `sliderRow`, so its widths, alignment and accessible name
    // are set here.
    mediaVolumeSlider->setFixedWidth(134);
    mediaVolumeSlider->setAccessibleName(L("视频音量"));
    SettingsPageKit::configureHint(mediaVolumeValue);
    mediaVolumeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mediaVolumeValue->setFixedWidth(50);

    // The button belongs to the settings window and must exist before this page is built; the page
    // only labels it, connects it and later enables or disables it.
    QPushButton *preview = m_settings.previewButton;
    preview->setText(L("预览"));
    preview->setAccessibleName(L("预览遮罩"));
    preview->setAutoDefault(false);

    // Actions.
    connect(styleControl, &SettingsSegmentedControl::segmentClicked, this, &NimboAppearanceOptions::changeStyle);
    // One handler serves all five percent sliders, so each connection passes its own slider along
    // to tell which field to change.
    for (NimboSlider *slider :
         {strengthSlider, opacitySlider, ribbedTransparencySlider, ribbedTextureSlider, ribbedCondensationAmount})
        connect(slider, &NimboSlider::valueSelected, this, [this, slider] { changeNimboPercentage(slider); });
    connect(ribbedWidthSlider, &NimboSlider::valueSelected, this, &NimboAppearanceOptions::changeRibbedWidth);
    connect(ribbedCondensationToggle, &NimboSwitch::clicked, this, &NimboAppearanceOptions::changeRibbedCondensation);
    connect(ribbedCondensationMotion, &NimboSwitch::clicked, this,
            &NimboAppearanceOptions::changeRibbedCondensationMotion);
    connect(ribbedPalette, &QComboBox::activated, this, &NimboAppearanceOptions::changeRibbedPalette);
    connect(nimboColorWell, &NimboColorWell::colorChosen, this, &NimboAppearanceOptions::changeNimboColor);
    connect(resetNimboColorButton, &QToolButton::clicked, this, &NimboAppearanceOptions::resetNimboColor);
    // `activated` fires only when the user picks an entry, not on `setCurrentIndex`.
    // `refreshTidalColors` relies on this: it may select the custom entry without
    // `changeTidalPreset` answering by opening the colour panel.
    connect(tidalPresetPicker, &QComboBox::activated, this, &NimboAppearanceOptions::changeTidalPreset);
    for (NimboColorWell *well : {tidalFirstColor, tidalSecondColor})
        connect(well, &NimboColorWell::colorChosen, this, [this, well] { changeTidalColors(well); });
    connect(screenPaletteButton, &QPushButton::clicked, this, &NimboAppearanceOptions::pickTidalColors);
    connect(mediaFileButton, &QPushButton::clicked, this, &NimboAppearanceOptions::chooseNimboMedia);
    connect(mediaLinkButton, &QPushButton::clicked, this, &NimboAppearanceOptions::chooseNimboMediaLink);
    connect(mediaRemoveButton, &QToolButton::clicked, this, &NimboAppearanceOptions::removeNimboMedia);
    connect(mediaSizingPicker, &QComboBox::activated, this, &NimboAppearanceOptions::changeNimboMediaSizing);
    connect(mediaLoopToggle, &NimboSwitch::clicked, this, &NimboAppearanceOptions::changeNimboMediaLoop);
    connect(mediaAutoPlayToggle, &NimboSwitch::clicked, this, &NimboAppearanceOptions::changeNimboMediaAutoPlay);
    connect(mediaAudioToggle, &NimboSwitch::clicked, this, &NimboAppearanceOptions::changeNimboMediaAudio);
    connect(mediaVolumeSlider, &NimboSlider::valueSelected, this, &NimboAppearanceOptions::changeNimboMediaVolume);
    connect(preview, &QPushButton::clicked, this, &NimboAppearanceOptions::preview);

    // Rows.
    frostRows = {sliderRow(L("磨砂强度"), strengthSlider, strengthValue),
                 sliderRow(L("压暗程度"), opacitySlider, opacityValue)};
    // Shared by the ribbed and solid styles, so it stays outside the per-style row lists and has
    // its own visibility rule in `updateVisualControls`.
    nimboColorRow = SettingsPageKit::row(L("遮罩颜色"), SettingsPageKit::hStack({ribbedPalette, nimboColorWell, resetNimboColorButton}, 8));
    // These two rows are kept by name as well as in `ribbedRows`, because they also depend on the
    // condensation switch and have to be hidden on their own.
    ribbedCondensationAmountRow = sliderRow(L("凝露数量"), ribbedCondensationAmount, ribbedCondensationAmountValue);
    ribbedCondensationMotionRow = SettingsPageKit::row(L("水珠滑落"), ribbedCondensationMotion);
    ribbedRows = {sliderRow(L("透底程度"), ribbedTransparencySlider, ribbedTransparencyValue),
                  sliderRow(L("纹理宽度"), ribbedWidthSlider, ribbedWidthValue),
                  sliderRow(L("纹理强度"), ribbedTextureSlider, ribbedTextureValue),
                  SettingsPageKit::row(L("凝露效果"), ribbedCondensationToggle),
                  ribbedCondensationAmountRow,
                  ribbedCondensationMotionRow};
    tidalRows = {SettingsPageKit::row(L("配色"), SettingsPageKit::hStack({tidalPresetPicker, screenPaletteButton}, 8)),
                 SettingsPageKit::row(L("柔光颜色"), SettingsPageKit::hStack({tidalFirstColor, tidalSecondColor}, 8))};
    mediaAutoPlayRow = SettingsPageKit::row(L("自动播放"), mediaAutoPlayToggle);
    mediaLoopRow = SettingsPageKit::row(L("循环播放"), mediaLoopToggle);
    mediaAudioRow = SettingsPageKit::row(L("播放视频声音"), mediaAudioToggle);
    mediaVolumeRow = SettingsPageKit::row(L("视频音量"), SettingsPageKit::hStack({mediaVolumeSlider, mediaVolumeValue}, 8));
    mediaRows = {SettingsPageKit::row(L("媒体来源"),
                                      SettingsPageKit::hStack({mediaFileLabel, mediaFileButton, mediaLinkButton, mediaRemoveButton}, 8)),
                 SettingsPageKit::row(L("画面适配"), mediaSizingPicker),
                 mediaAutoPlayRow,
                 mediaLoopRow,
                 mediaAudioRow,
                 mediaVolumeRow};

    // The rows of all styles are placed on the page together; switching style only changes which
    // are visible, so no control is created or moved later and unused ones keep their values.
    QList<QWidget *> previewRows{SettingsPageKit::wrappingHint(L("此处调整仅用于预览。开始休息时，请在样式管理里设置样式。")),
                                 SettingsPageKit::row(L("遮罩样式"), styleControl)};
    previewRows << frostRows << nimboColorRow << ribbedRows << tidalRows << mediaRows;

    styleOverview = new NimboStyleOverview;
    randomAppearance = new NimboRandomAppearanceOptions(m_settings);
    SettingsPageKit::installScrollableGroups({SettingsPageKit::group(L("岚帷样式"), {styleOverview}, 12),
                                              SettingsPageKit::group(L("外观预览"), previewRows, 15),
                                              SettingsPageKit::group(L("随机外观"), randomAppearance->rows(), 12)},
                                             m_settings.appearancePage);
}

// ---- Background kind, parameters and colours ----------------------------------------------------

NimboStyle NimboAppearanceOptions::selectedStyle() const
{
    // The bound of 5 is the number of styles. Segments 0 to 4 are cast directly, while -1 or
    // anything from 5 up gives frosted. A further style needs a higher bound, or its segment would
    // read as frosted.
    const int segment = styleControl->selectedSegment();
    return segment >= 0 && segment < 5 ? NimboStyle(segment) : NimboStyle::frosted;
}

void NimboAppearanceOptions::seedDraft(NimboStyle style, const NimboAppearance &appearance)
{
    nimboAppearance = appearance;
    styleControl->setSelectedSegment(int(style));
    strengthSlider->setValue(percent(appearance.strength));
    opacitySlider->setValue(percent(appearance.opacity));
    ribbedTransparencySlider->setValue(percent(appearance.ribbedTransparency));
    ribbedTextureSlider->setValue(percent(appearance.ribbedTextureStrength));
    ribbedCondensationAmount->setValue(percent(appearance.ribbedCondensationAmount));
    ribbedCondensationToggle->setChecked(appearance.ribbedCondensation);
    ribbedCondensationMotion->setChecked(appearance.ribbedCondensationMotion);
    updateNimboPercentages();
    ribbedWidthSlider->setValue(appearance.ribbedWidth);
    ribbedWidthValue->setText(QLocale().toString(appearance.ribbedWidth));
    updateVisualControls(style);
}

// Ends whatever belongs to the style being left. A colour pick only feeds the tidal style and an
// import only the media style, so either would otherwise finish for controls that are no longer
// visible.
void NimboAppearanceOptions::changeStyle()
{
    const NimboStyle style = selectedStyle();
    dismissColorPanel();
    if (style != NimboStyle::tidalGlow)
        finishScreenColorPick();
    if (style != NimboStyle::media)
        cancelMediaImport();
    updateVisualControls(style);
}

// Derives everything from the style and the draft without changing the draft, so it can be called
// again after any edit. A handler that changes a colour or the condensation switch has to store
// its value first.
void NimboAppearanceOptions::updateVisualControls(NimboStyle style)
{
    // 1.
    for (QWidget *row : std::as_const(frostRows))
        row->setVisible(style == NimboStyle::frosted);
    nimboColorRow->setVisible(style == NimboStyle::ribbed || style == NimboStyle::solid);
    for (QWidget *row : std::as_const(ribbedRows))
        row->setVisible(style == NimboStyle::ribbed);
    const bool condensation = style == NimboStyle::ribbed && nimboAppearance.ribbedCondensation;
    // Must follow the loop over `ribbedRows`, which contains these two rows and shows them again.
    // With the ribbed style and condensation off, that loop shows six rows and this one hides two,
    // which leaves four.
    for (QWidget *row : {ribbedCondensationAmountRow.data(), ribbedCondensationMotionRow.data()})
        if (row)
            row->setVisible(condensation);
    // 2.
    for (QWidget *row : std::as_const(tidalRows))
        row->setVisible(style == NimboStyle::tidalGlow);
    if (style == NimboStyle::tidalGlow)
        refreshTidalColors();
    // 3.
    for (QWidget *row : std::as_const(mediaRows))
        row->setVisible(style == NimboStyle::media);
    if (style == NimboStyle::media)
        refreshNimboMediaControls();
    // 4.
    const NimboColor shown = style == NimboStyle::ribbed ? nimboAppearance.ribbedColor : nimboAppearance.color;
    // When the change came from the well itself, its colour already equals the draft and it is not
    // written back. The well is only set when the draft moved by another route, such as a palette
    // entry, a reset or a change of style.
    if (nimboColorWell->color() != shown)
        nimboColorWell->setColor(shown);
    ribbedPalette->setVisible(style == NimboStyle::ribbed);
    if (style == NimboStyle::ribbed)
        NimboRibbedPalette::sync(ribbedPalette, shown);
    // 5.
    const NimboAppearance fresh;
    // Reset is offered only while the shown colour differs from the one a newly made appearance
    // has for this style.
    const NimboColor standard = style == NimboStyle::ribbed ? fresh.ribbedColor : fresh.color;
    resetNimboColorButton->setEnabled(shown != standard);
    // 6.
    randomAppearance->syncRandomAppearance(randomAppearance->randomAppearance);
}

// Text comes from the draft and is rounded in the same way as the slider positions, so label and
// slider agree: 0.456 shows as 46 percent. Ribbed width is left out because it is a plain number
// and not a fraction.
void NimboAppearanceOptions::updateNimboPercentages()
{
    const QList<std::pair<QLabel *, double>> labels{{strengthValue, nimboAppearance.strength},
                                                    {opacityValue, nimboAppearance.opacity},
                                                    {ribbedTransparencyValue, nimboAppearance.ribbedTransparency},
                                                    {ribbedTextureValue, nimboAppearance.ribbedTextureStrength},
                                                    {ribbedCondensationAmountValue, nimboAppearance.ribbedCondensationAmount}};
    for (const auto &[label, value] : labels)
        label->setText(localizedPercent(percent(value)));
}

void NimboAppearanceOptions::changeNimboPercentage(const QObject *sender)
{
    // Picks the draft field as a pointer to member, so that the comparison and the store below are
    // written once for all five sliders. A sender that is none of them leaves it null and changes
    // nothing.
    double NimboAppearance::*field = nullptr;
    if (sender == strengthSlider)
        field = &NimboAppearance::strength;
    else if (sender == opacitySlider)
        field = &NimboAppearance::opacity;
    else if (sender == ribbedTransparencySlider)
        field = &NimboAppearance::ribbedTransparency;
    else if (sender == ribbedTextureSlider)
        field = &NimboAppearance::ribbedTextureStrength;
    else if (sender == ribbedCondensationAmount)
        field = &NimboAppearance::ribbedCondensationAmount;
    if (!field)
        return;
    // The casts hold because the sender was just matched against one of the page's own sliders,
    // which are not const.
    auto *slider = static_cast<NimboSlider *>(const_cast<QObject *>(sender));
    const int value = slider->value();
    slider->setValue(value);
    const double fraction = value / 100.0;
    // Exact comparison works here: the same slider position always divides to the same fraction,
    // so a repeated report of 46 stops at this point. A seeded 0.456 does differ from 0.46 and is
    // replaced.
    if (nimboAppearance.*field == fraction)
        return;
    nimboAppearance.*field = fraction;
    updateNimboPercentages();
}

// Width is stored as the whole number the slider gives, with no scaling; its range comes from the
// limits set when the slider was created.
void NimboAppearanceOptions::changeRibbedWidth()
{
    const int width = ribbedWidthSlider->value();
    nimboAppearance.ribbedWidth = width;
    ribbedWidthSlider->setValue(width);
    ribbedWidthValue->setText(QLocale().toString(width));
}

void NimboAppearanceOptions::changeRibbedCondensation()
{
    nimboAppearance.ribbedCondensation = ribbedCondensationToggle->isChecked();
    // The amount and motion rows appear or vanish with this switch, so visibility is worked out
    // again. The motion switch below has no dependent rows and needs no refresh.
    updateVisualControls(selectedStyle());
}

void NimboAppearanceOptions::changeRibbedCondensationMotion()
{
    nimboAppearance.ribbedCondensationMotion = ribbedCondensationMotion->isChecked();
}

// Ribbed and solid keep separate colours, so changing one does not affect the other. A colour that
// arrives under another style is not stored, and the refresh puts the well back to the draft's
// colour.
void NimboAppearanceOptions::changeNimboColor()
{
    const NimboColor chosen = nimboColorWell->color();
    switch (selectedStyle()) {
    case NimboStyle::ribbed: nimboAppearance.ribbedColor = chosen; break;
    case NimboStyle::solid: nimboAppearance.color = chosen; break;
    default: break;
    }
    updateVisualControls(selectedStyle());
}

void NimboAppearanceOptions::resetNimboColor()
{
    // Resets only the colour of the selected style. The refresh afterwards carries the result to
    // the well, the palette and the reset button.
    const NimboAppearance fresh;
    switch (selectedStyle()) {
    case NimboStyle::ribbed: nimboAppearance.ribbedColor = fresh.ribbedColor; break;
    case NimboStyle::solid: nimboAppearance.color = NimboColor::black(); break;
    default: break;
    }
    updateVisualControls(selectedStyle());
}

void NimboAppearanceOptions::changeRibbedPalette()
{
    if (selectedStyle() != NimboStyle::ribbed)
        return;
    // A fixed entry is applied at once. The panel is closed first, since one left open on the well
    // could overwrite the entry with its next colour. An empty result means that no fixed entry is
    // chosen, and the colour well opens for a free choice.
    if (const std::optional<NimboRibbedPalette::Entry> entry = NimboRibbedPalette::selected(ribbedPalette)) {
        dismissColorPanel();
        nimboAppearance.ribbedColor = NimboRibbedPalette::color(*entry);
        updateVisualControls(selectedStyle());
        return;
    }
    nimboColorWell->activate();
}

// The chosen preset is not stored anywhere but recognised from the two colours. If both match
// preset 3, the picker shows index 3; once the user changes one of them and no preset matches, it
// shows the custom entry at 9. The first match wins, so of two presets with equal colours the
// earlier is shown.
void NimboAppearanceOptions::refreshTidalColors()
{
    const TidalColors &pair = nimboAppearance.tidalColors;
    if (tidalFirstColor->color() != pair.first)
        tidalFirstColor->setColor(pair.first);
    if (tidalSecondColor->color() != pair.second)
        tidalSecondColor->setColor(pair.second);
    int index = kCustomTidalPreset;
    for (int i = 0; i < kCustomTidalPreset; ++i)
        if (const TidalColors preset = colors(TidalPreset(i));
            SettingsLookControls::sameColour(preset.first, pair.first)
            && SettingsLookControls::sameColour(preset.second, pair.second)) {
            index = i;
            break;
        }
    tidalPresetPicker->setCurrentIndex(index);
}

void NimboAppearanceOptions::changeTidalPreset()
{
    const int index = tidalPresetPicker->currentIndex();
    if (index >= 0 && index < kCustomTidalPreset) {
        dismissColorPanel();
        nimboAppearance.tidalColors = colors(TidalPreset(index));
        refreshTidalColors();
    } else if (index == kCustomTidalPreset) {
        // Choosing the custom entry changes no colours by itself; it opens the first well, and the
        // draft follows once a colour is chosen there. An index of -1 matches neither branch and
        // does nothing.
        tidalFirstColor->activate();
    }
}

void NimboAppearanceOptions::changeTidalColors(const QObject *sender)
{
    // A colour can arrive from the shared panel after the style has changed; it is then dropped
    // and the tidal colours stay as they were.
    if (selectedStyle() != NimboStyle::tidalGlow)
        return;
    if (sender == tidalFirstColor)
        nimboAppearance.tidalColors.first = tidalFirstColor->color();
    else if (sender == tidalSecondColor)
        nimboAppearance.tidalColors.second = tidalSecondColor->color();
    else
        return;
    refreshTidalColors();
}

void NimboAppearanceOptions::pickTidalColors()
{
    // A picker that exists means a pick is running, which is also what `isPickingScreenColors`
    // reports, so a second pick cannot start over the first.
    if (m_screenPalettePicker)
        return;
    dismissColorPanel();
    m_screenPalettePicker = std::make_unique<ScreenPalettePicker>(m_displays, m_screenshots, m_settings.window());
    screenPaletteButton->setEnabled(false);
    // The result arrives later, when the page may already be deleted. The guarded pointer turns
    // null in that case, where a captured `this` would dangle.
    const QPointer<NimboAppearanceOptions> self(this);
    m_screenPalettePicker->pick([self](const ScreenPalettePicker::Result &result) {
        if (!self)
            return;
        // The picker may still be unwinding: release it once this turn ends.
        if (ScreenPalettePicker *done = self->m_screenPalettePicker.release())
            done->deleteLater();
        // Comes before every early return below, so that a cancelled, failed or outdated pick also
        // leaves the button usable again.
        self->screenPaletteButton->setEnabled(true);
        // The user may have closed the window or switched style in the meantime. The result is
        // then dropped, including its error message, as there is no page in view that it concerns.
        if (!self->m_settings.window()->isVisible() || self->selectedStyle() != NimboStyle::tidalGlow)
            return;
        if (!result.succeeded) {
            auto *alert = new QMessageBox(QMessageBox::Warning, L("无法从屏幕取色"), L("无法从屏幕取色"));
            alert->addButton(L("好"), QMessageBox::AcceptRole);
            alert->setInformativeText(result.error == ScreenPalettePicker::CaptureError::unavailable
                                          ? L("此桌面不提供屏幕取色，请手动选择柔光颜色。")
                                          : L("请重新选择显示器，或手动选择柔光颜色。"));
            SettingsSheet::begin(self->m_settings.window(), alert, [](int) {});
            return;
        }
        // A result can succeed and still hold no colours; the draft then stays unchanged.
        if (result.colors) {
            self->nimboAppearance.tidalColors = {result.colors->first, result.colors->second};
            self->refreshTidalColors();
        }
    });
}

void NimboAppearanceOptions::finishScreenColorPick()
{
    // Does not clear the picker itself: that is left to the callback given to `pick`, which also
    // enables the button again.
    if (m_screenPalettePicker)
        m_screenPalettePicker->finish(ScreenPalettePicker::Result::cancelled());
}

void NimboAppearanceOptions::dismissColorPanel()
{
    QList<NimboColorWell *> wells{nimboColorWell, tidalFirstColor, tidalSecondColor};
    // The text and clock pages may not exist yet, for instance while the window is being built, so
    // their wells join only when present.
    if (NimboTextOptions *text = m_settings.textOptions)
        wells << text->textColor << text->textShadowColor;
    if (NimboClockOptions *clock = m_settings.clockOptions)
        wells << clock->clockColor << clock->clockShadowColor << clock->clockCardColor << clock->clockCardEndColor;
    // All wells share one panel, so the first active well is enough to close it. If none is
    // active, the panel is in use elsewhere and stays open.
    for (NimboColorWell *well : std::as_const(wells))
        if (well->isActive()) {
            NimboColorWell::orderOutSharedPanel();
            return;
        }
}

// ---- Preview ----------------------------------------------------------------------------------------

std::optional<QString> NimboAppearanceOptions::previewUnavailableReason() const
{
    // 1.
    if (m_settings.restPauseReason)
        return m_settings.restPauseReason;
    // Read anew on each call, so the answer reflects the displays connected at this moment.
    const QList<NimboDisplay> connected = NimboDisplay::connected(m_displays);
    // 2.
    if (m_settings.workDisplayModeEnabled) {
        // A single connected display needs no choice, whatever id is stored. With two connected,
        // the stored id has to lead to a target; if it matches neither, the user is asked to
        // choose again, and if none is stored, to choose one.
        if (connected.size() == 1 || !NimboWorkDisplay::targets(connected, m_settings.workDisplayID).isEmpty())
            return std::nullopt;
        if (connected.isEmpty())
            return L("没有检测到在线显示器");
        return m_settings.workDisplayID ? L("请重新选择工作显示器") : L("选择工作显示器");
    }
    // 3. Absent (or not a list of names) means every display.
    std::optional<QSet<QString>> selection;
    const QVariant stored = m_defaults.value(QStringLiteral("selectedDisplayIdentifiers"));
    // Three cases are kept apart: no selection stands for every display, an empty stored list
    // gives an empty selection, and a list of names gives exactly those. The value has to be a
    // QVariantList to count; one entry that is not a string, as in "A", 5, discards the whole
    // list, and every display is meant again.
    if (stored.typeId() == QMetaType::QVariantList) {
        selection.emplace();
        for (const QVariant &value : stored.toList()) {
            if (value.typeId() != QMetaType::QString) {
                selection.reset();
                break;
            }
            selection->insert(value.toString());
        }
    }
    if (NimboDisplay::targets(connected, selection).isEmpty())
        return L("没有选中的在线显示器");
    return std::nullopt;
}

// Nothing here watches the conditions, so code that changes the pause reason, the work display or
// the display selection must request a refresh, or the button keeps its old state. The reason
// doubles as the tooltip. The signal goes out last, after the button and the dependent pages have
// been updated.
void NimboAppearanceOptions::refreshPreviewAvailability()
{
    const std::optional<QString> reason = previewUnavailableReason();
    QPushButton *preview = m_settings.previewButton;
    preview->setEnabled(!reason);
    preview->setToolTip(reason.value_or(L("预览遮罩")));
    refreshOverlayPositionAvailability();
    if (NimboTextOptions *text = m_settings.textOptions)
        text->refreshTextPreviewAvailability();
    if (NimboClockOptions *clock = m_settings.clockOptions)
        clock->refreshClockPreviewAvailability();
    emit m_settings.previewAvailabilityChanged();
}

void NimboAppearanceOptions::refreshOverlayPositionAvailability()
{
    m_settings.playerCardOptions().refreshOverlayPositionAvailability();
}

bool NimboAppearanceOptions::isShowingAppearancePage() const
{
    QWidget *visible = m_settings.visiblePage();
    // The page counts as showing when it is the visible page itself or lies inside it; with no
    // visible page the answer is no.
    return visible && (visible == m_settings.appearancePage || visible->isAncestorOf(m_settings.appearancePage));
}

// Checks the button's state because this can also be called without a click. Everything still open
// is ended before the window hides, and the preview starts only after that. A pick that reports
// back later finds the window hidden and is ignored.
void NimboAppearanceOptions::preview()
{
    if (!m_settings.previewButton->isEnabled())
        return;
    dismissColorPanel();
    finishScreenColorPick();
    m_settings.stopRecording();
    m_settings.window()->hide();
    if (m_settings.onPreview)
        m_settings.onPreview();
}

// Stops only the work still in progress; the draft keeps its values.
void NimboAppearanceOptions::windowWillClose()
{
    finishScreenColorPick();
    cancelMediaImport();
}
