#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// How much an update archive may hold.
struct UpdateArchiveLimits
{
    qint64 archiveBytes = qint64(256) << 20;
    qint64 unpackedBytes = qint64(1) << 30;
    int entries = 20000;
};

// An update archive: its Ed25519 signature checked against the packaged key
// before anything is unpacked, then unpacked (tar, any compression libarchive
// reads) into a fresh folder with every entry kept inside it and the sizes
// bounded.
class UpdateArchive
{
public:
    using Limits = UpdateArchiveLimits;

    // True when `signature` (64 bytes) signs the whole file with `publicKey`
    // (32 raw bytes).
    static bool verifySignature(const QString &archivePath, const QByteArray &publicKey, const QByteArray &signature,
                                qint64 maximumBytes = Limits().archiveBytes);
    static bool verifySignature(const QByteArray &data, const QByteArray &publicKey, const QByteArray &signature);

    // Unpacks into `destination`, an existing empty folder. Refuses absolute
    // names, "..", links that point outside the folder, device and fifo
    // entries, and anything past the limits; on failure the reason is in
    // `error` and the folder may hold part of the archive. Modes are kept
    // but for the set-id and sticky bits and group and other write, which
    // are taken off (the owner may always read and write).
    static bool extract(const QString &archivePath, const QString &destination, QString *error,
                        const std::function<void(double)> &progress = {}, const Limits &limits = Limits());
};
