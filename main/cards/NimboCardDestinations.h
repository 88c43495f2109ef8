#pragma once

#include "main/settings/NimboRestReminderDisplayTarget.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class UserDefaults;

// Which covered displays receive a card that is not shown everywhere (the
// rest reminder cards, the player card): the display target, the global and
// per-style switches and a scheduled rest's override, with an automatic choice
// that stays on its display while that display stays covered.
namespace NimboCardDestinations {

// What the computation needs to know of one connected display.
struct Display
{
    QString id;
    // Its cover shows the online-video cover: it never receives a card.
    bool showsOnlineVideo = false;
    bool covered = false;
    // The style in force there has its own switch for the card.
    std::optional<bool> styleVisibility;
    // It shows a style chosen by the running scheduled rest.
    bool showsScheduledStyle = false;
    bool containsPointer = false;
};

struct Request
{
    NimboRestReminderDisplayTarget target;
    QList<Display> among; // in connected order
    std::optional<QString> previous;
    bool globallyVisible = false;
    bool appliesLocalVisibility = false;
    std::optional<bool> scheduledVisibility;
    bool coveredOnly = false;
};

struct Destination
{
    QSet<QString> ids;
    // Set only when the display was chosen automatically; remembered by the
    // caller and passed back as `previous`.
    std::optional<QString> automatic;
    bool operator==(const Destination &) const = default;
};

Destination compute(const Request &request);

// The displays of `connected` to show the cards on, given which of them may
// (`candidates`), the one that showed them before and the one under the pointer.
QStringList selectedDisplays(const NimboRestReminderDisplayTarget &target, const QStringList &connected,
                             const QSet<QString> &candidates, const std::optional<QString> &previous,
                             const std::optional<QString> &pointer);

// A stored target: an unknown mode gives `fallback`; a specific display
// without an identifier becomes automatic.
NimboRestReminderDisplayTarget storedTarget(const UserDefaults &defaults, const QString &modeKey, const QString &displayKey,
                                            NimboRestReminderDisplayTarget::Mode fallback);

} // namespace NimboCardDestinations
