/*
 * Drives the cover view through a fake browser engine, so no page is fetched. The fixture
 * registers a factory that hands the view a FakePlayerWeb and keeps a raw pointer to it; the tests
 * then act as the page by calling the handlers the view installed, and read the fake's counters to
 * see what the view asked for. They follow loading, playing, navigation, failure and retry,
 * including the case with no engine at all. The view must be built after the factory is set, and a
 * handler may be called only while that view is alive.
 */
#include "main/media/NimboYouTubeCoverView.h"

#include "main/shell/Localization.h"
#include "support/TestSupport.h"
#include "MediaDiagnostics.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Navigation = NimboEmbeddedPlayerWeb::Navigation;
using Kind = NimboEmbeddedPlayerWeb::NavigationKind;
using Domain = NimboEmbeddedPlayerWeb::ErrorDomain;
using Event = NimboDiagnostics::Event;
using MediaDiagnostics::lastStatus;
using MediaDiagnostics::recorded;

// A browser engine that records what the cover asks of it and lets the test
// play the page's part.
class FakePlayerWeb : public NimboEmbeddedPlayerWeb
{
public:
    QWidget view;
    Handlers handlers;
    QList<NimboYouTubeVideo::EmbedRequest> loads;
    int pauses = 0;
    QUrl mainFrame;

    QWidget *widget() override { return &view; }
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    void load(const NimboYouTubeVideo::EmbedRequest &request) override
    {
        loads.append(request);
        // Records the page as reached at once, because the view compares this address with the
        // embed page when a playing report comes in.
        mainFrame = request.url;
    }
    void pauseAllMedia() override { ++pauses; }
    QUrl mainFrameURL() const override { return mainFrame; }
};



class NimboYouTubeCoverViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory captures the fixture, and it is registered outside the fixture, so TearDown
        // has to clear it before the fixture goes away.
        NimboEmbeddedPlayerWeb::setFactory([this](bool autoPlay) {
            auto web = std::make_unique<FakePlayerWeb>();
            m_autoPlay = autoPlay;
            // Ownership moves to the caller, and this pointer follows the newest fake. After a
            // second view is made, m_web no longer refers to the first view's engine.
            m_web = web.get();
            return web;
        });
    }
    void TearDown() override { NimboEmbeddedPlayerWeb::setFactory({}); }

    // A shown cover view of the given size that may play.
    std::unique_ptr<NimboYouTubeCoverView> shown(QSize size = {800, 600}, bool loadsOnline = true)
    {
        auto view = std::make_unique<NimboYouTubeCoverView>(m_video, true, true, loadsOnline);
        view->resize(size);
        view->show();
        // Both flags are needed for a load: the first says the cover is seen, the second that
        // playing is allowed.
        view->updatePlayback(true, true);
        return view;
    }

    const NimboYouTubeVideo m_video{QStringLiteral("aqz-KE-bpKQ"), false};
    FakePlayerWeb *m_web = nullptr;
    bool m_autoPlay = false;
};

TEST_F(NimboYouTubeCoverViewTest, LoadsTheEmbedPageOnceWhenSeenAndAllowed)
{
    auto view = std::make_unique<NimboYouTubeCoverView>(m_video, true, true, true);
    EXPECT_TRUE(m_autoPlay);
    view->resize(800, 600);
    view->show();
    view->updatePlayback(true, false);
    EXPECT_TRUE(m_web->loads.isEmpty());
    view->updatePlayback(true, true);
    ASSERT_EQ(m_web->loads.size(), 1);
    // The id appears again as playlist because YouTube's embedded player repeats a single video
    // only when the playlist names it too.
    EXPECT_EQ(m_web->loads[0].url.toString(),
              "https://www.youtube.com/embed/aqz-KE-bpKQ?autoplay=1&controls=1&loop=1&playlist=aqz-KE-bpKQ");
    EXPECT_EQ(m_web->loads[0].referer, "https://local.prototype.nimbrella");
    EXPECT_TRUE(view->webView()->isVisible());
    EXPECT_EQ(view->webView()->geometry(), QRect(0, 0, 800, 600 - NimboYouTubeCoverView::kFooterHeight));

    // Hidden, then shown again: paused, never reloaded.
    view->updatePlayback(false, true);
    EXPECT_FALSE(view->webView()->isVisible());
    EXPECT_EQ(m_web->pauses, 1);
    view->updatePlayback(true, true);
    EXPECT_EQ(m_web->loads.size(), 1);
    EXPECT_TRUE(view->webView()->isVisible());
}

