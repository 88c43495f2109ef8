#include "platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::setUpAllocator()
{
#if defined(__GLIBC__)
    constexpr int kLargeBlockBytes = 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

void FreedMemory::release()
{
#if defined(__GLIBC__)
    // Every thread's arena too: replies the X connection's reader thread
    // received stay in its own.
    ::malloc_trim(0);
#endif
}
