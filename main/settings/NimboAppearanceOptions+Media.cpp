// The appearance page's media backdrop: a picture, video or link for the
// draft, imported as any media is and deleted again when this page replaces it.
#include "main/settings/NimboAppearanceOptions.h"

#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboMediaImport.h"
#include "main/media/NimboVideoLinkDialog.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/shell/ReadableFileTypes.h"
#include "main/shell/LocalizedPercent.h"

#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cmath>

// False when no asset is set, so callers may read mediaAsset without a further check once this has
// returned true.
bool NimboAppearanceOptions::isVideo() const
{
    return nimboAppearance.mediaAsset && nimboAppearance.mediaAsset->kind == NimboMediaAsset::Kind::video;
}

// A remote video counts only if NimboYouTubeVideo recognises its address; other remote videos keep
// their sizing and audio controls.
bool NimboAppearanceOptions::isOnlineVideoLink() const
{
    const std::optional<NimboMediaAsset> &asset = nimboAppearance.mediaAsset;
    return isVideo() && asset->remoteAddress && NimboYouTubeVideo::link(asset->remoteAddress->toString()).has_value();
}

// Copies the draft's media state into the controls and decides which rows show. It has to run
// whenever the asset, an import or the file dialog changes, because nothing here observes them.
void NimboAppearanceOptions::refreshNimboMediaControls()
{
    const std::optional<NimboMediaAsset> &asset = nimboAppearance.mediaAsset;
    const bool importing = isImportingMedia();
    // 1.
    static_cast<SettingsElidedLabel *>(mediaFileLabel)
        ->setFullText(importing ? L("正在导入媒体…") : asset ? asset->displayName : L("尚未选择媒体"));
    // No tooltip during an import, when the label shows the progress text instead of the asset's
    // name.
    mediaFileLabel->setToolTip(asset && !importing ? asset->displayName : QString());
    // 2.
    const bool free = !importing && !mediaPicker;
    mediaFileButton->setEnabled(free);
    mediaLinkButton->setEnabled(free);
    mediaRemoveButton->setVisible(asset.has_value());
    mediaRemoveButton->setEnabled(free);
    // 3.
    mediaSizingPicker->setCurrentIndex(std::max(0, int(nimboAppearance.mediaSizing)));
    mediaSizingPicker->setEnabled(!isOnlineVideoLink());
    // 4 - 7.
    const bool media = selectedStyle() == NimboStyle::media;
    // When this is true an asset exists, which is what lets the next line call supportsLooping on
    // it.
    const bool video = media && isVideo();
    mediaLoopRow->setVisible(video && asset->supportsLooping());
    mediaLoopToggle->setChecked(nimboAppearance.mediaLoops());
    mediaAutoPlayRow->setVisible(video);
    mediaAutoPlayToggle->setChecked(nimboAppearance.mediaAutoPlay);
    const bool audio = video && !isOnlineVideoLink();
    mediaAudioRow->setVisible(audio);
    mediaAudioToggle->setChecked(nimboAppearance.mediaAudioEnabled);
    // The volume row hangs on the audio switch as well, so it disappears when audio is turned off.
    mediaVolumeRow->setVisible(audio && nimboAppearance.mediaAudioEnabled);
    // Rounded, not truncated: 0.29 * 100 comes out just under 29 in floating point, and a plain
    // cast would move the slider to 28.
    mediaVolumeSlider->setValue(int(std::lround(nimboAppearance.mediaVolume * 100)));
    mediaVolumeValue->setText(localizedPercent(mediaVolumeSlider->value()));
}

void NimboAppearanceOptions::changeNimboMediaSizing()
{
    const int index = mediaSizingPicker->currentIndex();
    // The index is cast to NimboMediaSizing, so anything outside 0 to 2 is refused, including the
    // -1 of an empty selection.
    if (selectedStyle() != NimboStyle::media || index < 0 || index > 2)
        return;
    nimboAppearance.mediaSizing = NimboMediaSizing(index);
}

void NimboAppearanceOptions::changeNimboMediaLoop()
{
    if (selectedStyle() != NimboStyle::media || !isVideo() || !nimboAppearance.mediaAsset->supportsLooping())
        return;
    // Stored as an override, apart from the value that mediaLoops() reports and the toggle
    // displays.
    nimboAppearance.mediaLoopOverride = mediaLoopToggle->isChecked();
}

void NimboAppearanceOptions::changeNimboMediaAutoPlay()
{
    if (selectedStyle() != NimboStyle::media || !isVideo())
        return;
    nimboAppearance.mediaAutoPlay = mediaAutoPlayToggle->isChecked();
}

void NimboAppearanceOptions::changeNimboMediaAudio()
{
    nimboAppearance.mediaAudioEnabled = mediaAudioToggle->isChecked();
    // Needed here, unlike for looping and autoplay, because the volume row's visibility depends on
    // this switch.
    refreshNimboMediaControls();
}

void NimboAppearanceOptions::changeNimboMediaVolume()
{
    // The slider counts whole percent while the draft holds a fraction, so 35 is stored as 0.35;
    // the refresh then rewrites the percentage text.
    nimboAppearance.mediaVolume = mediaVolumeSlider->value() / 100.0;
    refreshNimboMediaControls();
}

