/*
 * Builds an ordered fallback list of font families in which some family can draw the wanted
 * weight. families() decides on the digits' family first, then looks for one in the locale's
 * writing system, and both choices rest on hasFaceNear(). Font data comes through the two
 * catalogue functions, which are queried anew on each call; nothing is cached.
 */
#include "main/styles/WeightedFamilies.h"

#include <algorithm>
#include <cstdlib>

namespace {

// `Any` stands for a locale that needs no family of its own script. `regions` is in order of
// preference, since its index becomes the rank in families().
struct Script
{
    QFontDatabase::WritingSystem system = QFontDatabase::Any;
    // The name endings of the families drawn for the locale's region, as the
    // CJK families name their regional designs.
    QStringList regions;
};

Script scriptOf(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Chinese: {
        // A script named by the locale decides alone; the territory counts only when the script is
        // left open. So Traditional script with mainland China is traditional, and Simplified
        // script with Taiwan is simplified.
        const bool traditional = locale.script() == QLocale::TraditionalChineseScript
            || (locale.script() == QLocale::AnyScript
                && (locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong
                    || locale.territory() == QLocale::Macao));
        if (traditional)
            return {QFontDatabase::TraditionalChinese,
                    locale.territory() == QLocale::HongKong ? QStringList{QStringLiteral(" HK"), QStringLiteral(" TC")}
                                                            : QStringList{QStringLiteral(" TC"), QStringLiteral(" HK")}};
        return {QFontDatabase::SimplifiedChinese, {QStringLiteral(" SC")}};
    }
    case QLocale::Japanese:
        return {QFontDatabase::Japanese, {QStringLiteral(" JP")}};
    case QLocale::Korean:
        return {QFontDatabase::Korean, {QStringLiteral(" KR")}};
    default:
        return {};
    }
}

} // namespace

// The weights list has one entry per style, so a weight repeats when a family has, say, both an
// upright and an italic style of it. Callers only test for membership.
WeightedFamilies::Catalogue WeightedFamilies::installed()
{
    return {[](QFontDatabase::WritingSystem system) {
                QStringList usable;
                const QStringList all = QFontDatabase::families(system);
                for (const QString &family : all)
                    if (!QFontDatabase::isPrivateFamily(family) && !QFontDatabase::isFixedPitch(family))
                        usable << family;
                return usable;
            },
            [](const QString &family) {
                QList<int> weights;
                const QStringList styles = QFontDatabase::styles(family);
                for (const QString &style : styles)
                    weights << QFontDatabase::weight(family, style);
                return weights;
            }};
}

// Both functions are called without a check, so a catalogue passed in must have both set.
WeightedFamilies::WeightedFamilies(Catalogue catalogue) : m_catalogue(std::move(catalogue)) {}

bool WeightedFamilies::hasFaceNear(const QString &family, int weight) const
{
    const QList<int> faces = m_catalogue.weights(family);
    // A thin or light weight needs a face lighter than regular.
    return std::any_of(faces.cbegin(), faces.cend(), [&](int face) {
        // Asked for 300, a face of 100 will do but one of 400 will not, though it is only 100
        // away. Asked for 700, faces from 600 to 800 will do. A family without faces never
        // matches.
        return weight < QFont::Normal ? face < QFont::Normal : std::abs(face - weight) <= 100;
    });
}

QString WeightedFamilies::digitsFamily(const QString &family, int weight) const
{
    if (hasFaceNear(family, weight))
        return {};
    const QStringList candidates = m_catalogue.families(QFontDatabase::Latin);
    // The first match in catalogue order wins, not the one nearest in weight.
    for (const QString &candidate : candidates)
        if (candidate.contains(QLatin1String("Sans")) && hasFaceNear(candidate, weight))
            return candidate;
    return {};
}

QStringList WeightedFamilies::families(const QString &resolved, int weight, const QLocale &locale) const
{
    const bool resolvedHasFace = hasFaceNear(resolved, weight);
    QStringList families;
    // Digits first, then the script's characters, which the digits' family
    // may lack; the system family catches the rest.
    families << (resolvedHasFace ? resolved : digitsFamily(resolved, weight));
    const Script script = scriptOf(locale);
    const QStringList candidates = script.system != QFontDatabase::Any ? m_catalogue.families(script.system) : QStringList();
    // No script family is needed when `resolved` has the weight and itself covers the script.
    if (script.system != QFontDatabase::Any && !(resolvedHasFace && candidates.contains(resolved))) {
        QStringList weighted;
        for (const QString &candidate : candidates)
            if (hasFaceNear(candidate, weight))
                weighted << candidate;
        // The region's design, then any sans-serif, then any.
        const auto rank = [&](const QString &family) {
            for (qsizetype i = 0; i < script.regions.size(); ++i)
                if (family.endsWith(script.regions.at(i)))
                    return int(i);
            // For Hong Kong, " HK" ranks 0, " TC" 1, another family with "Sans" in its name 2 and
            // the rest 3.
            return int(script.regions.size()) + (family.contains(QLatin1String("Sans")) ? 0 : 1);
        };
        // A stable sort keeps the catalogue's order among families of equal rank.
        std::stable_sort(weighted.begin(), weighted.end(),
                         [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
        if (!weighted.isEmpty())
            families << weighted.first();
    }
    families << resolved;
    // digitsFamily() gives an empty string when it finds nothing. Duplicates keep their first
    // place, so a `resolved` that has the face stays in front instead of moving to the end.
    families.removeAll(QString());
    families.removeDuplicates();
    // An empty list tells the caller that there is nothing to add to `resolved`.
    if (families == QStringList{resolved})
        return {};
    return families;
}
