#pragma once

// How the player card shows: text and buttons only, or with the album art
// and the track's timeline.
enum class NimboPlayerPresentation { compact, album };
