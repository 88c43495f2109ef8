// The style editor's background page, its media, and the colours and options
// of the text and the clock.
#include "main/style-editor/NimboDisplayStyleEditor.h"

#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaImport.h"
#include "main/media/NimboVideoLinkDialog.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/ReadableFileTypes.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/style-editor/NimboRibbedPalette.h"
#include "main/style-editor/NimboStyleClockAdvanced.h"
#include "main/style-editor/StylePositionControls.h"
#include "main/style-editor/StyleRows.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace {

// The background combo box's index is looked up in this list, so the order here must match the
// order of its items.
const QList<NimboStyle> kEditorBackgrounds = {NimboStyle::tidalGlow, NimboStyle::frosted, NimboStyle::ribbed,
                                              NimboStyle::solid, NimboStyle::media};

// False without an asset, for a picture, and for a video with no remote address or one that
// NimboYouTubeVideo does not take as a link.
bool isOnlineVideoLink(const std::optional<NimboMediaAsset> &asset)
{
    return asset && asset->kind == NimboMediaAsset::Kind::video && asset->remoteAddress
        && NimboYouTubeVideo::link(asset->remoteAddress->toString()).has_value();
}

} // namespace

// ---- Background page ------------------------------------------------------------------------------

QList<QWidget *> NimboDisplayStyleEditor::backgroundPage()
{
    // 1.
    const NimboStyle kind = kEditorBackgrounds.value(m_background->currentIndex(), m_draft.background);
    // 2.
    QList<QWidget *> rows{styleRow(L("背景样式"), std::nullopt, nullptr, {m_background})};
    // Only the rows paired with the chosen kind go on the page. With no current index the kind is
    // the draft's own background.
    for (const auto &[rowKind, row] : std::as_const(m_backgroundRows))
        if (rowKind == kind)
            rows.append(row);
    auto *reset = new QPushButton(L("恢复预设"));
    reset->setAutoDefault(false);
    reset->setToolTip(L("将当前背景的参数恢复为预设值"));
    connect(reset, &QPushButton::clicked, this, &NimboDisplayStyleEditor::resetBackgroundPreset);
    rows.append(styleRow(QString(), std::nullopt, nullptr, {reset}));
    // 3.
    return {styleCard(rows)};
}

void NimboDisplayStyleEditor::changeBackground()
{
    // A background picked by hand ends the legacy random choice. The flag is cleared before
    // changeSection(), so that call already works with the new state.
    m_draft.usesLegacyRandomBackground = false;
    m_feedback->hide();
    changeSection();
}

void NimboDisplayStyleEditor::changePreset()
{
    const int index = m_tidalPreset->currentIndex();
    // Indices 0 to 8 are presets with a pair of colours. Index 9, which changeGradient() selects,
    // and -1 for no selection leave both wells as they are.
    if (index < 0 || index > 8)
        return;
    const TidalColors pair = colors(TidalPreset(index));
    m_gradientStart->setColor(pair.first);
    m_gradientEnd->setColor(pair.second);
}

// Index 9 stands for colours that follow no preset. It lies outside the range changePreset()
// accepts, so selecting it cannot overwrite the gradient just edited.
void NimboDisplayStyleEditor::changeGradient() { m_tidalPreset->setCurrentIndex(9); }

void NimboDisplayStyleEditor::changeRibbedColor() { NimboRibbedPalette::sync(m_ribbedPalette, m_ribbed->color()); }

void NimboDisplayStyleEditor::changeRibbedPalette()
{
    const std::optional<NimboRibbedPalette::Entry> entry = NimboRibbedPalette::selected(m_ribbedPalette);
    // The item without an entry asks for a colour of one's own, so the colour panel opens on the
    // well, which keeps its present colour until something is chosen.
    if (!entry) {
        m_ribbed->activate();
        return;
    }
    // The panel is closed before the colour is set, so it no longer serves a well whose colour now
    // comes from the palette.
    dismissColorPicker();
    m_ribbed->setColor(NimboRibbedPalette::color(*entry));
}

