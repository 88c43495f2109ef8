/*
 * Maps a store status to a fixed number; failed leaves the switch for -25299.
 */
#include "platform/SecretStore.h"

int SecretStore::code(Status status)
{
    switch (status) {
    case Status::ok: return 0;
    case Status::notFound: return -25300;
    case Status::locked: return -25308;
    case Status::unavailable: return -25291;
    case Status::failed: break;
    }
    return -25299;
}
