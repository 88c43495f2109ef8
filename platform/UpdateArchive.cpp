/*
 * Checks an archive's signature through Cryptography, from a mapped file or from memory, and hands
 * unpacking to a module resolved at run time; extract() checks no signature itself, so
 * verifySignature() has to come first.
 */
#include "platform/UpdateArchive.h"

#include "platform/Cryptography.h"
#include "platform/ProgramModule.h"

#include <QFile>

bool UpdateArchive::verifySignature(const QString &archivePath, const QByteArray &publicKey,
                                    const QByteArray &signature, qint64 maximumBytes)
{
    // The size is bounded before mapping, so an empty or oversized file fails without its contents
    // being read.
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > maximumBytes)
        return false;
    uchar *data = file.map(0, file.size());
    if (!data)
        return false;
    // Kept in a variable because the mapping must outlast the check and be undone before
    // returning.
    const bool verified = Cryptography::verifyEd25519(data, size_t(file.size()), publicKey, signature);
    file.unmap(data);
    return verified;
}

bool UpdateArchive::verifySignature(const QByteArray &data, const QByteArray &publicKey, const QByteArray &signature)
{
    return Cryptography::verifyEd25519(reinterpret_cast<const uchar *>(data.constData()), size_t(data.size()), publicKey, signature);
}

bool UpdateArchive::extract(const QString &archivePath, const QString &destination, QString *error,
                            const std::function<void(double)> &progress, const Limits &limits)
{
    // libarchive and the compression libraries behind it load only to unpack.
    using Extract = bool (*)(const QString &, const QString &, QString *, const std::function<void(double)> &,
                             const UpdateArchiveLimits &);
    // Resolved once, at the first call, and kept for the process. A failed load is kept too, so
    // later calls fail the same way.
    static const auto extract = reinterpret_cast<Extract>(
        ProgramModule::resolve(NIMBRELLA_UPDATE_ARCHIVE_MODULE, "nimbrella_update_archive_extract"));
    if (!extract) {
        if (error)
            *error = QStringLiteral("the unpacking module cannot be loaded");
        return false;
    }
    return extract(archivePath, destination, error, progress, limits);
}
