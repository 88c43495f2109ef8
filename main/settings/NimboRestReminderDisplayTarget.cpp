/*
 * Converts a display choice to and from stored settings, and resolves it against the displays
 * connected at the moment. One table of names serves writing, reading and listing, so the three
 * cannot disagree. Loading goes through make, which drops the identifier from modes that have no
 * use for it. Resolving leaves the target unchanged, so a specific display that is unplugged stays
 * chosen and counts again once it is back.
 */
#include "main/settings/NimboRestReminderDisplayTarget.h"

#include "platform/UserDefaults.h"

namespace {

// These names are what the settings store: after a rename, a value saved under the old name loads
// as the fallback.
constexpr std::pair<NimboRestReminderDisplayTarget::Mode, const char *> kModes[] = {
    {NimboRestReminderDisplayTarget::Mode::automatic, "automatic"},
    {NimboRestReminderDisplayTarget::Mode::restScope, "restScope"},
    {NimboRestReminderDisplayTarget::Mode::allDisplays, "allDisplays"},
    {NimboRestReminderDisplayTarget::Mode::specificDisplay, "specificDisplay"},
};

} // namespace

QString NimboRestReminderDisplayTarget::rawValue(Mode mode)
{
    for (const auto &[m, name] : kModes)
        if (m == mode)
            return QLatin1String(name);
    return QString();
}

std::optional<NimboRestReminderDisplayTarget::Mode> NimboRestReminderDisplayTarget::modeFromRawValue(const QString &raw)
{
    for (const auto &[m, name] : kModes)
        if (raw == QLatin1String(name))
            return m;
    return std::nullopt;
}

QStringList NimboRestReminderDisplayTarget::rawValues()
{
    QStringList names;
    for (const auto &[m, name] : kModes)
        names << QLatin1String(name);
    return names;
}

NimboRestReminderDisplayTarget NimboRestReminderDisplayTarget::fromDefaults(const UserDefaults &defaults, Mode fallback,
                                                                            const QString &modeKey,
                                                                            const QString &displayKey)
{
    const QVariant storedMode = defaults.value(modeKey);
    // A value that is not a string is treated like a missing one, and so is a name the table
    // lacks.
    const Mode mode = storedMode.typeId() == QMetaType::QString
        ? modeFromRawValue(storedMode.toString()).value_or(fallback)
        : fallback;
    const QVariant storedID = defaults.value(displayKey);
    std::optional<QString> id;
    if (storedID.typeId() == QMetaType::QString)
        id = storedID.toString();
    // A stored specificDisplay with a missing or empty identifier becomes automatic here, not
    // `fallback`.
    return make(mode, id);
}

void NimboRestReminderDisplayTarget::save(UserDefaults &defaults, const QString &modeKey, const QString &displayKey) const
{
    defaults.setValue(modeKey, rawValue(mode));
    if (displayID)
        defaults.setValue(displayKey, *displayID);
    else
        defaults.remove(displayKey);
}

bool NimboRestReminderDisplayTarget::usesAutomaticDisplay(const QStringList &connected) const
{
    if (mode == Mode::automatic)
        return true;
    return mode == Mode::specificDisplay && (!displayID || !connected.contains(*displayID));
}

QStringList NimboRestReminderDisplayTarget::selectedDisplays(const QStringList &connected, const QSet<QString> &covered,
                                                             const std::optional<QString> &previous,
                                                             const std::optional<QString> &pointer) const
{
    QStringList coveredList;
    for (const QString &id : connected)
        if (covered.contains(id))
            coveredList << id;
    if (coveredList.isEmpty())
        return {};
    switch (mode) {
    case Mode::restScope:
        return coveredList;
    case Mode::allDisplays:
        return connected;
    case Mode::specificDisplay:
        // The chosen display is returned even if it is not covered itself; it is enough that some
        // connected display is.
        if (displayID && connected.contains(*displayID))
            return {*displayID};
        // An unplugged choice falls through to the automatic one. With A and B connected, only B
        // covered, no previous display and the pointer on A, the result is B.
        break;
    case Mode::automatic:
        break;
    }
    for (const std::optional<QString> &candidate : {previous, pointer})
        if (candidate && coveredList.contains(*candidate))
            return {*candidate};
    return {coveredList.first()};
}