// The two dependent rows are hidden, not reset, so the amount and motion are still there when
// condensation is switched on again.
void NimboDisplayStyleEditor::changeRibCondensation()
{
    m_ribCondensationAmountRow->setVisible(m_ribCondensation->isChecked());
    m_ribCondensationMotionRow->setVisible(m_ribCondensation->isChecked());
}

// Resets the kind now selected and leaves the settings of the other kinds alone. For media the
// playback options go back, but the chosen asset stays.
void NimboDisplayStyleEditor::resetBackgroundPreset()
{
    dismissColorPicker();
    switch (kEditorBackgrounds.value(m_background->currentIndex(), m_draft.background)) {
    case NimboStyle::frosted:
        m_blur->setValue(75);
        m_opacity->setValue(75);
        break;
    case NimboStyle::ribbed:
        m_ribbed->setColor({0.08, 0.25, 0.29});
        // setColor() on a well emits nothing, so the palette has to be brought into line by hand.
        NimboRibbedPalette::sync(m_ribbedPalette, m_ribbed->color());
        m_ribWidth->setValue(34);
        m_ribOpacity->setValue(10);
        m_ribContrast->setValue(65);
        m_ribCondensation->setChecked(true);
        m_ribCondensationMotion->setChecked(true);
        m_ribCondensationAmount->setValue(68);
        // Called directly, so the rows are right even if the switch was already on and setting it
        // changed nothing.
        changeRibCondensation();
        break;
    case NimboStyle::solid: m_solid->setColor({0.048, 0.054, 0.066}); break;
    case NimboStyle::media:
        // Loop, autoplay and sound are kept in the draft, and refreshMediaControls() below copies
        // them to their switches. Sizing and volume are set on their controls instead.
        m_draft.appearance.mediaLoopOverride.reset();
        m_draft.appearance.mediaAutoPlay = false;
        m_draft.appearance.mediaAudioEnabled = false;
        m_mediaSizing->setCurrentIndex(int(NimboMediaSizing::fill));
        m_mediaVolume->setValue(65);
        refreshMediaControls();
        break;
    case NimboStyle::tidalGlow:
        m_tidalPreset->setCurrentIndex(int(TidalPreset::moonlight));
        // These two calls send no colorChosen, so they cannot set off changeGradient() and move
        // the preset to index 9.
        m_gradientStart->setColor(NimboColor::bytes(37, 53, 80));
        m_gradientEnd->setColor(NimboColor::bytes(89, 101, 112));
        break;
    }
    scheduleLivePreview();
}

// ---- Media ----------------------------------------------------------------------------------------

void NimboDisplayStyleEditor::refreshMediaControls()
{
    const std::optional<NimboMediaAsset> &asset = m_draft.appearance.mediaAsset;
    // A non-null m_mediaImport marks a running import. While it is set the three media buttons are
    // disabled and the methods behind them return early.
    const bool importing = !m_mediaImport.isNull();
    // 1.
    const QString source = importing ? L("正在导入媒体…") : asset ? asset->displayName : L("尚未选择媒体");
    if (auto *label = dynamic_cast<SettingsElidedLabel *>(m_mediaSource))
        label->setFullText(source);
    else
        m_mediaSource->setText(source);
    m_mediaSource->setToolTip(asset && !importing ? asset->displayName : QString());
    // 2.
    for (QPushButton *button : {m_mediaFile, m_mediaLink, m_mediaRemove})
        button->setEnabled(!importing);
    m_mediaRemove->setVisible(asset.has_value());
    // 3.
    const bool online = isOnlineVideoLink(asset);
    // A local video shows the autoplay and sound rows, and the loop row unless it is identified as
    // live. A YouTube link has no sound or volume row and its sizing is disabled, but the hint
    // appears. A picture shows none of these rows.
    const bool video = asset && asset->kind == NimboMediaAsset::Kind::video;
    m_mediaSizing->setEnabled(!online);
    m_mediaPlaybackHint->setVisible(online);
    // 4.
    m_mediaLoopRow->setVisible(video && !asset->identifiedLive.value_or(false));
    m_mediaLoop->setChecked(m_draft.appearance.mediaLoops());
    // 5.
    m_mediaAutoPlayRow->setVisible(video);
    m_mediaAutoPlay->setChecked(m_draft.appearance.mediaAutoPlay);
    // 6.
    const bool audio = video && !online;
    m_mediaAudioRow->setVisible(audio);
    m_mediaAudio->setChecked(m_draft.appearance.mediaAudioEnabled);
    // 7.
    m_mediaVolumeRow->setVisible(audio && m_draft.appearance.mediaAudioEnabled);
    updateSliderValue(m_mediaVolume);
}

