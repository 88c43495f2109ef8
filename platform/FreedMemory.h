#pragma once

// Hands memory that was freed back to the system. The allocator keeps what a
// burst of large blocks left (a rest's screen pictures, a parsed calendar) for
// later use; after such a burst nothing here needs it soon.
namespace FreedMemory {

// Blocks of a megabyte or more (screen pictures, the X server's replies
// holding them) are taken from the system and given back as soon as freed.
// The allocator otherwise raises that bound to the largest block freed so
// far, and then keeps each later screen picture once it is freed.
// Every thread also allocates from the one heap: the pooled threads a rest's
// entrance spreads its pictures over would otherwise each keep an arena of
// their own, with the pages it holds, for the rest of the run.
void setUpAllocator();

void release();

} // namespace FreedMemory
