// Scenario: the player card during a rest switches between its compact and
// album presentations; the album card is square and no wider than the
// compact one, progress and artwork move nothing, the album card offers its
// timeline, and the next rest starts compact again.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/media/NimboPlayerPanel.h"
#include "main/rest-schedules/NimboRestScheduleTarget.h"
#include "main/shell/Localization.h"
#include "main/styles/views/NimboOverlayCardPanel.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QSlider>

#include <cmath>

namespace {

using CardFrames = QMap<QString, QRectF>;

// A visible slider labelled as the track's progress, in the shown part of the tree.
bool showsTimeline(const QWidget *view)
{
    // Stopping here leaves out the whole subtree, so a slider below a hidden parent is not
    // counted.
    if (view->isHidden())
        return false;
    // A widget faded to zero opacity is not hidden for Qt, so it needs a test of its own.
    if (const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect()); effect && effect->opacity() <= 0)
        return false;
    if (qobject_cast<const QSlider *>(view) && view->accessibleName() == L("播放进度"))
        return true;
    // Goes down one level at a time, so each parent passes the two tests above first. A recursive
    // search would also find sliders under hidden or faded parents.
    for (const QWidget *child : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (showsTimeline(child))
            return true;
    return false;
}

} // namespace

bool Nimbrella::testPlayerPresentation()
{
    const QString targetKey = QStringLiteral("nimboPlayerDisplayTarget");
    // 1.
    clearNimbos(std::nullopt);
    // Keeps "not stored" apart from a stored value, so the end can remove the key instead of
    // writing a fallback into the settings.
    const std::optional<QVariant> savedTarget = defaults.containsPersistent(targetKey) ? std::optional(defaults.value(targetKey)) : std::nullopt;
    const bool wasRunning = automationRunning;
    defaults.setValue(targetKey, QStringLiteral("restScope"));
    automationRunning = true;

    NimboPlayerState state1;
    state1.source = NimboPlayerSource::music;
    state1.title = QStringLiteral("Sample track");
    state1.artist = QStringLiteral("Sample artist");
    state1.isPlaying = true;
    state1.volume = 0.5;
    NimboPlayerState state2 = state1;
    const double uptime = m_platform.clock().uptime();
    // Without a finite uptime no progress is set, and state2 stays equal to state1.
    if (std::isfinite(uptime))
        state2.progress = NimboPlayerProgress{35, 220, uptime, QStringLiteral("sample")};
    // Each state adds one thing to the one before, first progress and then artwork, so a moved
    // card points to that addition.
    NimboPlayerState state3 = state2;
    QImage artwork(24, 24, QImage::Format_ARGB32_Premultiplied);
    artwork.fill(QColor(48, 176, 199)); // teal
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    artwork.save(&buffer, "PNG");
    state3.artwork = png;

    NimboRestScheduleTarget target;
    target.includesAllDisplays = true;
    // The overrides need a value before the player switch inside them can be set.
    target.overlayOverrides = NimboRestScheduleOverlays{};
    target.overlayOverrides->player = true;

    // Goes through the automation command and does not set playerPresentation directly, so its
    // refusals are tested too.
    auto style = [this](const QString &name) {
        return automationFrontEnd().performAutomation(QStringLiteral("set_player_style"), {{QStringLiteral("style"), name}});
    };
    auto frames = [this] {
        CardFrames taken;
        // Only panels that were shown and have a window are counted. The map sorts its keys, so
        // two measurements can be compared directly.
        for (auto it = nimboPlayerPanels.cbegin(); it != nimboPlayerPanels.cend(); ++it)
            if (it.value() && it.value()->didShow() && it.value()->panel())
                taken.insert(it.key(), QRectF(it.value()->panel()->geometry()));
        return taken;
    };

    auto run = [&]() -> bool {
        // 2.
        const NimboAutomationResult early = style(QStringLiteral("album"));
        // No rest is running yet, so the command must fail, and with this very code, not just any
        // error.
        if (early.isSuccess() || early.code() != QLatin1String("player_unavailable"))
            return false;
        // 3.
        startScheduledRest(target);
        showNimboPlayer(state1);
        // The compact reference for all later comparisons: one card for each cover, and at least
        // one, so that the loops below have something to check.
        const CardFrames C = frames();
        if (playerPresentation != NimboPlayerPresentation::compact || C.isEmpty() || C.size() != covers.size())
            return false;
        // 4.
        if (!style(QStringLiteral("album")).isSuccess())
            return false;
        showNimboPlayer(state1);
        const CardFrames A = frames();
        showNimboPlayer(state2);
        const CardFrames A2 = frames();
        // The same keys must have cards as before, and adding progress must not shift or resize
        // any of them.
        if (A.keys() != C.keys() || A2 != A)
            return false;
        for (auto it = A.cbegin(); it != A.cend(); ++it)
            if (it.value().width() > C.value(it.key()).width() || it.value().height() != it.value().width())
                return false;
        // 5.
        showNimboPlayer(state3);
        if (frames() != A)
            return false;
        QList<NimboOverlayCardPanel *> keyboardPanels;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *panel = qobject_cast<NimboOverlayCardPanel *>(window); panel && panel->isVisible()
                && panel->isImmersivePlayerKeyboardWindow())
                keyboardPanels << panel;
        // The count is compared first because all_of is true for an empty list. A is not empty
        // here, having the same keys as C.
        if (keyboardPanels.size() != A.size()
            || !std::all_of(keyboardPanels.cbegin(), keyboardPanels.cend(), [](const QWidget *panel) { return showsTimeline(panel); }))
            return false;
        // 6.
        if (!style(QStringLiteral("compact")).isSuccess())
            return false;
        showNimboPlayer(state3);
        // Back in compact form the cards must match C exactly in place and size, although progress
        // and artwork were added since.
        if (playerPresentation != NimboPlayerPresentation::compact || frames() != C)
            return false;
        // 7.
        if (!style(QStringLiteral("album")).isSuccess())
            return false;
        // The rest ends while album is still chosen; otherwise a compact start of the next rest
        // would prove nothing.
        clearNimbos(std::nullopt);
        startScheduledRest(target);
        showNimboPlayer(state2);
        const CardFrames C3 = frames();
        if (playerPresentation != NimboPlayerPresentation::compact || C3.keys() != C.keys())
            return false;
        // For the new rest only the sizes are compared, so a card may stand in another place.
        for (auto it = C3.cbegin(); it != C3.cend(); ++it)
            if (it.value().size() != C.value(it.key()).size())
                return false;
        return true;
    };
    const bool passed = run();
    clearNimbos(std::nullopt);
    // Takes the sample track away again, after the covers are cleared and whatever the steps
    // returned.
    showNimboPlayer(std::nullopt);
    automationRunning = wasRunning;
    if (savedTarget)
        defaults.setValue(targetKey, *savedTarget);
    else
        defaults.remove(targetKey);
    return passed;
}
