/*
 * Runs AtomicFile and LockFile against real files in scratch folders and checks contents,
 * permission bits, size limits and what is left on disk. The test program also replaces fsync:
 * while a path is being watched, each sync of a folder records what that file held at that moment,
 * which makes the order of rename and sync visible. The watched path and the record are shared by
 * the whole program under one mutex, so a test arms them, writes, and disarms them again.
 */
#include "platform/AtomicFile.h"
#include "platform/LockFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What the file at `watchedPath` held each time a folder was synced.
std::mutex folderSyncMutex;
// Guarded by the mutex, like the list below. An empty path means nothing is recorded.
QByteArray watchedPath;
QList<QByteArray> seenAtFolderSync;

} // namespace

// Stands in for the C library's fsync in this test program, so that a test
// sees which folders were synced and when.
extern "C" int fsync(int fd)
{
    // Only folders are recorded; syncs of ordinary files go straight through.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::lock_guard lock(folderSyncMutex);
        if (!watchedPath.isEmpty()) {
            // Reading here causes no sync, so the function does not re-enter itself while it holds
            // the mutex. The marker keeps a missing file apart from an empty one.
            QFile file(QString::fromLocal8Bit(watchedPath));
            seenAtFolderSync << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>"));
        }
    }
    // Goes to the kernel directly, since calling fsync by name would land here again. The sync is
    // still done, and its result and errno reach the caller unchanged.
    return int(::syscall(SYS_fsync, fd));
}

