/*
 * Plays no looping sound: `play` gives back a fixed reason as its failure, and both short sounds
 * are the application beep.
 */
#include "main/rest/NimboRestSoundPlayer.h"

#include <QApplication>

std::optional<QString> NimboRestSoundStandIn::play(NimboRestSound, Source, double)
{
    return QStringLiteral("Sound playback is not available.");
}

void NimboRestSoundStandIn::playRestEndSound() { QApplication::beep(); }

void NimboRestSoundStandIn::beep() { QApplication::beep(); }
