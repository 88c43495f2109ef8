/*
 * Works out the set of displays that get a card and, for an automatic target, which display to
 * remember. compute() is the way in: without a scheduled override it runs withoutOverride() once,
 * otherwise it splits the displays into two requests, runs each and merges the results.
 * withoutOverride() filters the displays, lets the target pick through selectedDisplays(), then
 * applies the per-style switches. Nothing is kept between calls; the earlier automatic choice
 * comes in through the request.
 */
#include "main/cards/NimboCardDestinations.h"

#include "platform/UserDefaults.h"

namespace NimboCardDestinations {

using Mode = NimboRestReminderDisplayTarget::Mode;

QStringList selectedDisplays(const NimboRestReminderDisplayTarget &target, const QStringList &connected,
                             const QSet<QString> &candidates, const std::optional<QString> &previous,
                             const std::optional<QString> &pointer)
{
    return target.selectedDisplays(connected, candidates, previous, pointer);
}

namespace {

Destination withoutOverride(const Request &r)
{
    // 1.
    QList<const Display *> eligible;
    // The pointers refer into r.among, which outlives them because the request is held by
    // reference for the whole call.
    for (const Display &d : r.among)
        if (!d.showsOnlineVideo)
            eligible.append(&d);
    QStringList eligibleIDs;
    for (const Display *d : eligible)
        eligibleIDs.append(d->id);
    // 2, 3.
    QSet<QString> covered, forcedOn, forcedOff;
    QStringList coveredInOrder;
    for (const Display *d : eligible) {
        if (!d->covered)
            continue;
        covered.insert(d->id);
        coveredInOrder.append(d->id);
        if (r.appliesLocalVisibility && d->styleVisibility)
            (*d->styleVisibility ? forcedOn : forcedOff).insert(d->id);
    }
    // 4.
    const bool fixedTarget = r.target.mode == Mode::restScope || r.target.mode == Mode::allDisplays
        || (r.target.mode == Mode::specificDisplay && r.target.displayID && eligibleIDs.contains(*r.target.displayID));
    // An automatic choice may not consider a switched-off display and so can settle on another. A
    // fixed target still sees it and loses it further down. A specific display that is not
    // eligible counts as automatic.
    const QSet<QString> candidates = fixedTarget ? covered : covered - forcedOff;
    const bool automatic = !fixedTarget;
    QStringList selection;
    if (r.globallyVisible) {
        // 6.
        std::optional<QString> pointer;
        for (const Display *d : eligible)
            if (d->containsPointer) {
                pointer = d->id;
                break;
            }
        selection = selectedDisplays(r.target, eligibleIDs, candidates, r.previous, pointer);
        // 7.
        selection.removeIf([&](const QString &id) { return forcedOff.contains(id); });
        if (r.coveredOnly) {
            selection.removeIf([&](const QString &id) { return !covered.contains(id); });
            // Falls back to the first covered display, in connected order, that is not switched
            // off: with A and B covered and A off, B is taken.
            if (selection.isEmpty())
                for (const QString &id : std::as_const(coveredInOrder))
                    if (!forcedOff.contains(id)) {
                        selection.append(id);
                        break;
                    }
        }
    }
    // 8.
    Destination destination;
    // Displays switched on by their style join even when the card is globally hidden, but they do
    // not become the remembered automatic choice by that alone.
    destination.ids = QSet<QString>(selection.begin(), selection.end()) | forcedOn;
    if (automatic && !selection.isEmpty())
        destination.automatic = selection.first();
    return destination;
}

} // namespace

Destination compute(const Request &request)
{
    if (!request.scheduledVisibility)
        return withoutOverride(request);
    // Displays showing a scheduled style keep their own switches; the others
    // follow the scheduled rest's override alone.
    Request scheduled = request, others = request;
    scheduled.among.clear();
    others.among.clear();
    for (const Display &d : request.among)
        (d.showsScheduledStyle ? scheduled : others).among.append(d);
    others.globallyVisible = *request.scheduledVisibility;
    others.appliesLocalVisibility = false;
    others.scheduledVisibility.reset();
    const Destination first = withoutOverride(others);
    if (scheduled.among.isEmpty())
        return first;
    scheduled.scheduledVisibility.reset();
    const Destination second = withoutOverride(scheduled);
    // The displays without a scheduled style have the first say on the automatic choice; the
    // identifiers of both runs are joined.
    return {first.ids | second.ids, first.automatic ? first.automatic : second.automatic};
}

NimboRestReminderDisplayTarget storedTarget(const UserDefaults &defaults, const QString &modeKey, const QString &displayKey,
                                            NimboRestReminderDisplayTarget::Mode fallback)
{
    return NimboRestReminderDisplayTarget::fromDefaults(defaults, fallback, modeKey, displayKey);
}

} // namespace NimboCardDestinations