TEST_F(NimboYouTubeCoverViewTest, TooSmallForAPlayerNeverLoads)
{
    auto view = shown({400, 257});
    EXPECT_TRUE(m_web->loads.isEmpty());
    EXPECT_FALSE(view->webView()->isVisible());
    // One pixel of height decides: 257 is too low and 258 is enough. The resize alone starts the
    // load, without another updatePlayback call.
    view->resize(400, 258);
    EXPECT_EQ(m_web->loads.size(), 1);

    auto offline = shown({800, 600}, false);
    // This counts loads of the second view's fake, since m_web moved on when that view was made.
    EXPECT_EQ(m_web->loads.size(), 0);
    // With no online page to report, the playing state is set directly, and the full-screen pause
    // must still clear it.
    offline->setVideoPlaying(true);
    EXPECT_TRUE(offline->isPlaying());
    offline->pauseFullScreenPlayback();
    EXPECT_FALSE(offline->isPlaying());
}

TEST_F(NimboYouTubeCoverViewTest, PlayingReportsFollowThePageOnlyWhileWatchable)
{
    auto view = shown();
    int layoutChanges = 0;
    view->onPlaybackLayoutChange = [&] { ++layoutChanges; };
    const auto report = [&](bool mainFrame, const QVariant &body) { m_web->handlers.playbackMessage(mainFrame, body); };

    report(false, true);
    // A string is refused even though QVariant would convert "true" to a true bool, so the type of
    // the message counts and not just its value.
    report(true, QStringLiteral("true"));
    EXPECT_FALSE(view->isPlaying());
    report(true, true);
    EXPECT_TRUE(view->isPlaying());
    // Exactly one change also shows that the two ignored reports did not touch the layout.
    EXPECT_EQ(layoutChanges, 1);
    // Playing, the player takes the footer's place.
    EXPECT_EQ(view->webView()->geometry(), QRect(0, 0, 800, 600));
    EXPECT_FALSE(view->footer()->isVisible());
    report(true, false);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(layoutChanges, 2);

    // The main frame somehow left the embed page.
    m_web->mainFrame = QUrl("https://www.youtube.com/watch?v=aqz-KE-bpKQ");
    report(true, true);
    EXPECT_FALSE(view->isPlaying());
    // Puts the embed address back, so that the next refusal can come only from the withdrawn
    // permission.
    m_web->mainFrame = m_web->loads[0].url;

    view->updatePlayback(true, false);
    report(true, true);
    EXPECT_FALSE(view->isPlaying());
}