void NimboDisplayStyleEditor::chooseMediaFile()
{
    // One import at a time, and one sheet at a time on the panel.
    if (m_mediaImport || !m_panel || SettingsSheet::attachedSheet(m_panel))
        return;
    auto *panel = new QFileDialog(nullptr, L("选择媒体文件"), ReadableFileTypes::picturesFolder());
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setNameFilters(NimboMediaAsset::openPanelFilters());
    QPointer<QFileDialog> guard(panel);
    // The callback runs when the sheet ends, by which time the editor or the dialog may have been
    // destroyed. The QPointers are null then and nothing is imported.
    QPointer<NimboDisplayStyleEditor> self(this);
    SettingsSheet::begin(m_panel, panel, [self, guard](int response) {
        if (!self || !guard || response != QDialog::Accepted || guard->selectedFiles().isEmpty())
            return;
        self->importMedia(NimboMediaImport::importFile(QUrl::fromLocalFile(guard->selectedFiles().first())));
    });
}

void NimboDisplayStyleEditor::chooseMediaLink()
{
    if (m_mediaImport || !m_panel || SettingsSheet::attachedSheet(m_panel))
        return;
    auto *alert = NimboVideoLinkDialog::create(L("暂停或按 Esc 可退出 YouTube 全屏播放，保留休息画面。"));
    QPointer<QInputDialog> guard(alert);
    QPointer<NimboDisplayStyleEditor> self(this);
    SettingsSheet::begin(m_panel, alert, [self, guard](int response) {
        if (!self || !guard || response != QDialog::Accepted)
            return;
        // The import is made only once the link is accepted, and importMedia() takes it from
        // there.
        self->importMedia(NimboMediaImport::importRemote(NimboMediaAsset::videoLink(guard->textValue()), self->m_clock));
    });
}

// Takes over a freshly made import and keeps it as the current one until its settle callback runs.
// If another is already running, the new one is cancelled and deleted, and the first goes on
// undisturbed.
void NimboDisplayStyleEditor::importMedia(NimboMediaImport *import)
{
    // 1.
    if (m_mediaImport) {
        import->cancel();
        import->deleteLater();
        return;
    }
    // 2.
    import->setParent(this);
    // Set before the refresh, which greys out the buttons because of it, and before the callbacks
    // are handed over, since they compare against it.
    m_mediaImport = import;
    refreshMediaControls();
    // 3 - 5.
    NimboMediaImport::Completion completion;
    // The result is still wanted while this import is the current one and the panel still sits on
    // a window.
    completion.applies = [this, import] {
        return m_mediaImport == import && m_panel && SettingsSheet::parentWindow(m_panel);
    };
    completion.adopt = [this](const NimboMediaAsset &asset) {
        // Importing A and then B, with A still uncommitted, deletes A's local copy as B takes its
        // place. An asset that is in the draft but not in m_uncommittedMedia keeps its file.
        if (m_uncommittedMedia)
            m_uncommittedMedia->removeLocalCopy();
        m_uncommittedMedia = asset;
        m_draft.appearance.mediaAsset = asset;
        m_feedback->hide();
        return true;
    };
    // A failure changes the message and nothing else; the draft keeps the asset it had.
    completion.reportFailure = [this](const NimboMediaImport::Failure &failure) {
        m_feedback->setText(L("无法导入媒体") + QStringLiteral(" · ") + failure.description());
        m_feedback->show();
    };
    // The pointer is cleared before the refresh; otherwise the controls would still read as
    // importing and stay disabled. The comparison keeps a late callback from clearing a different
    // import.
    completion.settle = [this, import] {
        if (m_mediaImport == import)
            m_mediaImport = nullptr;
        refreshMediaControls();
        scheduleLivePreview();
    };
    import->handEndTo(this, std::move(completion));
}

