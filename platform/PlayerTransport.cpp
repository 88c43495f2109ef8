/*
 * Maps a player source to fixed text through two separate switches, so a new source needs a case
 * in both.
 */
#include "platform/PlayerTransport.h"

QString nimboPlayerSourceIdentifier(NimboPlayerSource source)
{
    switch (source) {
    case NimboPlayerSource::music:
        return QStringLiteral("com.apple.Music");
    case NimboPlayerSource::spotify:
        return QStringLiteral("com.spotify.client");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString nimboPlayerSourceName(NimboPlayerSource source)
{
    switch (source) {
    case NimboPlayerSource::music:
        return QStringLiteral("Apple Music");
    case NimboPlayerSource::spotify:
        return QStringLiteral("Spotify");
    }
    // An empty name here leaves shownPlayerName() empty too when playerName is.
    return {};
}
