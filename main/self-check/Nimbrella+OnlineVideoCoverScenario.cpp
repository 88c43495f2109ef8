// Scenario: online-video links are parsed strictly (share parameters and
// blanks tolerated, look-alike hosts refused), and a cover that shows such a
// video neither loops nor plays on its own unless chosen, leaves a band for
// the restore button while paused, fills the screen while playing, lets
// Escape pause only a playing video, waits behind system notices, follows
// the automation's loop and autoplay choices and goes with the restore button.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/covers/CoverWindow.h"
#include "main/media/NimboMediaAsset.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/media/NimboYouTubeVideo.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestorePanel.h"
#include "main/self-check/NimboPreviewStop.h"
#include "platform/UserDefaults.h"

#include <QUrlQuery>

namespace {

// An 11-character fixture video on the service's hosts, and hosts that only begin like them.
const QString kVideoID = QStringLiteral("M7lc1UVf-VE");
const QString kShortLink = QStringLiteral("https://youtu.be/M7lc1UVf-VE?si=shareFixture");
const QString kPaddedLink = QStringLiteral(" https://youtu.be/M7lc1UVf-VE ");
const QString kLiveLink = QStringLiteral("https://www.youtube.com/live/M7lc1UVf-VE");
const QString kLookAlikeLink = QStringLiteral("https://youtu.be.example.com/M7lc1UVf-VE");
const QString kVerificationPage = QStringLiteral("https://www.google.com/sorry/index");
const QString kLookAlikeVerificationPage = QStringLiteral("https://www.google.com.example.com/sorry/index");
const QString kTestBundle = QStringLiteral("local.prototype.nimbrella.self-check");

constexpr int kPausedBand = 58;
constexpr int kMinimumVideoSide = 200;
constexpr int kRestorePanelHeight = 42;

bool queryHas(const std::optional<NimboYouTubeVideo::EmbedRequest> &request, const QStringList &parts)
{
    if (!request || !request->url.isValid() || !request->url.hasQuery())
        return false;
    const QString query = request->url.query(QUrl::FullyDecoded);
    return std::all_of(parts.cbegin(), parts.cend(), [&query](const QString &part) { return query.contains(part); });
}

} // namespace

