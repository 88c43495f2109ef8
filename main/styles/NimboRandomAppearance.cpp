/*
 * Reads and writes the random background settings and draws the kind for a rest from them.
 * fromDefaults() starts from the header's defaults and replaces them field by field, and save()
 * writes the same three keys back. choose() narrows the kinds through availableStyles() and pool()
 * before it draws. The previous kind comes in as an argument, so the caller has to remember it
 * between rests.
 */
#include "main/styles/NimboRandomAppearance.h"

#include "main/styles/StyleValues.h"
#include "platform/UserDefaults.h"

#include <QRandomGenerator>

#include <algorithm>

QSet<NimboStyle> NimboRandomAppearance::allStyles()
{
    const QList<NimboStyle> all = NimboEnum::allCases<NimboStyle>();
    return QSet<NimboStyle>(all.begin(), all.end());
}

NimboRandomAppearance NimboRandomAppearance::fromDefaults(const UserDefaults &defaults)
{
    NimboRandomAppearance r;
    // 1.
    const auto stored = StyleValues::dictionary(defaults.value(QLatin1String(kDefaultsKey)));
    if (!stored)
        return r;
    // 2.
    r.enabled = StyleValues::boolean(stored->value(QStringLiteral("enabled"))).value_or(false);
    r.usesAllStyles = StyleValues::boolean(stored->value(QStringLiteral("usesAllStyles"))).value_or(true);
    // 3. Only an array made wholly of strings counts; unknown names are skipped.
    const QVariant selected = stored->value(QStringLiteral("selectedStyles"));
    if (selected.typeId() == QMetaType::QVariantList) {
        const QVariantList names = selected.toList();
        const bool allStrings = std::all_of(names.begin(), names.end(),
                                            [](const QVariant &v) { return v.typeId() == QMetaType::QString; });
        QSet<NimboStyle> kinds;
        if (allStrings)
            for (const QVariant &name : names)
                if (const auto kind = NimboEnum::fromRawValue<NimboStyle>(name.toString()))
                    kinds.insert(*kind);
        // The set stays empty for a mixed array or when no name is known. The full default set is
        // then kept rather than a selection of nothing.
        if (!kinds.isEmpty())
            r.selectedStyles = kinds;
    }
    return r;
}

void NimboRandomAppearance::save(UserDefaults &defaults) const
{
    QStringList names;
    for (NimboStyle kind : selectedStyles)
        names << NimboEnum::rawValue(kind);
    // A QSet has no fixed order, so sorting makes equal selections store the same list.
    names.sort();
    defaults.setValue(QLatin1String(kDefaultsKey), QVariantMap{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("usesAllStyles"), usesAllStyles},
        {QStringLiteral("selectedStyles"), QVariant(names).toList()},
    });
}

QList<NimboStyle> NimboRandomAppearance::availableStyles(bool hasMedia)
{
    QList<NimboStyle> styles = NimboEnum::allCases<NimboStyle>();
    if (!hasMedia)
        styles.removeAll(NimboStyle::media);
    return styles;
}

QList<NimboStyle> NimboRandomAppearance::pool(bool hasMedia) const
{
    QList<NimboStyle> styles = availableStyles(hasMedia);
    if (usesAllStyles)
        return styles;
    styles.removeIf([this](NimboStyle kind) { return !selectedStyles.contains(kind); });
    return styles;
}

NimboStyle NimboRandomAppearance::choose(NimboStyle fixed, bool hasMedia, std::optional<NimboStyle> previous) const
{
    // 1.
    if (!enabled)
        return fixed;
    // 2.-3.
    const QList<NimboStyle> candidatesPool = pool(hasMedia);
    // Happens, for example, when media is the one selected kind and there is no backdrop. A fixed
    // media kind would have nothing to show either, so frosted takes its place.
    if (candidatesPool.isEmpty()) {
        if (fixed == NimboStyle::media)
            return hasMedia ? NimboStyle::media : NimboStyle::frosted;
        return fixed;
    }
    // 4.-5.
    QList<NimboStyle> candidates = candidatesPool;
    // With frosted and solid in the pool and frosted used last, solid is the one candidate. With
    // frosted alone the list empties and the repeat at the end is accepted.
    if (previous)
        candidates.removeAll(*previous);
    if (!candidates.isEmpty())
        return candidates.at(int(QRandomGenerator::system()->bounded(quint32(candidates.size()))));
    // 6.
    return candidatesPool.first();
}
