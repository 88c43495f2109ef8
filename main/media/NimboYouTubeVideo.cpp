/*
 * Turns link text into a video identifier and builds and recognises the addresses made from it.
 * link is the strict way in: an identifier that passes it has 11 plain ASCII characters, so
 * embedRequest and watchURL can join it into an address without escaping. isEmbedURL is the
 * counterpart of embedRequest and accepts the page that it names. The host and verification tests
 * stand apart and need no video.
 */
#include "main/media/NimboYouTubeVideo.h"

#include <QSet>
#include <QStringList>
#include <QUrlQuery>

namespace {

const QSet<QString> &mainHosts()
{
    static const QSet<QString> hosts{
        QStringLiteral("youtube.com"),          QStringLiteral("www.youtube.com"),
        QStringLiteral("m.youtube.com"),        QStringLiteral("music.youtube.com"),
        QStringLiteral("youtube-nocookie.com"), QStringLiteral("www.youtube-nocookie.com"),
    };
    return hosts;
}

const QSet<QString> &shortLinkHosts()
{
    static const QSet<QString> hosts{QStringLiteral("youtu.be"), QStringLiteral("www.youtu.be")};
    return hosts;
}

// Counts UTF-8 bytes, so a letter outside ASCII fails the character test even if the text has 11
// characters.
bool isVideoIdentifier(const QString &candidate)
{
    const QByteArray bytes = candidate.toUtf8();
    if (bytes.size() != 11)
        return false;
    for (char c : bytes) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
                        || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The search for "@" also refuses an authority that carries the sign while the user info reads as
// empty.
bool hasUserInfo(const QUrl &url)
{
    return !url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

// Empty parts are dropped, so "/watch/" and "//watch" both give the single segment "watch".
QStringList pathSegments(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

std::optional<NimboYouTubeVideo> NimboYouTubeVideo::link(const QString &text)
{
    // 1-2.
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid())
        return std::nullopt;
    // 3-6.
    if (url.scheme().toLower() != QLatin1String("https") || hasUserInfo(url))
        return std::nullopt;
    // QUrl reports -1 when the address names no port; 443 is the https default written out.
    if (url.port() != -1 && url.port() != 443)
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    // 7-8.
    const QStringList segments = pathSegments(url);
    QString candidate;
    if (shortLinkHosts().contains(host)) {
        if (segments.size() != 1)
            return std::nullopt;
        candidate = segments.first();
    } else if (mainHosts().contains(host) && segments == QStringList{QStringLiteral("watch")}) {
        const QUrlQuery query(url);
        std::optional<QString> value;
        int count = 0;
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
            if (item.first != QLatin1String("v"))
                continue;
            ++count;
            value = item.second;
        }
        // A repeated "v" is ambiguous, so "watch?v=A&v=B" counts 2 and is refused instead of one
        // being picked.
        if (count != 1 || !value)
            return std::nullopt;
        candidate = *value;
    } else if (mainHosts().contains(host) && segments.size() == 2
               && (segments.first() == QLatin1String("shorts") || segments.first() == QLatin1String("live")
                   || segments.first() == QLatin1String("embed"))) {
        candidate = segments.at(1);
    } else {
        return std::nullopt;
    }
    // 9-10.
    if (!isVideoIdentifier(candidate))
        return std::nullopt;
    // Only the "/live/" form marks the video as live; the same video given as "/watch" does not,
    // and embedRequest then lets it loop.
    return NimboYouTubeVideo{candidate, !segments.isEmpty() && segments.first() == QLatin1String("live")};
}

std::optional<NimboYouTubeVideo::EmbedRequest>
NimboYouTubeVideo::embedRequest(const QString &bundleIdentifier, bool loops, bool autoPlay) const
{
    if (bundleIdentifier.isEmpty())
        return std::nullopt;
    QString address = QStringLiteral("https://") + QLatin1String(kEmbedHost) + QStringLiteral("/embed/") + id
                      + QStringLiteral("?autoplay=") + (autoPlay ? QLatin1Char('1') : QLatin1Char('0'))
                      + QStringLiteral("&controls=1");
    // The embedded player repeats a single video only when a playlist naming that video goes with
    // loop=1. Links marked live are left without it.
    if (loops && !isLiveLink)
        address += QStringLiteral("&loop=1&playlist=") + id;
    EmbedRequest request;
    request.url = QUrl(address, QUrl::StrictMode);
    request.referer = (QStringLiteral("https://") + bundleIdentifier.toLower()).toUtf8();
    return request;
}

// The whole path must match, so another video's embed page or a further segment fails. The host
// must be kEmbedHost exactly; the other hosts that link accepts do not count here.
bool NimboYouTubeVideo::isEmbedURL(const QUrl &url) const
{
    return url.isValid() && url.scheme() == QLatin1String("https") && url.host() == QLatin1String(kEmbedHost)
           && url.path(QUrl::FullyDecoded) == QStringLiteral("/embed/") + id && !hasUserInfo(url)
           && (url.port() == -1 || url.port() == 443);
}

// The closing slash is part of the test: "/sorry/index" matches, "/sorry" alone does not.
bool NimboYouTubeVideo::isNetworkVerificationURL(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https")
           && (url.host() == QLatin1String("google.com") || url.host() == QLatin1String("www.google.com"))
           && url.path(QUrl::FullyDecoded).startsWith(QLatin1String("/sorry/"));
}

QUrl NimboYouTubeVideo::watchURL() const
{
    return QUrl(QStringLiteral("https://www.youtube.com/watch?v=") + id, QUrl::StrictMode);
}

bool NimboYouTubeVideo::isServiceHost(const QString &host)
{
    QString h = host.toLower();
    while (h.startsWith(QLatin1Char('.')))
        h.remove(0, 1);
    while (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    for (const char *domain : {"youtube.com", "youtu.be", "youtube-nocookie.com"}) {
        const QLatin1String d(domain);
        // The dot before the domain keeps lookalikes out: "m.youtube.com" ends with ".youtube.com"
        // and passes, "notyoutube.com" does not.
        if (h == d || h.endsWith(QLatin1Char('.') + d))
            return true;
    }
    return false;
}