void NimboDisplayStyleEditor::removeMedia()
{
    if (m_mediaImport)
        return;
    // Only an uncommitted asset loses its local copy here. Any other is just dropped from the
    // draft and its file is left in place.
    if (m_uncommittedMedia) {
        m_uncommittedMedia->removeLocalCopy();
        m_uncommittedMedia.reset();
    }
    m_draft.appearance.mediaAsset.reset();
    refreshMediaControls();
    scheduleLivePreview();
}

bool NimboDisplayStyleEditor::usesYouTubeBackground() const
{
    const int index = m_background->currentIndex();
    // With no current index the answer is false; there is no fallback to the draft's background as
    // in backgroundPage().
    return index >= 0 && kEditorBackgrounds.value(index) == NimboStyle::media
        && isOnlineVideoLink(m_draft.appearance.mediaAsset);
}

// Builds a card with an explanation and a link button, to stand where the text and clock options
// would be.
QList<QWidget *> NimboDisplayStyleEditor::unavailableYouTubeOptions()
{
    QLabel *hint = SettingsPageKit::wrappingHint(
        L("使用 YouTube 视频作为背景时，无法显示时钟、日期和自定义文字，因为 YouTube 不允许在播放器上叠加内容。"));
    auto *link = new QPushButton(L("查看 YouTube 嵌入播放器规则") + QStringLiteral(" ↗"));
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setAccessibleName(L("查看 YouTube 嵌入播放器规则"));
    link->setForegroundRole(QPalette::Link);
    link->setFont(settingsFont(11));
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(onlineVideoRulesAddress())); });
    auto *linkRow = new QWidget;
    auto *layout = new QHBoxLayout(linkRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(link);
    layout->addStretch(1);
    return {styleCard({rowWithHint(hint, linkRow)})};
}

// ---- Text and clock -------------------------------------------------------------------------------

void NimboDisplayStyleEditor::changeTextPalette()
{
    const int index = m_textPalette->currentIndex();
    // Indices 0 to 4 are colour presets; any other index leaves the well's colour as it is.
    if (index >= 0 && index <= 4)
        m_textColor->setColor(color(NimboColorPreset(index)));
}

void NimboDisplayStyleEditor::changeClockPalette()
{
    const int index = m_clockPalette->currentIndex();
    if (index >= 0 && index <= 4)
        m_clockColor->setColor(color(NimboColorPreset(index)));
    // Runs for a custom colour too, so the advanced clock controls get whatever ink the well now
    // holds.
    clockAdvanced()->setClockInk(m_clockColor->color());
}

void NimboDisplayStyleEditor::syncTextVisibility()
{
    for (QWidget *row : std::as_const(m_textDetailRows))
        if (row)
            row->setVisible(m_textVisible->isChecked());
    // Comes after the loop, so the custom position control ends up visible only if that position
    // is also selected. With the text hidden, an open colour panel is closed instead.
    if (m_textVisible->isChecked())
        changeArtworkPositions();
    else
        dismissColorPicker();
}

