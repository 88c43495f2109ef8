// The update-archive module: unpacking through libarchive, for
// UpdateArchive::extract.
#include "platform/UpdateArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

struct ReadDeleter
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteDeleter
{
    void operator()(archive *a) const { archive_write_free(a); }
};

// A name in a message: an archive's names may run to kilobytes.
QString shown(const QString &name)
{
    constexpr qsizetype kShownCharacters = 80;
    return name.size() > kShownCharacters ? name.first(kShownCharacters) + QStringLiteral("...") : name;
}

// A name of the archive as a path inside the folder: relative, without
// "." or ".." steps; none, with the reason in `problem`, when it would
// leave the folder or is longer than the system takes.
std::optional<QString> insideName(const char *raw, QString &problem)
{
    const QByteArray bytes(raw ? raw : "");
    const QString name = QString::fromUtf8(bytes);
    if (name.isEmpty()) {
        problem = QStringLiteral("entry without a name");
        return std::nullopt;
    }
    if (bytes.size() > PATH_MAX - 1) {
        problem = QStringLiteral("entry name too long (%1 bytes, at most %2): %3").arg(bytes.size()).arg(PATH_MAX - 1).arg(shown(name));
        return std::nullopt;
    }
    if (name.startsWith(QLatin1Char('/'))) {
        problem = QStringLiteral("entry outside the folder: %1").arg(shown(name));
        return std::nullopt;
    }
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            problem = QStringLiteral("entry outside the folder: %1").arg(shown(name));
            return std::nullopt;
        }
        if (part.toUtf8().size() > NAME_MAX) {
            problem = QStringLiteral("entry name too long (a part of %1 bytes, at most %2): %3")
                          .arg(part.toUtf8().size()).arg(NAME_MAX).arg(shown(name));
            return std::nullopt;
        }
        if (part != QLatin1String("."))
            parts << part;
    }
    // Empty for the folder itself ("./").
    return parts.join(QLatin1Char('/'));
}

// The symbolic links the archive made so far: name inside the folder to target.
using Links = QHash<QString, QString>;

// Walks `pending` from the folder `path` as the kernel does, through the
// links already in the tree (a link to ".." makes "x/.." leave its folder);
// the last step is followed only when `followLast`. None when the way
// leaves the folder or, as for the kernel, takes too many links to end.
std::optional<QStringList> walk(QStringList path, QStringList pending, const Links &links, bool followLast)
{
    int followed = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("..")) {
            if (path.isEmpty())
                return std::nullopt;
            path.removeLast();
            continue;
        }
        if (part == QLatin1String("."))
            continue;
        path << part;
        if (pending.isEmpty() && !followLast)
            break;
        const auto link = links.constFind(path.join(QLatin1Char('/')));
        if (link == links.constEnd())
            continue;
        if (++followed > 40 || link->startsWith(QLatin1Char('/')))
            return std::nullopt;
        path.removeLast();
        pending = link->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return path;
}

// Whether a link's target, resolved from the link's own folder through the
// links already in the tree, stays inside. Lexical resolution alone misses
// a way through another link.
bool linkStaysInside(const QString &linkName, const QString &target, const Links &links)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList folder = linkName.split(QLatin1Char('/'));
    folder.removeLast();
    return walk(folder, target.split(QLatin1Char('/'), Qt::SkipEmptyParts), links, true).has_value();
}

// The name a hard link's target reaches: its folders resolved through the
// links in the tree, its last step not (a hard link to a symbolic link is
// one more link with the same target). None when the way leaves the folder.
std::optional<QString> hardLinkTarget(const QString &target, const Links &links)
{
    const auto path = walk({}, target.split(QLatin1Char('/'), Qt::SkipEmptyParts), links, false);
    return path ? std::optional(path->join(QLatin1Char('/'))) : std::nullopt;
}

