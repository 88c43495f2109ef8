#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The four-character codes a player's scripting definition (an sdef XML
// document inside its application bundle) gives to the few properties,
// enumerators, classes and commands the player card needs. A player whose
// definition lacks a required term has no dictionary.
struct NimboPlayerDictionary
{
    struct Command
    {
        quint32 eventClass = 0;
        quint32 eventID = 0;
        bool operator==(const Command &) const = default;
    };
    struct Artwork
    {
        quint32 artworkClass = 0;
        quint32 rawData = 0;
        std::optional<quint32> persistentID;
        std::optional<quint32> databaseID;
        std::optional<quint32> album;
        std::optional<quint32> duration;
        bool operator==(const Artwork &) const = default;
    };

    quint32 playerState = 0;
    quint32 playing = 0;
    quint32 paused = 0;
    quint32 currentTrack = 0;
    quint32 trackName = 0;
    std::optional<quint32> artist;
    std::optional<quint32> volume;
    std::optional<quint32> mute;
    std::optional<Artwork> artwork;
    std::optional<quint32> playerPosition;
    bool canSetPlayerPosition = false;
    std::optional<quint32> trackDuration;
    Command playPause;
    Command next;
    Command previous;

    bool operator==(const NimboPlayerDictionary &) const = default;

    // Nothing when the bytes are not XML or a required term is missing.
    // External entities are never loaded.
    static std::optional<NimboPlayerDictionary> fromData(const QByteArray &data);
    // Four bytes of printable ASCII, the first in the most significant place.
    static std::optional<quint32> code(const QString &text);
    // Reads the definition of the application bundle at `bundle`: the resource
    // its Info.plist names under "OSAScriptingDefinition", else its first
    // ".sdef" resource; at most 1 MiB.
    static std::optional<NimboPlayerDictionary> load(const QString &bundle);

    static constexpr qint64 maximumDefinitionBytes = 1024 * 1024;
};
