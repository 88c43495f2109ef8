#pragma once

#include "main/rest/NimboRestScene.h"
#include "main/styles/NimboDisplayStyle.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QUuid>

class NimboDisplayStyleLibrary;
class UserDefaults;

// The style library and the custom modes carried in a configuration, with the
// identity of the computer that made it. The origin only decides whether the
// modes' display assignments are taken over; it proves nothing.
struct NimboConfigurationBackup
{
    static constexpr const char *kOriginKey = "nimboConfigurationBackupOrigin";

    QUuid origin;
    QUuid defaultStyleID;
    QList<QByteArray> styles; // each style's configuration data, in library order
    QList<NimboRestScene> modes;

    bool operator==(const NimboConfigurationBackup &) const = default;

    // Decodes and checks every style and mode; throws invalidDocument.
    QList<NimboDisplayStyle> decodedStyles() const;

    QJsonObject toJson() const;
    // Throws invalidDocument when a key is missing or a value is not understood.
    static NimboConfigurationBackup fromJson(const QJsonObject &object);

    // Records this computer's identity (on every capture) and the library and modes.
    static NimboConfigurationBackup capture(UserDefaults &defaults, const NimboDisplayStyleLibrary &library);
    // Installs the already decoded styles and merges the modes.
    void apply(UserDefaults &defaults, NimboDisplayStyleLibrary &library, const QList<NimboDisplayStyle> &styles) const;
};