TEST(AtomicFile, ReplacesWholeFileWithRequestedMode)
{
    const QString dir = TestSupport::scratchDirectory() + QStringLiteral("/a/b");
    // Neither "a" nor "b" exists yet, so missing parents have to be created too.
    ASSERT_TRUE(AtomicFile::ensureDirectory(dir, 0700));
    EXPECT_EQ(TestSupport::fileMode(dir), 0700);
    const QString path = dir + QStringLiteral("/f.json");
    ASSERT_TRUE(AtomicFile::write(path, "first"));
    ASSERT_TRUE(AtomicFile::write(path, "second"));
    const auto read = AtomicFile::read(path, 100);
    EXPECT_TRUE(read.exists);
    EXPECT_EQ(read.data, QByteArray("second"));
    // No mode was passed to either write, so 0600 is the default, and it holds after replacing a
    // file as well.
    EXPECT_EQ(TestSupport::fileMode(path), 0600);

    QString error;
    // write() does not create missing folders; it fails and fills in the error text.
    EXPECT_FALSE(AtomicFile::write(dir + QStringLiteral("/missing/f"), "x", 0600, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AtomicFile, SyncsTheFolderAfterTheRenameSoTheNewFileSurvivesAPowerCut)
{
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/settings.plist");
    // With "old" in place, a folder sync that came before the rename would record "old" instead of
    // "new".
    ASSERT_TRUE(AtomicFile::write(path, "old"));
    {
        // The lock is released before the write: write() reaches fsync on this same thread, and
        // taking the mutex twice would deadlock.
        std::lock_guard lock(folderSyncMutex);
        watchedPath = QFile::encodeName(path);
        seenAtFolderSync.clear();
    }
    ASSERT_TRUE(AtomicFile::write(path, "new"));
    std::lock_guard lock(folderSyncMutex);
    // Disarmed so that writes in later tests are not recorded.
    watchedPath.clear();
    // The folder is synced once the new file stands under the name.
    EXPECT_EQ(seenAtFolderSync, QList<QByteArray>{"new"});
}

TEST(AtomicFile, ReadIsBoundedAndTellsOversize)
{
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/big");
    // Eleven bytes against a limit of 10 give no data at all, not the first ten; a limit of 11 is
    // still enough.
    ASSERT_TRUE(AtomicFile::write(path, QByteArray(11, 'x')));
    EXPECT_TRUE(AtomicFile::read(path, 10).tooLarge);
    EXPECT_TRUE(AtomicFile::read(path, 10).data.isEmpty());
    EXPECT_FALSE(AtomicFile::read(path, 11).tooLarge);
    EXPECT_FALSE(AtomicFile::read(path + QStringLiteral(".none"), 10).exists);
}

// A file's size as the folder tells it is only where reading starts: kernel
// files say 0, and a file may grow between the look and the read.
TEST(AtomicFile, ReadsWholeFilesWhoseSizeWasNotKnownAhead)
{
    // The limit is 1 << 20, or 1,048,576 bytes, far more than this file needs. The closing newline
    // checked below shows that the end of it was read too.
    const auto status = AtomicFile::read(QStringLiteral("/proc/self/status"), 1 << 20);
    EXPECT_TRUE(status.error.isEmpty()) << status.error.toStdString();
    EXPECT_FALSE(status.tooLarge);
    EXPECT_TRUE(status.data.contains("VmRSS:")) << status.data.size();
    EXPECT_TRUE(status.data.endsWith('\n'));

    // A stated size of 0 would pass a limit of 64, so the excess has to be noticed during the read
    // itself.
    EXPECT_TRUE(AtomicFile::read(QStringLiteral("/proc/self/status"), 64).tooLarge);
}

TEST(AtomicFile, ReadDoesNotFollowSymbolicLinks)
{
    const QString dir = TestSupport::scratchDirectory();
    ASSERT_TRUE(AtomicFile::write(dir + QStringLiteral("/target"), "secret"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/target"), dir + QStringLiteral("/link")));
    // The target is a readable file well under the limit, so the link alone is the reason for the
    // error.
    const auto read = AtomicFile::read(dir + QStringLiteral("/link"), 100);
    EXPECT_TRUE(read.data.isEmpty());
    EXPECT_FALSE(read.error.isEmpty());
}

TEST(LockFile, SecondExclusiveLockIsRefusedUntilTheFirstIsReleased)
{
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/x.lock");
    // Held by pointer so that reset() can release the lock in the middle of the test.
    auto first = std::make_unique<LockFile>(path);
    ASSERT_TRUE(first->isLocked());
    // Refused although both objects belong to one process. TryOnce gives up at once; waiting here
    // would never end, since this thread holds the first lock.
    LockFile second(path, LockFile::Mode::TryOnce);
    EXPECT_FALSE(second.isLocked());
    first.reset();
    // `second` is still alive here, so a failed attempt must not leave a lock behind.
    LockFile third(path, LockFile::Mode::TryOnce);
    EXPECT_TRUE(third.isLocked());
}

TEST(AtomicFile, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe)
{
    const QString dir = TestSupport::scratchDirectory();
    const QString fifo = dir + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Without a writer an ordinary open of the pipe would wait forever.
    auto reading = std::async(std::launch::async, [&] { return AtomicFile::read(fifo, 100); });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opening a writing end lets a blocked reader go on. Without it the test could not even
        // fail, because the future's destructor waits for the reading thread.
        const int unblock = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        reading.wait();
        ::close(unblock);
        FAIL() << "reading a named pipe blocked";
    }
    const auto fromFifo = reading.get();
    // A pipe or a folder is reported as existing but unreadable, which differs from a missing
    // file.
    EXPECT_TRUE(fromFifo.exists);
    EXPECT_FALSE(fromFifo.error.isEmpty());

    const auto fromFolder = AtomicFile::read(dir, 100);
    EXPECT_TRUE(fromFolder.exists);
    EXPECT_FALSE(fromFolder.error.isEmpty());
}

// Five copies at most, and none is ever written over: past five the file
// stays where it is and the caller is told why.
TEST(AtomicFile, CopiesKeptAsideAreNeverReplaced)
{
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/settings.plist");
    // The first copy has no number: 1 gives ".unreadable", 2 gives ".unreadable-2", up to
    // ".unreadable-5".
    const auto slot = [&path](int copy) {
        return path + (copy > 1 ? QStringLiteral(".unreadable-%1").arg(copy) : QStringLiteral(".unreadable"));
    };
    for (int i = 1; i <= 5; ++i) {
        // Written anew each round because keepAside() moves the file away; the number in the text
        // ties each copy to its slot.
        ASSERT_TRUE(AtomicFile::write(path, "bad " + QByteArray::number(i)));
        EXPECT_EQ(AtomicFile::keepAside(path), slot(i));
    }
    ASSERT_TRUE(AtomicFile::write(path, "bad 6"));
    QString why;
    // The empty result means nothing was moved, and "bad 6" is still found under the original
    // name.
    EXPECT_EQ(AtomicFile::keepAside(path, &why), QString());
    EXPECT_EQ(why, QStringLiteral("5 copies are kept aside already"));
    EXPECT_EQ(AtomicFile::read(path, 100).data, "bad 6");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(AtomicFile::read(slot(i), 100).data, "bad " + QByteArray::number(i)) << i;
}

TEST(AtomicFile, StaleTemporariesGoUnlessAWriterHoldsThem)
{
    const QString dir = TestSupport::scratchDirectory();
    const QString path = dir + QStringLiteral("/events.json");
    // Only the first name should go. "held00" has the same six-character form and is spared by its
    // lock alone; ".bak" and ".unreadable" do not have that form, "other.json" belongs to another
    // file, and the last is the file itself.
    const QStringList names{QStringLiteral("events.json.a1B2c3"), QStringLiteral("events.json.held00"),
                            QStringLiteral("events.json.bak"), QStringLiteral("events.json.unreadable"),
                            QStringLiteral("other.json.a1B2c3"), QStringLiteral("events.json")};
    for (const QString &name : names)
        ASSERT_TRUE(AtomicFile::write(dir + QLatin1Char('/') + name, "x"));
    // A running writer holds its temporary file locked.
    LockFile writer(dir + QStringLiteral("/events.json.held00"));
    ASSERT_TRUE(writer.isLocked());

    // The result is the number of files removed; the held one is not counted.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path), 1);
    QStringList left = QDir(dir).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("events.json"), QStringLiteral("events.json.bak"), QStringLiteral("events.json.held00"),
                                 QStringLiteral("events.json.unreadable"), QStringLiteral("other.json.a1B2c3")}));
}

TEST(AtomicFile, FoldersItCreatesAreOwnerOnly)
{
    const QString base = TestSupport::scratchDirectory();
    // The base gets a mode unlike 0700, so the last check can tell whether it was touched.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    // Under this mask a folder made with default permissions would end up as 0755, so 0700 on
    // "bundle" shows that parents get the strict mode too. The mask belongs to the whole process
    // and is put back before the ASSERT, which could leave the test early.
    const mode_t previous = ::umask(022);
    const bool made = AtomicFile::ensureDirectory(base + QStringLiteral("/bundle/Diagnostics"), 0700);
    ::umask(previous);
    ASSERT_TRUE(made);
    EXPECT_EQ(TestSupport::fileMode(base + QStringLiteral("/bundle")), 0700);
    EXPECT_EQ(TestSupport::fileMode(base + QStringLiteral("/bundle/Diagnostics")), 0700);
    // Folders that were there already keep their mode, but the one asked for.
    EXPECT_EQ(TestSupport::fileMode(base), 0755);
}
