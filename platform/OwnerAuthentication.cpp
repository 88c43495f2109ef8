#include "platform/OwnerAuthentication.h"

#include <cstring>

void OwnerAuthentication::wipe(QByteArray &bytes)
{
    // Only an unshared buffer is wiped in place; a shared one would be copied first.
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes = QByteArray();
    else if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}
