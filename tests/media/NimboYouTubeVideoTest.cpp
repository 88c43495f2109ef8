/*
 * Checks how NimboYouTubeVideo turns pasted links into a video id, and how it builds and
 * recognises the addresses used afterwards. A table of links goes through link(), which gives a
 * video or nothing; other tests build the embed request from a video and classify pages by their
 * exact scheme, host, port and path. The last check feeds a watch address back into link() and
 * expects an equal video. The cases share no state except the constant id.
 */
#include "main/media/NimboYouTubeVideo.h"

#include <gtest/gtest.h>

namespace {

// The id has 11 characters. The table also tries it with 10 and with 12, and both must be refused.
constexpr const char *kId = "aqz-KE-bpKQ";

struct LinkCase
{
    const char *text;
    const char *id; // nullptr: refused
    // True just for the /live/ row; the other accepted link forms leave it false.
    bool live = false;
};

TEST(NimboYouTubeVideo, LinkParsing)
{
    const LinkCase cases[] = {
        {"https://youtu.be/aqz-KE-bpKQ", kId},
        {"  https://youtu.be/aqz-KE-bpKQ\n", kId},
        {"https://youtu.be/aqz-KE-bpKQ?si=share", kId},
        {"https://www.youtu.be//aqz-KE-bpKQ/", kId},
        {"HTTPS://YOUTU.BE/aqz-KE-bpKQ", kId},
        {"https://youtu.be:443/aqz-KE-bpKQ", kId},
        {"http://youtu.be/aqz-KE-bpKQ", nullptr},
        {"https://youtu.be:8443/aqz-KE-bpKQ", nullptr},
        {"https://user@youtu.be/aqz-KE-bpKQ", nullptr},
        {"https://user:pw@youtu.be/aqz-KE-bpKQ", nullptr},
        {"youtu.be/aqz-KE-bpKQ", nullptr},
        {"https://youtu.be/watch/aqz-KE-bpKQ", nullptr},
        {"https://youtu.be/watch?v=aqz-KE-bpKQ", nullptr},
        {"https://www.youtube.com/watch?v=aqz-KE-bpKQ", kId},
        {"https://m.youtube.com/watch?feature=x&v=aqz-KE-bpKQ&t=10#frag", kId},
        {"https://music.youtube.com/watch?v=aqz-KE-bpKQ", kId},
        {"https://youtube.com/watch?v=aqz-KE-bpKQ&v=aqz-KE-bpKQ", nullptr},
        {"https://youtube.com/watch?v", nullptr},
        {"https://youtube.com/watch?v=", nullptr},
        {"https://youtube.com/watch", nullptr},
        {"https://youtube.com/Watch?v=aqz-KE-bpKQ", nullptr},
        {"https://youtube.com/watch?V=aqz-KE-bpKQ", nullptr},
        {"https://www.youtube.com/shorts/aqz-KE-bpKQ", kId},
        {"https://www.youtube.com/Shorts/aqz-KE-bpKQ", nullptr},
        {"https://www.youtube.com/embed/aqz-KE-bpKQ", kId},
        {"https://www.youtube-nocookie.com/embed/aqz-KE-bpKQ", kId},
        {"https://youtube.com/live/aqz-KE-bpKQ", kId, true},
        {"https://youtube.com/live/aqz-KE-bpKQ/extra", nullptr},
        {"https://youtu.be/aqz-KE-bpK", nullptr},
        {"https://youtu.be/aqz-KE-bpKQQ", nullptr},
        {"https://youtu.be/aqz-KE-bp.Q", nullptr},
        {"https://youtu.be/aqz-KE-bp+Q", nullptr},
        {"https://youtu.be/aqz-KE-bpé", nullptr},
        {"https://notyoutube.com/watch?v=aqz-KE-bpKQ", nullptr},
        {"https://youtube.com.evil.example/watch?v=aqz-KE-bpKQ", nullptr},
        {"https://fakeyoutu.be/aqz-KE-bpKQ", nullptr},
        {"https://gaming.youtube.com/watch?v=aqz-KE-bpKQ", nullptr},
        {"", nullptr},
        {"not a link", nullptr},
    };
    for (const LinkCase &c : cases) {
        const auto video = NimboYouTubeVideo::link(QString::fromUtf8(c.text));
        // A null id marks a link that must give no video, and the loop moves on before the id is
        // compared.
        if (!c.id) {
            EXPECT_FALSE(video) << c.text;
            continue;
        }
        // Stops the test here, since the lines below read through the optional.
        ASSERT_TRUE(video) << c.text;
        EXPECT_EQ(video->id, QLatin1String(c.id)) << c.text;
        EXPECT_EQ(video->isLiveLink, c.live) << c.text;
    }
}

TEST(NimboYouTubeVideo, EmbedRequest)
{
    const NimboYouTubeVideo video{kId, false};
    EXPECT_FALSE(video.embedRequest(QString(), true, true));
    // A null QString and an empty one differ in Qt, so both are tried; neither can give a referer.
    EXPECT_FALSE(video.embedRequest(QStringLiteral(""), true, true));

    const auto looping = video.embedRequest(QStringLiteral("Local.Prototype.Nimbrella"), true, true);
    ASSERT_TRUE(looping);
    EXPECT_EQ(looping->url.toString(QUrl::FullyEncoded),
              "https://www.youtube.com/embed/aqz-KE-bpKQ?autoplay=1&controls=1&loop=1&playlist=aqz-KE-bpKQ");
    // The name was passed with capitals and comes back in lower case, as the host of an https
    // address.
    EXPECT_EQ(looping->referer, "https://local.prototype.nimbrella");
    EXPECT_EQ(looping->timeoutMilliseconds, 20000);

    EXPECT_EQ(video.embedRequest("a.b", false, false)->url.toString(QUrl::FullyEncoded),
              "https://www.youtube.com/embed/aqz-KE-bpKQ?autoplay=0&controls=1");
    // With the same two flags as the looping request above, a live link still gets autoplay=1 but
    // no loop or playlist.
    const NimboYouTubeVideo live{kId, true};
    EXPECT_EQ(live.embedRequest("a.b", true, true)->url.toString(QUrl::FullyEncoded),
              "https://www.youtube.com/embed/aqz-KE-bpKQ?autoplay=1&controls=1");
}

TEST(NimboYouTubeVideo, EmbedAndVerificationPages)
{
    const NimboYouTubeVideo video{kId, false};
    EXPECT_TRUE(video.isEmbedURL(QUrl("https://www.youtube.com/embed/aqz-KE-bpKQ")));
    // An explicit default port and extra query items do not matter; the page is judged by its
    // other parts.
    EXPECT_TRUE(video.isEmbedURL(QUrl("https://www.youtube.com:443/embed/aqz-KE-bpKQ?autoplay=1&enablejsapi=1")));
    EXPECT_FALSE(video.isEmbedURL(QUrl("https://www.youtube.com/embed/aaaaaaaaaaa")));
    EXPECT_FALSE(video.isEmbedURL(QUrl("https://www.youtube-nocookie.com/embed/aqz-KE-bpKQ")));
    EXPECT_FALSE(video.isEmbedURL(QUrl("http://www.youtube.com/embed/aqz-KE-bpKQ")));
    EXPECT_FALSE(video.isEmbedURL(QUrl("https://u@www.youtube.com/embed/aqz-KE-bpKQ")));
    EXPECT_FALSE(video.isEmbedURL(QUrl("https://www.youtube.com:8443/embed/aqz-KE-bpKQ")));
    // The path must end at the id; a further segment makes it a different page.
    EXPECT_FALSE(video.isEmbedURL(QUrl("https://www.youtube.com/embed/aqz-KE-bpKQ/x")));

    EXPECT_TRUE(NimboYouTubeVideo::isNetworkVerificationURL(QUrl("https://www.google.com/sorry/index?continue=x")));
    EXPECT_TRUE(NimboYouTubeVideo::isNetworkVerificationURL(QUrl("https://google.com/sorry/")));
    // The host alone is not enough; the path must lie under /sorry/.
    EXPECT_FALSE(NimboYouTubeVideo::isNetworkVerificationURL(QUrl("https://www.google.com/search")));
    EXPECT_FALSE(NimboYouTubeVideo::isNetworkVerificationURL(QUrl("http://www.google.com/sorry/")));
    EXPECT_FALSE(NimboYouTubeVideo::isNetworkVerificationURL(QUrl("https://google.com.evil/sorry/")));

    EXPECT_EQ(video.watchURL().toString(QUrl::FullyEncoded), "https://www.youtube.com/watch?v=aqz-KE-bpKQ");
    // Equality holds with isLiveLink false, since a /watch link is parsed as not live.
    EXPECT_EQ(NimboYouTubeVideo::link(video.watchURL().toString()), video);
}

} // namespace
