#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// A video of the online-video service named by a link the user typed or
// pasted: parsed strictly, turned into the embedded player's request, and
// used to tell the embed page of this video from any other page.
struct NimboYouTubeVideo
{
    QString id;
    bool isLiveLink = false;

    bool operator==(const NimboYouTubeVideo &other) const = default;

    // The request that loads the embedded player.
    struct EmbedRequest
    {
        QUrl url;
        QByteArray referer;
        int timeoutMilliseconds = 20000;
    };

    // Nothing unless the text is an https link to one video on the service.
    static std::optional<NimboYouTubeVideo> link(const QString &text);

    // Nothing for a missing or empty bundle identifier.
    std::optional<EmbedRequest> embedRequest(const QString &bundleIdentifier, bool loops, bool autoPlay) const;
    // The query is not looked at: the player adds parameters of its own.
    bool isEmbedURL(const QUrl &url) const;
    static bool isNetworkVerificationURL(const QUrl &url);
    QUrl watchURL() const;

    // Whether the host, lower-cased with leading and trailing dots stripped,
    // is one of the service's domains or a subdomain of one.
    static bool isServiceHost(const QString &host);

    static constexpr const char *kEmbedHost = "www.youtube.com";
};
