/*
 * A throw-away HTTPS server on a loopback address that serves feeds and archives and signs them
 * with its own key. `listen` picks the address and then `prepare` makes a certificate for exactly
 * that address, so addresses and certificates mean something only after it has succeeded. Each
 * request is read up to the blank line that ends its headers, recorded, and answered from the
 * redirects or bodies set by the test. The Ed25519 key that signs updates is separate from the TLS
 * key and lives as long as the object. Archives are built in memory with libarchive, from entries
 * that may be hostile on purpose.
 */
#include "LocalUpdateFeed.h"

#include <QSslConfiguration>
#include <QRandomGenerator>
#include <QSslSocket>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Runs an OpenSSL PEM writer against a memory BIO. The data pointer belongs to the BIO, so the
// bytes are copied out before it is freed.
QByteArray pem(const std::function<int(BIO *)> &write)
{
    BIO *bio = BIO_new(BIO_s_mem());
    write(bio);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(size));
    BIO_free(bio);
    return out;
}

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day.
std::pair<QByteArray, QByteArray> throwAwayCertificate(const QString &address)
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509 *certificate = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extensions added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starts a minute in the past, so the certificate is already valid at the first handshake even
    // if clocks differ slightly.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients connect by IP address, and that is matched against an IP entry here, not against the
    // common name.
    const QByteArray alternativeName = "IP:" + address.toLatin1() + ",DNS:localhost";
    // CA:TRUE lets the one certificate act as its own authority once a client adds it to its
    // trusted list. `X509_add_ext` stores a copy, so each extension is freed in the loop.
    for (const auto &[nid, value] : {std::pair{NID_subject_alt_name, alternativeName.constData()},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Has to come after every field and extension is set, because the signature covers them all.
    X509_sign(certificate, key, EVP_sha256());
    const QByteArray certificatePem = pem([certificate](BIO *bio) { return PEM_write_bio_X509(bio, certificate); });
    const QByteArray keyPem = pem([key](BIO *bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    X509_free(certificate);
    EVP_PKEY_free(key);
    return {certificatePem, keyPem};
}

} // namespace

// A new key for each instance, so a signature from one feed does not verify against another feed's
// public key.
LocalUpdateFeed::LocalUpdateFeed() : m_signingKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
}


void LocalUpdateFeed::prepare()
{
    // Needs `m_host`, which goes into the certificate. Running after the port is bound is soon
    // enough, since connections are accepted only once the event loop runs again.
    const auto [certificate, key] = throwAwayCertificate(m_host.toString());
    m_certificate = QSslCertificate(certificate);
    m_key = QSslKey(key, QSsl::Ec);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(m_certificate);
    tls.setPrivateKey(m_key);
    // Concerns the server's side only: it asks clients for no certificate. Clients still verify
    // this server in their own way.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *next = m_server.nextPendingConnection()) {
            auto *socket = static_cast<QSslSocket *>(next);
            // A request can arrive in several pieces. The buffer is shared with the handler and
            // lives as long as the connection does, and nothing is answered before the blank line
            // has come in.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->contains("\r\n\r\n"))
                    respond(socket, *buffer);
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LocalUpdateFeed::~LocalUpdateFeed()
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(m_signingKey));
}

bool LocalUpdateFeed::listen()
{
    // The program takes feeds on the standard port only; a loopback address
    // of its own keeps parallel runs apart.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The upper bound is exclusive: the two middle octets run from 1 to 249 and the last from
        // 2 to 249, each shifted into place behind 127. Draws of 10, 20 and 30 become the second,
        // third and fourth octet.
        const quint32 host = (127u << 24) | (QRandomGenerator::global()->bounded(1u, 250u) << 16)
            | (QRandomGenerator::global()->bounded(1u, 250u) << 8) | QRandomGenerator::global()->bounded(2u, 250u);
        m_host = QHostAddress(host);
        if (m_server.listen(m_host, 443)) {
            prepare();
            return true;
        }
    }
    // Reached when all twenty addresses were refused, as happens when the process may not bind
    // port 443.
    return false;
}

