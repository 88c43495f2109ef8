/*
 * Runs NimboWebPlayerProcess against a shell script that stands in for the real helper program, or
 * against a program path that does not exist. Each test installs handlers that write into a Seen
 * record, asks for a page, and then waits for the record to change, because the answers come from
 * another process. Together they cover the normal start, a refused navigation, a helper that ends
 * and a helper that cannot start.
 */
#include "main/media/NimboWebPlayerProcess.h"

#include "support/WaitUntil.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kFakeHelper = QStringLiteral(NIMBRELLA_SOURCE_DIR "/tests/media/fake-web-player.sh");

struct Seen
{
    QList<NimboEmbeddedPlayerWeb::Navigation> navigations;
    QList<QVariant> playback;
    QList<std::tuple<NimboEmbeddedPlayerWeb::ErrorDomain, qint64, bool>> failures;
    int terminated = 0;
    int pressed = 0;
};

// The handlers keep a reference to the record, so it must outlive the player. The tests declare
// Seen before the player, which makes it the later of the two to be destroyed. The allow flag is
// the fixed answer to each navigation question.
NimboEmbeddedPlayerWeb::Handlers recording(Seen &seen, bool allow)
{
    NimboEmbeddedPlayerWeb::Handlers handlers;
    handlers.decideNavigation = [&seen, allow](const NimboEmbeddedPlayerWeb::Navigation &n) {
        seen.navigations.append(n);
        return allow;
    };
    handlers.playbackMessage = [&seen](bool mainFrame, const QVariant &body) {
        // Reports from subframes are dropped here, so a report relayed with the wrong frame flag
        // shows up as a timeout in the waiting test.
        if (mainFrame)
            seen.playback.append(body);
    };
    handlers.navigationFailed = [&seen](NimboEmbeddedPlayerWeb::ErrorDomain domain, qint64 code, bool cancelled) {
        seen.failures.append({domain, code, cancelled});
    };
    handlers.contentProcessTerminated = [&seen] { ++seen.terminated; };
    handlers.pressed = [&seen] { ++seen.pressed; };
    return handlers;
}

NimboYouTubeVideo::EmbedRequest request()
{
    NimboYouTubeVideo::EmbedRequest r;
    r.url = QUrl(QStringLiteral("https://www.example.com/embed/clip"));
    return r;
}

TEST(NimboWebPlayerProcess, StartsWithTheFirstPageAndRelaysTheHelpersQuestionsAndReports)
{
    Seen seen;
    // The script is passed as an argument to /bin/sh, so it need not be marked executable.
    NimboWebPlayerProcess player(QStringLiteral("/bin/sh"), {kFakeHelper}, true);
    player.setHandlers(recording(seen, true));
    QWidget *view = player.widget();
    ASSERT_TRUE(view);
    EXPECT_FALSE(player.isRunning()) << "nothing starts before a page is asked for";

    player.load(request());
    // A playback report is the sign that the page got through, so the navigation question must
    // already have been asked and answered by then.
    ASSERT_TRUE(waitUntil([&] { return !seen.playback.isEmpty(); }));
    ASSERT_EQ(seen.navigations.size(), 1);
    EXPECT_EQ(seen.navigations.first().url, request().url);
    EXPECT_EQ(seen.navigations.first().mainFrame, std::optional<bool>(true));
    EXPECT_EQ(seen.navigations.first().kind, NimboEmbeddedPlayerWeb::NavigationKind::other);
    EXPECT_EQ(seen.playback.first(), QVariant(true));
    EXPECT_EQ(player.mainFrameURL(), request().url);
    EXPECT_TRUE(player.isRunning());
    EXPECT_EQ(seen.terminated, 0);
    // A press on the helper's view is told, so the cover can take the keyboard.
    EXPECT_TRUE(waitUntil([&] { return seen.pressed == 1; }));
}

TEST(NimboWebPlayerProcess, ARefusedNavigationFailsAsCancelledAndAHelperGoneIsAStoppedPage)
{
    Seen seen;
    NimboWebPlayerProcess player(QStringLiteral("/bin/sh"), {kFakeHelper}, false);
    player.setHandlers(recording(seen, false));
    player.load(request());
    ASSERT_TRUE(waitUntil([&] { return !seen.failures.isEmpty(); }));
    // Refusing through decideNavigation comes back as a network error -3 with the cancelled flag
    // set, which lets a receiver tell it from a real load failure.
    EXPECT_EQ(seen.failures.first(), std::make_tuple(NimboEmbeddedPlayerWeb::ErrorDomain::network, qint64(-3), true));
    EXPECT_TRUE(seen.playback.isEmpty());

    player.pauseAllMedia(); // the fake helper ends here
    ASSERT_TRUE(waitUntil([&] { return seen.terminated == 1; }));
    EXPECT_FALSE(player.isRunning());
}

TEST(NimboWebPlayerProcess, AHelperThatCannotStartIsAStoppedPage)
{
    Seen seen;
    NimboWebPlayerProcess player(QStringLiteral("/nonexistent/nimbrella"), {QStringLiteral("--web-player")}, false);
    player.setHandlers(recording(seen, true));
    player.load(request());
    // A failed start arrives through the same handler as a helper that ends later, so the owner
    // needs just one path for both.
    ASSERT_TRUE(waitUntil([&] { return seen.terminated == 1; }));
    EXPECT_FALSE(player.isRunning());
}

} // namespace