// Every link made so far still stays inside with the new one in the tree.
bool linksStayInside(const Links &links)
{
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        if (!linkStaysInside(it.key(), it.value(), links))
            return false;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
nimbrella_update_archive_extract(const QString &archivePath, const QString &destination, QString *error,
                                 const std::function<void(double)> &progress, const UpdateArchiveLimits &limits)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Without symbolic links on the way, so that libarchive's link check
    // looks only at what the archive makes.
    const QString root = QFileInfo(destination).canonicalFilePath();
    if (root.isEmpty())
        return fail(QStringLiteral("no folder to unpack into"));
    const qint64 archiveSize = QFileInfo(archivePath).size();
    std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
    archive_read_support_filter_all(in.get());
    archive_read_support_format_tar(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 65536) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(in.get())));
    std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
    // Names are checked and made absolute below, so libarchive's own checks
    // guard the rest: no ".." and no writing through a symbolic link.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                                  | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    qint64 unpacked = 0;
    int entries = 0;
    Links links;
    archive_entry *entry = nullptr;
    for (;;) {
        const int header = archive_read_next_header(in.get(), &entry);
        if (header == ARCHIVE_EOF)
            break;
        if (header != ARCHIVE_OK)
            return fail(QString::fromUtf8(archive_error_string(in.get())));
        if (++entries > limits.entries)
            return fail(QStringLiteral("too many entries"));
        QString problem;
        const std::optional<QString> name = insideName(archive_entry_pathname(entry), problem);
        if (!name)
            return fail(problem);
        if (name->isEmpty()) {
            if (archive_entry_filetype(entry) != AE_IFDIR)
                return fail(QStringLiteral("entry without a name"));
            continue;
        }
        // An entry of the same name replaces an earlier link.
        links.remove(*name);
        if (const char *hardlink = archive_entry_hardlink(entry)) {
            const std::optional<QString> target = insideName(hardlink, problem);
            const std::optional<QString> reached = target && !target->isEmpty() ? hardLinkTarget(*target, links) : std::nullopt;
            if (!reached)
                return fail(QStringLiteral("link leaving the folder: %1").arg(shown(*name)));
            // A hard link to a symbolic link is that link again at another
            // place, where its target may lead elsewhere.
            if (const auto link = links.constFind(*reached); link != links.constEnd()) {
                links.insert(*name, *link);
                if (!linksStayInside(links))
                    return fail(QStringLiteral("link leaving the folder: %1").arg(shown(*name)));
            }
            archive_entry_set_hardlink(entry, QFile::encodeName(root + QLatin1Char('/') + *target).constData());
        } else {
            switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
            case AE_IFDIR:
                break;
            case AE_IFLNK: {
                const char *target = archive_entry_symlink(entry);
                links.insert(*name, target ? QString::fromUtf8(target) : QString());
                if (!linksStayInside(links))
                    return fail(QStringLiteral("link leaving the folder: %1").arg(shown(*name)));
                break;
            }
            default:
                return fail(QStringLiteral("special file: %1").arg(shown(*name)));
            }
        }
        archive_entry_set_pathname(entry, QFile::encodeName(root + QLatin1Char('/') + *name).constData());
        // Never set-id, never writable by others.
        const mode_t perm = archive_entry_perm(entry) & 0755;
        archive_entry_set_perm(entry, perm | (archive_entry_filetype(entry) == AE_IFDIR ? 0700 : 0600));

        // What the entry takes when unpacked is its apparent size: a sparse
        // entry's holes are data too for whoever copies or reads the tree.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.unpackedBytes - unpacked)
            return fail(QStringLiteral("unpacked size over the limit"));
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return fail(QString::fromUtf8(archive_error_string(out.get())));
        qint64 extent = 0;
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(in.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                return fail(QString::fromUtf8(archive_error_string(in.get())));
            // Counted to the end of each block, holes before it included.
            extent = std::max(extent, qint64(offset) + qint64(size));
            if (offset < 0 || extent > limits.unpackedBytes - unpacked)
                return fail(QStringLiteral("unpacked size over the limit"));
            if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                return fail(QString::fromUtf8(archive_error_string(out.get())));
        }
        unpacked += std::max<qint64>(extent, archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0);
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return fail(QString::fromUtf8(archive_error_string(out.get())));
        if (progress && archiveSize > 0)
            progress(std::min(1.0, double(archive_filter_bytes(in.get(), -1)) / double(archiveSize)));
    }
    if (archive_write_close(out.get()) < ARCHIVE_WARN)
        return fail(QString::fromUtf8(archive_error_string(out.get())));
    return true;
}