TEST_F(NimboYouTubeCoverViewTest, NavigationStaysOnTheEmbedPage)
{
    auto view = shown();
    const auto decide = [&](const char *url, std::optional<bool> mainFrame, Kind kind = Kind::other) {
        return m_web->handlers.decideNavigation(Navigation{QUrl(url), mainFrame, kind});
    };
    EXPECT_TRUE(decide("https://www.youtube.com/embed/aqz-KE-bpKQ?autoplay=1&enablejsapi=1", true));
    EXPECT_TRUE(decide("https://accounts.example/frame", false));
    // A subframe may go to another host, but an empty address is refused even there.
    EXPECT_FALSE(decide("", false));
    EXPECT_FALSE(decide("https://www.youtube.com/watch?v=aqz-KE-bpKQ", true, Kind::linkClicked));
    EXPECT_FALSE(decide("https://ads.example/", std::nullopt));
    // A clicked link and a navigation with an unknown frame are turned down quietly, and the
    // player stays. The main-frame move below, which is no link click, is what puts up a failure.
    EXPECT_FALSE(view->showsFailure());

    const int before = recorded(Event::mediaNetworkVerification);
    EXPECT_FALSE(decide("https://www.google.com/sorry/index", true));
    EXPECT_TRUE(view->showsFailure());
    EXPECT_EQ(view->failureText(), L("YouTube 要求验证当前网络。"));
    EXPECT_TRUE(view->showsRetry());
    EXPECT_FALSE(view->webView()->isVisible());
    EXPECT_EQ(recorded(Event::mediaNetworkVerification), before + 1);

    // A second failure changes nothing.
    const int opened = recorded(Event::mediaOpenFailed);
    EXPECT_FALSE(decide("https://elsewhere.example/", true));
    // The first failure holds until a retry: the later navigation is still refused, but it neither
    // replaces the text nor records another event.
    EXPECT_EQ(view->failureText(), L("YouTube 要求验证当前网络。"));
    EXPECT_EQ(recorded(Event::mediaOpenFailed), opened);

    // Retry loads again.
    view->retryLoad();
    EXPECT_FALSE(view->showsFailure());
    EXPECT_EQ(m_web->loads.size(), 2);
    EXPECT_FALSE(decide("https://elsewhere.example/", true));
    // The retry cleared the earlier failure, so the same address that was ignored above now brings
    // its own message.
    EXPECT_EQ(view->failureText(), L("YouTube 播放器跳转到了无法嵌入的页面。"));
}

TEST_F(NimboYouTubeCoverViewTest, LoadFailures)
{
    struct Case
    {
        std::function<void(NimboEmbeddedPlayerWeb::Handlers &)> happen;
        const char *message;
        // The status is 32 bits wide, so 9000000000 is expected to be held at 2147483647 instead
        // of wrapping. The domain "other" gives no status at all.
        std::optional<qint32> status;
    };
    const Case cases[] = {
        {[](auto &h) { h.mainFrameHTTPError(404); }, "暂时无法载入视频。", 404},
        {[](auto &h) { h.navigationFailed(Domain::network, -105, false); }, "暂时无法载入视频。", -105},
        {[](auto &h) { h.navigationFailed(Domain::webView, 9'000'000'000LL, false); }, "暂时无法载入视频。",
         std::numeric_limits<qint32>::max()},
        {[](auto &h) { h.navigationFailed(Domain::other, 7, false); }, "暂时无法载入视频。", std::nullopt},
        {[](auto &h) { h.contentProcessTerminated(); }, "视频播放器已停止运行。", 2},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh view, because a view already showing a failure ignores the next
        // one.
        auto view = shown();
        // A cancelled navigation, such as one the view itself refused, must not count as a
        // failure, or the case below would be hidden behind it.
        m_web->handlers.navigationFailed(Domain::network, -3, true);
        EXPECT_FALSE(view->showsFailure());
        const int before = recorded(Event::mediaOpenFailed);
        c.happen(m_web->handlers);
        EXPECT_EQ(view->failureText(), L(QString::fromUtf8(c.message)));
        EXPECT_TRUE(view->showsRetry());
        EXPECT_EQ(recorded(Event::mediaOpenFailed), before + 1);
        EXPECT_EQ(lastStatus(Event::mediaOpenFailed), c.status) << c.message;
    }
}

TEST_F(NimboYouTubeCoverViewTest, WithoutABrowserEngineOnlyTheBrowserButtonIsOffered)
{
    // Undoes what SetUp registered, so the view is built without an engine.
    NimboEmbeddedPlayerWeb::setFactory({});
    NimboYouTubeCoverView view(m_video, false, false, true);
    view.resize(800, 600);
    view.show();
    view.updatePlayback(true, true);
    EXPECT_EQ(view.failureText(), L("暂时无法打开 YouTube 播放器。"));
    EXPECT_FALSE(view.showsRetry());
    EXPECT_TRUE(view.showsFailureActions());
    // Retrying cannot help without an engine, so the failure has to remain instead of leaving an
    // empty cover.
    view.retryLoad();
    EXPECT_TRUE(view.showsFailure());
}

} // namespace
