#pragma once

#include <QList>

#include <cstddef>
#include <cstdint>
#include <vector>

// The pages of files (code, read-only data, fonts) this process has in
// memory, read from the kernel's page map, so that what one passing task
// brought in can be given back once it is over: the code and data a rest
// ran would otherwise stay resident for the rest of the program's run.
// Linux only; elsewhere a snapshot is empty and nothing is given back.
class ResidentFilePages
{
public:
    // The file pages resident now in every mapping the process cannot write.
    static ResidentFilePages now();

    // Asks the kernel to reclaim the file pages resident now that were not
    // in `before`. Reclaiming loses nothing: a page is read from its file
    // again when next used; pages other processes map too are left alone.
    // Returns the bytes asked for.
    static std::size_t pageOutAddedSince(const ResidentFilePages &before);

    std::size_t residentBytes() const;

private:
    struct Mapping
    {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        std::uint64_t offset = 0;
        std::uint64_t inode = 0;
        std::vector<bool> resident;
    };
    std::vector<Mapping> m_mappings;
};
