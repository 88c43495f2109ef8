/*
 * Decides which cover shows an online video, which one may be heard, and when online playback has
 * to stop. The sound goes to one display at most, and handing it over silences the old owner
 * before the new one starts. Online videos are blocked through a flag on each cover, which
 * fullScreenVideoForEscape also reads before it offers a video.
 */
#include "main/Nimbrella.h"

#include "main/covers/CoverWindow.h"
#include "main/covers/NimboCoverPresentation.h"
#include "main/media/NimboMediaView.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/notices/NimboReminderPresenter.h"

#include <QApplication>
#include <QCursor>

// Previews, the position editor and the black screen get no online video. The stored address goes
// through the strict link parser again, so one that does not name a video yields nothing.
std::optional<NimboYouTubeVideo> Nimbrella::youTubeVideo(NimboStyle kind, const NimboAppearance &appearance) const
{
    if (kind != NimboStyle::media || operationMode == OperationMode::blackScreen || positionEditor
        || coverLook.previewsAgenda || coverLook.previewsReminder || coverLook.previewsTextPlaceholder)
        return std::nullopt;
    const auto &asset = appearance.mediaAsset;
    if (!asset || asset->kind != NimboMediaAsset::Kind::video || !asset->remoteAddress)
        return std::nullopt;
    return NimboYouTubeVideo::link(asset->remoteAddress->toString(QUrl::FullyEncoded));
}

// Displays whose media style has sound enabled are preferred; if there are none, all displays are
// candidates. Among the candidates the main display wins, otherwise the first in the list. With
// sound enabled on displays 2 and 3 and display 1 as main, display 2 is chosen.
std::optional<quint32> Nimbrella::mediaAudioDisplay(const QList<NimboDisplay> &displays) const
{
    // 1.
    if (operationMode == OperationMode::blackScreen || coverLook.scheduledRestPreview
        || coverLook.displayStylePreview)
        return std::nullopt;
    // 2.
    QList<NimboDisplay> candidates;
    const NimboCoverPresentation presentation = coverPresentation();
    for (const NimboDisplay &d : displays) {
        const auto [kind, appearance] = presentation.surfacePresentation(d.identifier);
        if (kind == NimboStyle::media && appearance.mediaAudioEnabled)
            candidates.append(d);
    }
    if (candidates.isEmpty())
        candidates = displays;
    if (candidates.isEmpty())
        return std::nullopt;
    // 3.
    for (const NimboDisplay &d : std::as_const(candidates))
        if (d.info.main)
            return d.displayID;
    return candidates.first().displayID;
}

// Works in three steps: silence, rebuild, sound. Without an owner each cover loses the sound and
// the rebuild still runs.
void Nimbrella::assignMediaAudio(const QList<NimboDisplay> &displays, const std::function<void()> &rebuild)
{
    const std::optional<quint32> owner = mediaAudioDisplay(displays);
    // A cover that loses the sound is silenced before any surface is rebuilt.
    for (auto it = covers.cbegin(); it != covers.cend(); ++it) {
        if (owner && it.key() == *owner)
            continue;
        CoverWindow *cover = it.value();
        const bool had = cover->playsMediaAudio;
        cover->playsMediaAudio = false;
        // Only a cover that had the sound is told, so the others are not disturbed.
        if (had)
            if (NimboMediaView *media = cover->mediaSurface())
                media->updatePlayback(false);
    }
    if (rebuild)
        rebuild();
    // The owner is heard once every surface is in place.
    if (!owner)
        return;
    // Looked up after the rebuild, which may have changed the covers; value() gives null if the
    // owner has none.
    if (CoverWindow *cover = covers.value(*owner)) {
        const bool had = cover->playsMediaAudio;
        cover->playsMediaAudio = true;
        if (!had)
            if (NimboMediaView *media = cover->mediaSurface())
                media->updatePlayback(true);
    }
}

// Starts from blocked and lifts it only when the session is watchable, no timed rest is complete,
// no system notice is expected and no reminder countdown is running. Without a presenter there is
// no countdown to wait for.
void Nimbrella::syncYouTubePlayback(bool anticipatingSystemNotice)
{
    // 1.
    bool blocked = true;
    const bool watchable = !screenIsLocked && systemAwake && playerSessionActive && playerDisplaysAwake
                           && !restoreAuthenticationPending() && !restoreButtonAuthenticationActive
                           && !restoreButtonTransition;
    // 2.
    if (watchable && (!timedRest || !timedRest->isComplete) && !anticipatingSystemNotice)
        blocked = m_desktopReminderPresenter && !m_desktopReminderPresenter->countdowns().isEmpty();
    // 3.
    for (CoverWindow *cover : std::as_const(covers)) {
        // Covers whose flag already matches are skipped, so repeated calls do not touch their
        // playback.
        if (!cover->onlineVideoSurface() || cover->blocksYouTubePlayback == blocked)
            continue;
        cover->blocksYouTubePlayback = blocked;
        cover->updateOnlineVideoPlayback();
    }
}

// Finds the playing video that a key press in this window is meant for, or null. A lock, a pending
// authentication, the restore transition or a modal dialog takes precedence.
NimboYouTubeCoverView *Nimbrella::fullScreenVideoForEscape(const QWidget *window) const
{
    if (!window || screenIsLocked || restoreAuthenticationPending() || restoreButtonAuthenticationActive
        || restoreButtonTransition || QApplication::activeModalWidget())
        return nullptr;
    const CoverWindow *cover = nullptr;
    // The window is compared by address with the known covers, which avoids casting it.
    for (const CoverWindow *candidate : covers)
        if (candidate == window)
            cover = candidate;
    // The keyboard panel holds the keys for the covers: the one under the pointer is meant.
    if (!cover && keyboardPanel && window == keyboardPanel && keyboardPanel->isActiveWindow()) {
        const QPoint pointer = pointerLocation ? pointerLocation() : QCursor::pos();
        for (const CoverWindow *candidate : covers)
            if (candidate->geometry().contains(pointer))
                cover = candidate;
    }
    if (!cover || !cover->isVisible() || cover->blocksYouTubePlayback)
        return nullptr;
    NimboYouTubeCoverView *video = cover->onlineVideoSurface();
    return video && video->isPlaying() ? video : nullptr;
}
