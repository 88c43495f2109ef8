#include "main/media/NimboRemoteVideoAddress.h"

#include "main/media/NimboMediaAsset.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

NimboRemoteVideoAddress::NimboRemoteVideoAddress(const QUrl &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
{
}

NimboRemoteVideoAddress::~NimboRemoteVideoAddress() { cancel(); }

void NimboRemoteVideoAddress::start()
{
    if (m_reply || m_done)
        return;
    if (!NimboMediaAsset::parseRemoteURL(m_address.toString(QUrl::FullyEncoded))) {
        finish(std::nullopt);
        return;
    }
    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    // Only the first byte: the answer's headers say where the video is.
    request.setRawHeader("Range", "bytes=0-0");
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        if (NimboMediaAsset::parseRemoteURL(target.toString(QUrl::FullyEncoded)))
            emit m_reply->redirectAllowed();
        else
            finish(std::nullopt);
    });
    const auto answered = [this] {
        if (!m_reply || m_done)
            return;
        if (m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return;
        const QUrl final = m_reply->url();
        if (m_reply->error() != QNetworkReply::NoError
            && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
            finish(std::nullopt);
            return;
        }
        finish(NimboMediaAsset::parseRemoteURL(final.toString(QUrl::FullyEncoded)) ? std::optional(final)
                                                                                  : std::nullopt);
    };
    connect(m_reply, &QNetworkReply::metaDataChanged, this, answered);
    connect(m_reply, &QNetworkReply::finished, this, answered);
}

void NimboRemoteVideoAddress::cancel()
{
    m_done = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void NimboRemoteVideoAddress::finish(std::optional<QUrl> address)
{
    if (m_done)
        return;
    cancel();
    emit resolved(address);
}
