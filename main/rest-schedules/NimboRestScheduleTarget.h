#pragma once

#include "main/rest-schedules/NimboRestScheduleRule.h"

#include <QList>
#include <QSet>

// A due rule's saved style and the displays it puts it on.
struct NimboRestScheduleStylePlan
{
    NimboRestScheduleScope scope = NimboRestScheduleScope::selected;
    QSet<QString> displayIdentifiers;
    QUuid styleID;
    bool operator==(const NimboRestScheduleStylePlan &) const = default;
};

// The rules due at one instant merged into one request: which displays to
// cover and how the covers look.
struct NimboRestScheduleTarget
{
    bool includesAllDisplays = false;
    bool includesConfiguredScope = false;
    QSet<QString> displayIdentifiers;
    std::optional<NimboStyle> appearance;
    std::optional<NimboRestScheduleText> textOverride;
    std::optional<NimboRestScheduleOverlays> overlayOverrides;
    QList<NimboRestScheduleStylePlan> stylePlans;

    bool operator==(const NimboRestScheduleTarget &) const = default;

    // `rules` in the store's order.
    static NimboRestScheduleTarget from(const QList<NimboRestScheduleRule> &rules);
    static NimboRestScheduleTarget all();
    static NimboRestScheduleTarget selected();
};