bool Nimbrella::testYouTubeCover(const std::optional<NimboDisplay> &display)
{
    if (!display)
        return false;
    // 1-6. The link rules.
    const std::optional<NimboMediaAsset> asset = NimboMediaAsset::youTubeAsset(kShortLink);
    if (!asset)
        return false;
    const std::optional<NimboYouTubeVideo> sample = NimboYouTubeVideo::link(QString::fromLatin1(NimboMediaAsset::kSampleVideoLink));
    const std::optional<NimboYouTubeVideo> blank = NimboYouTubeVideo::link(NimboMediaAsset::videoLink(QStringLiteral("  ")));
    if (!sample || !blank || blank->id != sample->id)
        return false;
    if (NimboMediaAsset::videoLink(kPaddedLink) != kPaddedLink.trimmed())
        return false;
    const std::optional<NimboMediaAsset> reread = NimboMediaAsset::load(asset->encoded());
    if (!reread || reread->kind != NimboMediaAsset::Kind::video || !reread->remoteAddress)
        return false;
    const std::optional<NimboYouTubeVideo> video = NimboYouTubeVideo::link(reread->remoteAddress->toString());
    if (!video || video->id != kVideoID)
        return false;
    if (!NimboYouTubeVideo::isNetworkVerificationURL(QUrl(kVerificationPage))
        || NimboYouTubeVideo::isNetworkVerificationURL(QUrl(kLookAlikeVerificationPage)))
        return false;
    if (NimboMediaAsset::youTubeAsset(kLookAlikeLink))
        return false;

    if (NimboPreviewStop::requested(*this))
        return false;
    // 7. From here on everything is put back.
    clearNimbos(std::nullopt);
    const NimboStyle savedStyle = nimboStyle;
    const NimboAppearance savedAppearance = nimboAppearance;
    const QString loopsKey = QStringLiteral("nimboMediaLoops");
    const std::optional<QVariant> savedLoops = defaults.containsPersistent(loopsKey) ? std::optional(defaults.value(loopsKey)) : std::nullopt;
    const bool wasRunning = automationRunning;

    auto run = [&]() -> bool {
        nimboStyle = NimboStyle::media;
        nimboAppearance.mediaAsset = asset;
        nimboAppearance.mediaLoopOverride.reset();
        if (nimboAppearance.mediaLoops() || nimboAppearance.mediaAutoPlay)
            return false;
        // 8.
        const std::optional<NimboMediaAsset> live = NimboMediaAsset::youTubeAsset(kLiveLink);
        if (!live || !live->identifiedLive.value_or(false))
            return false;
        // 9.
        if (!queryHas(video->embedRequest(kTestBundle, true, false),
                      {QStringLiteral("loop=1"), QStringLiteral("playlist=") + kVideoID, QStringLiteral("autoplay=0")}))
            return false;
        // 10.
        toggleNimbos({*display});
        CoverWindow *cover = covers.value(display->displayID);
        NimboYouTubeCoverView *view = cover ? cover->onlineVideoSurface() : nullptr;
        if (!view || view->video().id != video->id || view->video().isLiveLink != video->isLiveLink || cover->ignoresMouseEvents()
            || !restorePanel() || !restorePanel()->isOnScreen() || restReminderDestinations().ids.contains(display->identifier)
            || playerDestinations().ids.contains(display->identifier))
            return false;
        // 11. The paused layout: the video above a band that holds the restore button.
        const QRect area = display->frame();
        const QRect paused = area.width() >= kMinimumVideoSide && area.height() >= kMinimumVideoSide + kPausedBand
            ? area.adjusted(0, 0, 0, -kPausedBand) : QRect();
        const RestoreButton *button = restoreButton();
        const QRect panel = restorePanel()->screenFrame();
        if (paused.width() < kMinimumVideoSide || paused.height() < kMinimumVideoSide || paused.width() != area.width()
            || paused.top() != area.top() || panel.intersects(paused) || !area.contains(panel) || !button
            || !button->usesHighContrastStyle() || button->symbol() || panel.height() != kRestorePanelHeight)
            return false;
        // 12. Playing, the video takes the whole screen and the button goes.
        view->setVideoPlaying(true);
        syncRestorePanel({*display});
        if (!view->isPlaying() || restorePanel()->isOnScreen())
            return false;
        // 13. Escape concerns a playing video on its cover, never the restore panel.
        NimboYouTubeCoverView *escaped = fullScreenVideoForEscape(cover);
        if (escaped != view || fullScreenVideoForEscape(restorePanel()))
            return false;
        escaped->pauseFullScreenPlayback();
        syncRestorePanel({*display});
        if (view->isPlaying() || covers.value(display->displayID) != cover || !restorePanel()->isOnScreen()
            || fullScreenVideoForEscape(cover))
            return false;
        // 14. Paused by the page itself.
        view->setVideoPlaying(true);
        view->setVideoPlaying(false);
        syncRestorePanel({*display});
        if (!restorePanel()->isOnScreen())
            return false;
        // 15. A system notice on its way pauses the video.
        view->setVideoPlaying(true);
        syncYouTubePlayback(true);
        if (!cover->blocksYouTubePlayback || view->isPlaying() || fullScreenVideoForEscape(cover))
            return false;
        syncYouTubePlayback(false);
        if (cover->blocksYouTubePlayback)
            return false;
        // 16. Loop and autoplay chosen through automation.
        automationRunning = true;
        const NimboAutomationResult chosen = automationFrontEnd().performAutomation(
            QStringLiteral("set_appearance"),
            {{QStringLiteral("style"), QStringLiteral("media")}, {QStringLiteral("media_loop"), true}, {QStringLiteral("media_autoplay"), true}});
        if (!chosen.isSuccess())
            return false;
        cover = covers.value(display->displayID);
        view = cover ? cover->onlineVideoSurface() : nullptr;
        if (!view || !view->loops() || !view->autoPlay())
            return false;
        if (!queryHas(video->embedRequest(kTestBundle, false, true), {QStringLiteral("autoplay=1")}))
            return false;
        // 17. The choices survive the settings form.
        const NimboAppearance stored = NimboAppearance::fromSaved(nimboAppearance.saved());
        if (!stored.mediaLoops() || !stored.mediaAutoPlay)
            return false;
        // 18.
        const QPointer<CoverWindow> shown(cover);
        restoreFromPanel();
        return covers.isEmpty() && (!shown || !shown->isVisible());
    };
    const bool passed = run();
    clearNimbos(std::nullopt);
    nimboStyle = savedStyle;
    setNimboAppearance(savedAppearance);
    if (savedLoops)
        defaults.setValue(loopsKey, *savedLoops);
    else
        defaults.remove(loopsKey);
    automationRunning = wasRunning;
    return passed;
}