// Opens the file dialog as a sheet, one sheet at a time, and passes the chosen file to
// importNimboMedia.
void NimboAppearanceOptions::chooseNimboMedia()
{
    QMainWindow *window = m_settings.window();
    if (selectedStyle() != NimboStyle::media || mediaPicker || isImportingMedia() || SettingsSheet::attachedSheet(window))
        return;
    auto *panel = new QFileDialog(nullptr, L("选择媒体文件"), ReadableFileTypes::picturesFolder());
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setNameFilters(NimboMediaAsset::openPanelFilters());
    // Set before the refresh, which reads it to disable the file, link and remove buttons while
    // the dialog is open.
    mediaPicker = panel;
    refreshNimboMediaControls();
    // The sheet's callback may run after the page or the dialog has been destroyed; the guarded
    // pointers become null in that case.
    const QPointer<QFileDialog> guard(panel);
    const QPointer<NimboAppearanceOptions> self(this);
    SettingsSheet::begin(window, panel, [self, guard](int response) {
        if (!self)
            return;
        // Cleared for any response, cancelling included, or the media buttons would stay disabled.
        self->mediaPicker = nullptr;
        self->refreshNimboMediaControls();
        if (guard && response == QDialog::Accepted && !guard->selectedFiles().isEmpty())
            self->importNimboMedia(false,
                                   NimboMediaImport::importFile(QUrl::fromLocalFile(guard->selectedFiles().first())));
    });
}

void NimboAppearanceOptions::chooseNimboMediaLink()
{
    QMainWindow *window = m_settings.window();
    // The link sheet is not recorded in mediaPicker; the attachedSheet check is what keeps a
    // second one from opening.
    if (selectedStyle() != NimboStyle::media || isImportingMedia() || SettingsSheet::attachedSheet(window))
        return;
    auto *alert = NimboVideoLinkDialog::create(L("播放 YouTube 时会铺满休息画面。暂停或按 Esc 可退出全屏，保留休息画面。"));
    if (QLineEdit *field = NimboVideoLinkDialog::field(alert))
        field->setFont(settingsFont(13));
    const QPointer<QInputDialog> guard(alert);
    const QPointer<NimboAppearanceOptions> self(this);
    SettingsSheet::begin(window, alert, [self, guard](int response) {
        if (!self || !guard || response != QDialog::Accepted)
            return;
        self->importNimboMedia(true, NimboMediaImport::importRemote(NimboMediaAsset::videoLink(guard->textValue()),
                                                                    self->m_clock));
    });
}

// Takes over an import that the caller has already created. It has to be dealt with on every path:
// either cancelled and deleted, or adopted as a child of this page.
void NimboAppearanceOptions::importNimboMedia(bool isRemote, NimboMediaImport *load)
{
    // 1.
    if (!m_settings.window()->isVisible() || selectedStyle() != NimboStyle::media || isImportingMedia()) {
        load->cancel();
        load->deleteLater();
        return;
    }
    // 2.
    const std::optional<NimboMediaAsset> starting = nimboAppearance.mediaAsset;
    load->setParent(this);
    m_mediaImport = load;
    refreshNimboMediaControls();
    // 3 - 5.
    NimboMediaImport::Completion completion;
    // The result counts only while this load is still the current one. After cancelMediaImport
    // m_mediaImport is null, so a late finish does not apply.
    completion.applies = [this, load] {
        return m_mediaImport == load && m_settings.window()->isVisible() && selectedStyle() == NimboStyle::media;
    };
    completion.adopt = [this, starting](const NimboMediaAsset &asset) {
        if (nimboAppearance.mediaAsset != starting)
            return false;
        // The copy imported earlier by this page is deleted before the new one takes its place. An
        // asset that came with the draft is not in m_ownedPreviewMedia, so its file stays.
        if (m_ownedPreviewMedia)
            m_ownedPreviewMedia->removeLocalCopy();
        m_ownedPreviewMedia = asset;
        nimboAppearance.mediaAsset = asset;
        return true;
    };
    completion.reportFailure = [this, isRemote](const NimboMediaImport::Failure &failure) {
        auto *alert = new QMessageBox(QMessageBox::Warning, L("无法导入媒体"), L("无法导入媒体"));
        alert->addButton(L("好"), QMessageBox::AcceptRole);
        alert->setInformativeText(isRemote ? failure.description()
                                           : L("请确认文件已下载到这台 Mac，或选择另一张图片或视频。"));
        SettingsSheet::begin(m_settings.window(), alert, [](int) {});
    };
    completion.settle = [this, load] {
        // A cancelled load may settle after a newer one has started; the comparison keeps it from
        // clearing the newer one's pointer.
        if (m_mediaImport == load)
            m_mediaImport = nullptr;
        refreshNimboMediaControls();
    };
    load->handEndTo(this, std::move(completion));
}

void NimboAppearanceOptions::cancelMediaImport()
{
    if (NimboMediaImport *load = m_mediaImport) {
        // Cleared before cancelling, so that the applies check already fails if the cancellation
        // ends the load at once.
        m_mediaImport = nullptr;
        // Its finish deletes what it copied.
        load->cancel();
        // A load that had finished before the cancel may already hold an asset, whose local copy
        // is removed here.
        if (load->isFinished() && load->asset())
            load->asset()->removeLocalCopy();
        refreshNimboMediaControls();
    }
}

void NimboAppearanceOptions::removeNimboMedia()
{
    if (selectedStyle() != NimboStyle::media || isImportingMedia() || mediaPicker || !nimboAppearance.mediaAsset)
        return;
    // Deletes a file only if this page imported it, then the draft lets go of the asset whatever
    // its origin.
    removeOwnedPreviewMedia();
    nimboAppearance.mediaAsset.reset();
    refreshNimboMediaControls();
}

void NimboAppearanceOptions::removeOwnedPreviewMedia()
{
    if (m_ownedPreviewMedia)
        m_ownedPreviewMedia->removeLocalCopy();
    // Forgetting the asset makes a repeated call do nothing and keeps the next adoption from
    // deleting the same copy twice.
    m_ownedPreviewMedia.reset();
}
