#pragma once

#include "platform/LoginItem.h"

#include <QString>
#include <QStringList>

#include <optional>

// The login item as an XDG autostart entry: a desktop entry file in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart), written atomically,
// whose Exec line runs the program's launcher.
class XdgAutostartLoginItem : public LoginItem
{
public:
    // `launcher` is the executable to start; empty when unknown.
    XdgAutostartLoginItem(QString autostartFolder, QString launcher);
    // The user's autostart folder and this process's executable.
    static XdgAutostartLoginItem forCurrentUser();

    Status status() const override;
    bool setEnabled(bool enabled, QString *error = nullptr) override;

    QString entryPath() const;
    // The entry's whole text; none when the launcher cannot be written in an
    // Exec line (control characters).
    std::optional<QString> entryText() const;
    // An Exec value running these arguments: each argument quoted when it
    // holds a reserved character, then escaped as a desktop-entry string.
    static std::optional<QString> execValue(const QStringList &arguments);

private:
    QString m_folder;
    QString m_launcher;
    // Left-over copies are looked for once a run, not at every status read.
    mutable bool m_swept = false;
};
