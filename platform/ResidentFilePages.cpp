/*
 * Snapshots which pages of read-only file mappings are in memory, and later asks the kernel to
 * reclaim those that came in since. Both now() and pageOutAddedSince() walk /proc/self/maps for
 * the mappings and look each one up in /proc/self/pagemap; the second compares the result with the
 * earlier snapshot page by page. If the page map cannot be opened, a snapshot is empty and nothing
 * is reclaimed.
 */
#include "platform/ResidentFilePages.h"

#if defined(__linux__)
#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::uint64_t kPresent = 1ull << 63;
// A page of a file or of shared memory, not a private copy of one.
constexpr std::uint64_t kFileOrShared = 1ull << 61;

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

class PageMap
{
public:
    PageMap() : m_fd(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC)) {}
    ~PageMap()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    // Which pages of [start, end) are resident pages of the file.
    std::vector<bool> residentFilePages(std::uintptr_t start, std::uintptr_t end)
    {
        // The page map holds one 64-bit entry per virtual page. With 4096-byte pages, a mapping at
        // 0x400000 starts at page 1024, so its entries begin at byte 8192.
        const std::size_t pages = (end - start) / pageSize();
        std::vector<bool> resident(pages, false);
        for (std::size_t first = 0; first < pages;) {
            const std::size_t count = std::min<std::size_t>(pages - first, m_entries.size());
            const off_t at = off_t((start / pageSize() + first) * sizeof(std::uint64_t));
            const ssize_t got = ::pread(m_fd, m_entries.data(), count * sizeof(std::uint64_t), at);
            // Pages whose entries could not be read stay false, so they count as not resident.
            if (got <= 0)
                break;
            const std::size_t read = std::size_t(got) / sizeof(std::uint64_t);
            // Both bits must be set: a present page without the second is a private copy, which
            // has no file to be read from again.
            for (std::size_t i = 0; i < read; ++i)
                resident[first + i] = (m_entries[i] & (kPresent | kFileOrShared)) == (kPresent | kFileOrShared);
            first += read;
        }
        return resident;
    }

private:
    int m_fd;
    // The parentheses give 8192 zeroed entries, where braces would give a single entry. One read
    // thus covers up to 32 MiB of 4096-byte pages.
    std::vector<std::uint64_t> m_entries = std::vector<std::uint64_t>(8192);
};

struct MapsLine
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint64_t offset = 0;
    std::uint64_t inode = 0;
    bool readable = false;
    bool writable = false;
    bool file = false;
};

// "start-end perms offset dev inode path"
bool parse(const QByteArray &line, MapsLine &out)
{
    unsigned long long start = 0, end = 0, offset = 0, inode = 0;
    char perms[5] = {};
    int pathAt = 0;
    // The device numbers are skipped and %n is not counted, so five conversions make a full line.
    // pathAt stays 0 if the scan stops before it.
    if (std::sscanf(line.constData(), "%llx-%llx %4s %llx %*x:%*x %llu %n", &start, &end, perms, &offset, &inode, &pathAt) < 5)
        return false;
    out.start = std::uintptr_t(start);
    out.end = std::uintptr_t(end);
    out.offset = offset;
    out.inode = inode;
    out.readable = perms[0] == 'r';
    out.writable = perms[1] == 'w';
    // Anonymous memory has inode 0, and names such as "[heap]" do not begin with a slash.
    out.file = inode != 0 && pathAt > 0 && pathAt < line.size() && line.at(pathAt) == '/';
    return true;
}

template <typename Each>
void eachReadOnlyFileMapping(Each each)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // Read whole before walking: the page map reads below must not see a
    // half-read list change under them.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        MapsLine m;
        // Not the gaps a library keeps between its parts, which hold no page.
        if (parse(line, m) && m.file && m.readable && !m.writable && m.end > m.start)
            each(m);
    }
}

} // namespace

ResidentFilePages ResidentFilePages::now()
{
    ResidentFilePages snapshot;
    PageMap map;
    if (!map.isOpen())
        return snapshot;
    eachReadOnlyFileMapping([&](const MapsLine &m) {
        // The values must follow the order of the fields in Mapping.
        snapshot.m_mappings.push_back({m.start, m.end, m.offset, m.inode, map.residentFilePages(m.start, m.end)});
    });
    return snapshot;
}

std::size_t ResidentFilePages::residentBytes() const
{
    std::size_t pages = 0;
    for (const Mapping &m : m_mappings)
        pages += std::size_t(std::count(m.resident.begin(), m.resident.end(), true));
    return pages * pageSize();
}

std::size_t ResidentFilePages::pageOutAddedSince(const ResidentFilePages &before)
{
    PageMap map;
    if (!map.isOpen())
        return 0;
    std::size_t asked = 0;
    eachReadOnlyFileMapping([&](const MapsLine &m) {
        // All four fields must agree. A mapping that is new or has changed its bounds finds no
        // match, so all its resident pages count as added. A match has equal bounds, hence as many
        // pages, which keeps was->resident[page] in range.
        const auto was = std::find_if(before.m_mappings.begin(), before.m_mappings.end(), [&](const Mapping &b) {
            return b.start == m.start && b.end == m.end && b.offset == m.offset && b.inode == m.inode;
        });
        const std::vector<bool> resident = map.residentFilePages(m.start, m.end);
        const auto added = [&](std::size_t page) {
            return resident[page] && (was == before.m_mappings.end() || !was->resident[page]);
        };
        for (std::size_t page = 0; page < resident.size();) {
            if (!added(page)) {
                ++page;
                continue;
            }
            // Neighbouring added pages go into one call: if pages 1 to 3 of a mapping are new,
            // page is 1, last ends at 4 and length is 12288 bytes with 4096-byte pages.
            std::size_t last = page;
            while (last < resident.size() && added(last))
                ++last;
            const std::size_t length = (last - page) * pageSize();
            // A mapping gone meanwhile fails harmlessly; reclaiming never
            // loses data, whatever mapping now lies there.
            if (::madvise(reinterpret_cast<void *>(m.start + page * pageSize()), length, MADV_PAGEOUT) == 0)
                asked += length;
            page = last;
        }
    });
    return asked;
}

#else

ResidentFilePages ResidentFilePages::now() { return {}; }
std::size_t ResidentFilePages::residentBytes() const { return 0; }
std::size_t ResidentFilePages::pageOutAddedSince(const ResidentFilePages &) { return 0; }

#endif
