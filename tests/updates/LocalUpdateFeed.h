#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QUrl>

// An HTTPS server on loopback with a throw-away certificate, serving fixed
// bodies by path (or redirects), and the Ed25519 key that signs a test's
// feed and archives. Nothing leaves the machine.
class LocalUpdateFeed : public QObject
{
    Q_OBJECT
public:
    LocalUpdateFeed();
    ~LocalUpdateFeed() override;

    // Listens on port 443 of a loopback address of its own; false where the
    // process may not (it needs root or CAP_NET_BIND_SERVICE).
    bool listen();
    QUrl address(const QString &path) const;
    // The certificate in PEM, for a client to trust.
    QByteArray certificates() const { return m_certificate.toPem(); }

    void serve(const QString &path, const QByteArray &body) { m_bodies.insert(path, body); }
    void redirect(const QString &path, const QUrl &to) { m_redirects.insert(path, to); }
    QStringList requested;

    // The signing key: its public half in standard base64, and signatures.
    QString publicKey() const;
    QByteArray sign(const QByteArray &data) const;
    // The feed at `path` with its detached signature beside it.
    void serveSignedFeed(const QString &path, const QByteArray &feed);

    struct Entry
    {
        QString name;
        QByteArray content;
        // A hard link's content names its target; a sparse file holds its
        // content at the end of `apparentSize` bytes of holes.
        enum Kind { file, directory, symlink, hardlink, sparse } kind = file;
        int mode = 0644;
        qint64 apparentSize = 0;
    };
    // A compressed tar archive of the entries, made with libarchive.
    static QByteArray tarball(const QList<Entry> &entries);

private:
    void prepare();
    void respond(QSslSocket *socket, const QByteArray &request);

    QSslServer m_server;
    QHostAddress m_host;
    QSslCertificate m_certificate;
    QSslKey m_key;
    void *m_signingKey = nullptr;
    QHash<QString, QByteArray> m_bodies;
    QHash<QString, QUrl> m_redirects;
};
