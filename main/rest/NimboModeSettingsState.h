#pragma once

#include "main/rest/NimboRestScene.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// Everything the Modes page of the settings window shows; the page is built
// again only when this changes.
struct NimboModeSettingsState
{
    struct Display
    {
        QString id;
        QString name;
        bool operator==(const Display &) const = default;
    };

    QString activeMode; // "daily", "meeting" or "black_screen"
    std::optional<QUuid> activeScene;
    QList<NimboRestScene> scenes;
    QSet<QUuid> modesWithEntryScript;
    QList<Display> displays;
    QHash<QUuid, QString> styleNames;
    bool canEdit = false;
    std::optional<QString> previewUnavailableReason;
    bool canCreate = false;

    bool operator==(const NimboModeSettingsState &) const = default;
};
