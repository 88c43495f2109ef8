#pragma once

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class WebTransfer;

// Follows the redirects of a remote video address before it is played, each
// hop put through the remote address check again, so that an https address
// cannot lead playback to plain http or to another kind of address.
class NimboRemoteVideoAddress : public QObject
{
    Q_OBJECT
public:
    explicit NimboRemoteVideoAddress(const QUrl &address, QObject *parent = nullptr);
    ~NimboRemoteVideoAddress() override;

    void start();
    void cancel();

signals:
    // The address to play, or none when a hop was refused or the server
    // could not be reached.
    void resolved(std::optional<QUrl> address);

private:
    void finish(std::optional<QUrl> address);

    QUrl m_address;
    std::unique_ptr<WebTransfer> m_transfer;
    bool m_done = false;
};
