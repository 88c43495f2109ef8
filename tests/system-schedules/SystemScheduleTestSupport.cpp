/*
 * Puts an encoded snapshot straight into the store's file, after ensuring its folder.
 */
#include "SystemScheduleTestSupport.h"

#include "platform/AtomicFile.h"

void StoreFixture::put(const NimboSystemScheduleSnapshot &snapshot) const
{
    AtomicFile::ensureDirectory(folder);
    AtomicFile::write(store.filePath(), snapshot.encoded());
}
