#pragma once

#include <QByteArray>
#include <QString>

// Whole-file writes that either replace the file or leave it untouched, and
// the one bounded reader for files the program reads from disk.
namespace AtomicFile {

// Writes to an exclusive temporary file beside `path` ("<path>.XXXXXX",
// locked while it is written), syncs it, renames it over `path` and syncs the
// folder, so that the new file survives a power cut; the file ends with
// `permissions` (octal mode). Returns false and fills `error` on
// any failure.
bool write(const QString &path, const QByteArray &data, int permissions = 0600, QString *error = nullptr);

// Creates the folder and the parents it lacks (each new one 0700), then
// forces the folder's mode, also when it existed.
bool ensureDirectory(const QString &path, int permissions = 0700, QString *error = nullptr);

// Reads at most maxBytes + 1 bytes of a regular file, without following a
// symbolic link and without waiting on a pipe or device. Only a missing file
// is absent (`exists` false, no error); any other failure sets `error`.
// `tooLarge` tells when the file exceeds maxBytes (and `data` stays empty).
struct ReadResult {
    QByteArray data;
    bool exists = false;
    bool tooLarge = false;
    QString error;
};
ReadResult read(const QString &path, qsizetype maxBytes);

// Renames an unreadable file aside so that the next write cannot lose it:
// "<path>.unreadable", then "<path>.unreadable-2" and on up to five copies.
// A copy is never replaced: when all five are taken the file stays where it
// is. Returns the new path, or empty when nothing was kept (`why` then says
// why); a caller must not write over the file then.
QString keepAside(const QString &path, QString *why = nullptr);

// Removes the temporary files that writes of `path` left behind when the
// writer died; one that a running writer still holds is kept. Returns how
// many were removed.
int removeStaleTemporaries(const QString &path);

} // namespace AtomicFile
