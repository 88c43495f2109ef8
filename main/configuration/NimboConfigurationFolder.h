#pragma once

#include "main/configuration/NimboConfigurationProfile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class UserDefaults;

// The folder the user connected to share profiles between computers. Its
// "bookmark" is the folder's absolute path with the links on the way to it
// resolved as it was picked, checked again at every use: still a folder, not
// a link. Only top-level regular files named "<UUID>.nimbrellaconfig" whose
// profile carries that id count; links inside it never do.
class NimboConfigurationFolder
{
public:
    static constexpr const char *kBookmarkKey = "nimboConfigurationFolderBookmark";

    struct Contents
    {
        QString name;
        QList<NimboConfigurationProfile> profiles; // in listing order
    };

    explicit NimboConfigurationFolder(UserDefaults &defaults) : m_defaults(defaults) {}

    bool isConnected() const;
    // Blocking; unreadable, foreign or mismatched files are skipped. Throws
    // when no folder is connected or it cannot be listed.
    Contents read() const;
    // Deletes the profile's file from the folder `bookmark` names, only while
    // that folder is still the connected one and the file still holds exactly
    // this profile. Throws.
    void remove(const NimboConfigurationProfile &profile, const QByteArray &bookmark) const;
    // The bookmark to store for a folder the user picked, through a link or
    // not. Throws.
    static QByteArray bookmark(const QString &folder);

private:
    static QString resolve(const std::optional<QByteArray> &bookmark);
    UserDefaults &m_defaults;
};