QUrl LocalUpdateFeed::address(const QString &path) const
{
    // The path has to begin with a slash, as it follows the host directly. No port is given
    // because 443 is the default for https.
    return QUrl(QStringLiteral("https://%1%2").arg(m_host.toString(), path));
}

void LocalUpdateFeed::respond(QSslSocket *socket, const QByteArray &request)
{
    // "GET /feed.xml HTTP/1.1" splits into three words and the second is the path. A line with
    // fewer than two words gives an empty path.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() >= 2 ? QString::fromLatin1(words[1]) : QString();
    // Recorded before the lookup, so redirected and unknown paths show up too.
    requested << path;
    QByteArray response;
    if (m_redirects.contains(path)) {
        response = "HTTP/1.1 302 Found\r\nLocation: " + m_redirects.value(path).toEncoded()
            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (m_bodies.contains(path)) {
        const QByteArray body = m_bodies.value(path);
        response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    // The socket closes only after the queued bytes are written, so a large archive still goes out
    // whole. One connection carries one response, as its Connection header says.
    socket->write(response);
    socket->disconnectFromHost();
}

QString LocalUpdateFeed::publicKey() const
{
    // A raw Ed25519 public key is 32 bytes, which makes 44 characters of base64.
    unsigned char raw[32];
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY *>(m_signingKey), raw, &size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(size)).toBase64());
}

QByteArray LocalUpdateFeed::sign(const QByteArray &data) const
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // The digest is null because Ed25519 does its own hashing. It also has to take the message in
    // one call, hence no update steps; the result is 64 raw bytes, and callers encode them as they
    // need.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_signingKey));
    QByteArray signature(64, 0);
    size_t size = 64;
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(context);
    return signature;
}

void LocalUpdateFeed::serveSignedFeed(const QString &path, const QByteArray &feed)
{
    // The signature covers exactly the bytes served, so a test that later replaces either of the
    // two paths gets a mismatch.
    serve(path, feed);
    serve(path + QStringLiteral(".sig"), sign(feed).toBase64());
}

QByteArray LocalUpdateFeed::tarball(const QList<Entry> &entries)
{
    archive *out = archive_write_new();
    archive_write_set_format_pax_restricted(out);
    archive_write_add_filter_gzip(out);
    // Room for 8 MiB of compressed output, which the whole archive has to fit into.
    QByteArray buffer(8 << 20, 0);
    size_t used = 0;
    archive_write_open_memory(out, buffer.data(), size_t(buffer.size()), &used);
    for (const Entry &item : entries) {
        archive_entry *entry = archive_entry_new();
        // Names go in without any check, so entries with ".." or an absolute path can be produced.
        // The entry keeps its own copy, which is why a temporary will do.
        archive_entry_set_pathname(entry, item.name.toUtf8().constData());
        archive_entry_set_perm(entry, mode_t(item.mode));
        switch (item.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.content.size());
            break;
        case Entry::directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.constData());
            break;
        case Entry::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            // For links `content` holds the target's name, not data.
            archive_entry_set_hardlink(entry, item.content.constData());
            break;
        case Entry::sparse:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.apparentSize);
            // Declares only the end of the file as data and leaves the rest a hole. With 2 GiB and
            // four bytes the data starts at 2147483644, so the header claims the full size while
            // the archive stays tiny.
            archive_entry_sparse_add_entry(entry, item.apparentSize - item.content.size(), item.content.size());
            break;
        }
        archive_write_header(out, entry);
        // Directories and links consist of a header alone.
        if (item.kind == Entry::file || item.kind == Entry::sparse)
            archive_write_data(out, item.content.constData(), size_t(item.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
    // `used` is final only after the close has flushed the gzip filter, so cutting the buffer to
    // size comes last.
    buffer.truncate(qsizetype(used));
    return buffer;
}
