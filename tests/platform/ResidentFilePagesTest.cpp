#include "platform/ResidentFilePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::size_t kPage = std::size_t(::sysconf(_SC_PAGESIZE));
constexpr std::size_t kPages = 64;

bool inMemory(const void *address)
{
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const bool read = fd >= 0
        && ::pread(fd, &entry, sizeof entry, off_t(reinterpret_cast<std::uintptr_t>(address) / kPage * sizeof entry)) == sizeof entry;
    if (fd >= 0)
        ::close(fd);
    return read && (entry >> 63) & 1;
}

// Reads a byte of each page in [first, last), so that it is in memory.
int touch(const char *base, std::size_t first, std::size_t last)
{
    int sum = 0;
    for (std::size_t page = first; page < last; ++page)
        sum += *static_cast<const volatile char *>(base + page * kPage);
    return sum;
}

class ResidentFilePagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Beside the test program rather than in the temporary folder, which
        // may be memory itself: pages of a memory file are not reclaimed.
        folder.emplace(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/pages-XXXXXX"));
        ASSERT_TRUE(folder->isValid());
        struct statfs fs {};
        ASSERT_EQ(::statfs(QFile::encodeName(folder->path()).constData(), &fs), 0);
        if (fs.f_type == TMPFS_MAGIC)
            GTEST_SKIP() << "the build folder is in memory";
    }
    void TearDown() override
    {
        for (auto [address, length] : maps)
            ::munmap(address, length);
        for (int fd : files)
            ::close(fd);
    }
    // A new file of kPages pages of `fill`, mapped.
    char *map(char fill, int protection, int flags)
    {
        QFile file(folder->filePath(QString::number(files.size())));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(qsizetype(kPages * kPage), fill)) != qint64(kPages * kPage))
            return nullptr;
        file.close();
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        files.push_back(fd);
        // Written pages must reach the disk before the kernel may drop them.
        if (::fsync(fd) != 0)
            return nullptr;
        void *address = ::mmap(nullptr, kPages * kPage, protection, flags, fd, 0);
        if (address == MAP_FAILED)
            return nullptr;
        maps.push_back({address, kPages * kPage});
        return static_cast<char *>(address);
    }

    std::optional<QTemporaryDir> folder;
    std::vector<int> files;
    std::vector<std::pair<void *, std::size_t>> maps;
};

} // namespace

// Each file is a mapping of its own: the kernel reclaims a file's pages in the
// blocks it read them in, which may be larger than a page.
TEST_F(ResidentFilePagesTest, GivesBackOnlyTheFilePagesBroughtInSinceTheSnapshot)
{
    char *used = map('a', PROT_READ, MAP_PRIVATE);
    char *mappedOnly = map('b', PROT_READ, MAP_PRIVATE);
    char *copied = map('c', PROT_READ | PROT_WRITE, MAP_PRIVATE);
    ASSERT_TRUE(used && mappedOnly && copied);
    touch(used, 0, kPages);

    const ResidentFilePages snapshot = ResidentFilePages::now();
    EXPECT_GE(snapshot.residentBytes(), kPages * kPage);
    // Brought in since: a mapping's pages read for the first time, a new
    // mapping's, and private copies written in a writable mapping.
    touch(mappedOnly, 0, kPages);
    char *later = map('d', PROT_READ, MAP_SHARED);
    ASSERT_TRUE(later);
    touch(later, 0, kPages);
    std::memset(copied, 'C', kPages * kPage);
    for (std::size_t page = 0; page < kPages; ++page)
        ASSERT_TRUE(inMemory(mappedOnly + page * kPage) && inMemory(later + page * kPage)) << "page " << page;

    EXPECT_GE(ResidentFilePages::pageOutAddedSince(snapshot), 2 * kPages * kPage);

    for (std::size_t page = 0; page < kPages; ++page) {
        EXPECT_TRUE(inMemory(used + page * kPage)) << "page " << page;
        EXPECT_FALSE(inMemory(mappedOnly + page * kPage)) << "page " << page;
        EXPECT_FALSE(inMemory(later + page * kPage)) << "page " << page;
        EXPECT_TRUE(inMemory(copied + page * kPage)) << "page " << page;
    }
    // Nothing is lost: what was given back is read again, the copies are kept.
    for (std::size_t page = 0; page < kPages; ++page) {
        ASSERT_EQ(mappedOnly[page * kPage], 'b');
        ASSERT_EQ(later[page * kPage + kPage - 1], 'd');
        ASSERT_EQ(copied[page * kPage], 'C');
    }
}
