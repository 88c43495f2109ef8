#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes that either replace the file or leave it untouched.
namespace AtomicFile {

// Writes to an exclusive temporary file beside `path`, syncs it and renames it
// over `path`; the file ends with `permissions` (octal mode). Returns false and
// fills `error` on any failure.
bool write(const QString &path, const QByteArray &data, int permissions = 0600, QString *error = nullptr);

// Creates the folder (and its parents) and forces its mode, also when it exists.
bool ensureDirectory(const QString &path, int permissions = 0700, QString *error = nullptr);

// Reads at most maxBytes + 1 bytes; `tooLarge` tells when the file exceeds maxBytes.
struct ReadResult {
    QByteArray data;
    bool exists = false;
    bool tooLarge = false;
    QString error;
};
ReadResult read(const QString &path, qsizetype maxBytes);

// Renames an unreadable file aside as "<path>.unreadable" (replacing an older
// one) so that the next write cannot lose it. Returns the new path, or empty.
QString keepAside(const QString &path);

} // namespace AtomicFile