void NimboDisplayStyleEditor::changeArtworkPositions()
{
    m_textCustomPosition->setVisible(m_textVisible->isChecked() && isCustomPosition(m_textPosition));
    m_clockCustomPosition->setVisible(isCustomPosition(m_clockPosition));
    // isHidden() gives the control's own setting. isVisible() would be false while the page around
    // it is not shown yet, and the button would then be hidden wrongly.
    if (QPushButton *button = m_positionButtons.value(NimboPositionTarget::clock))
        button->setVisible(!m_clockCustomPosition->isHidden());
}

void NimboDisplayStyleEditor::dismissColorPicker()
{
    // One panel serves all wells, so at most one is active and the search can stop there. A well
    // may be null.
    for (NimboColorWell *well : {m_solid, m_ribbed, m_gradientStart, m_gradientEnd, m_textColor, m_clockColor})
        if (well && well->isActive()) {
            NimboColorWell::orderOutSharedPanel();
            return;
        }
}

// Loads the options stored for the draft's current clock style into the controls;
// collectClockOptions() goes the other way.
void NimboDisplayStyleEditor::syncClockOptions()
{
    // 1.
    const NimboClockStyleOptions options = m_draft.clock.options();
    // 2.
    m_clockTypeface->setCurrentIndex(int(options.typeface));
    m_clockTypefaceRow->setVisible(m_draft.clock.style == NimboClockStyle::digital);
    // 3.
    m_clockPosition->setCurrentIndex(int(options.position));
    // 4.
    m_clockCustomPosition->setPoint(options.customPosition);
    changeArtworkPositions();
    // 5.
    m_clockColor->setColor(options.palette ? color(*options.palette) : options.customColor);
    // Index 5 means a custom colour. A stored preset 2 selects index 2, and no preset selects 5,
    // which collectClockOptions() reads back as custom.
    m_clockPalette->setCurrentIndex(options.palette ? int(*options.palette) : 5);
    // 6.
    m_clockDate->setChecked(options.showsDate);
    m_clockSeconds->setChecked(options.showsSeconds);
    // 7.
    clockAdvanced()->sync(m_draft.clock.style, options);
}

// Starts from the options already stored for the style, so whatever is not overwritten below
// survives, such as the typeface while the style is not digital.
void NimboDisplayStyleEditor::collectClockOptions()
{
    // 1.
    NimboClockStyleOptions options = m_draft.clock.options();
    // 2.
    if (m_draft.clock.style == NimboClockStyle::digital && m_clockTypeface->currentIndex() >= 0)
        options.typeface = NimboClockTypeface(m_clockTypeface->currentIndex());
    // 3, 4.
    options.position = NimboClockPosition(std::max(m_clockPosition->currentIndex(), 0));
    options.customPosition = m_clockCustomPosition->point();
    // 5.
    const int palette = m_clockPalette->currentIndex();
    if (palette > 4 || palette < 0) {
        // Clearing the preset is what makes syncClockOptions() use customColor. With a preset
        // chosen, customColor is left untouched and the last custom colour is remembered.
        options.palette.reset();
        options.customColor = m_clockColor->color();
    } else {
        options.palette = NimboColorPreset(palette);
    }
    // 6.
    options.showsDate = m_clockDate->isChecked();
    options.showsSeconds = m_clockSeconds->isChecked();
    // 7.
    if (m_clockAdvanced)
        m_clockAdvanced->apply(options);
    // 8.
    m_draft.clock.styleOptions.insert(m_draft.clock.style, options);
    // Kept once for the whole clock, unlike the options above, which are stored under their style.
    m_draft.clock.enabled = m_clockVisible->isChecked();
}

void NimboDisplayStyleEditor::changeClock()
{
    // Must come before the style changes, because the controls are stored under the draft's
    // current style. The other way round, the old style's settings would overwrite those of the
    // new one.
    collectClockOptions();
    m_draft.clock.style = NimboClockStyle(std::max(m_clockType->currentIndex(), 0));
    syncClockOptions();
}
