/*
 * Reads and writes a cover's clock settings and answers what depends on the selected clock style.
 * Options are kept per style, and the older flat form is expanded into that shape on reading, so
 * the other methods handle one shape only. Visibility and shadow colour go through options(),
 * which falls back to defaults for a style without an entry.
 */
#include "main/styles/NimboClockConfiguration.h"

#include "main/styles/StyleValues.h"

NimboClockConfiguration NimboClockConfiguration::fromSaved(const QVariantMap &saved)
{
    NimboClockConfiguration c;
    // Returns before the flat branch, which would otherwise add an entry for both styles although
    // nothing was stored.
    if (saved.isEmpty())
        return c;
    c.enabled = StyleValues::boolean(saved.value(QStringLiteral("enabled"))).value_or(false);
    c.style = StyleValues::string(saved.value(QStringLiteral("style"))) == QStringLiteral("flip")
                  ? NimboClockStyle::flip
                  : NimboClockStyle::digital;
    if (const auto styles = StyleValues::dictionary(saved.value(QStringLiteral("styles")))) {
        // Walking the known styles rather than the stored keys drops names this code does not
        // know; a later save does not write them back.
        for (NimboClockStyle clockStyle : NimboEnum::allCases<NimboClockStyle>()) {
            if (const auto options = StyleValues::dictionary(styles->value(NimboEnum::rawValue(clockStyle))))
                c.styleOptions.insert(clockStyle, NimboClockStyleOptions::fromSaved(*options));
        }
        return c;
    }
    // The older flat form kept one option set beside "enabled" and "style".
    const NimboClockStyleOptions options = NimboClockStyleOptions::fromSaved(saved);
    c.styleOptions.insert(NimboClockStyle::digital, options);
    c.styleOptions.insert(NimboClockStyle::flip, options);
    // Tests the raw map, because the parsed options already hold a default card palette and no
    // longer show whether one was stored.
    if (!saved.contains(QStringLiteral("cardPalette")) && !options.usesLightInk())
        c.styleOptions[NimboClockStyle::flip].cardPalette = NimboColorPreset::white; // dark digits, white cards
    return c;
}

QVariantMap NimboClockConfiguration::saved() const
{
    QVariantMap styles;
    for (auto it = styleOptions.cbegin(); it != styleOptions.cend(); ++it)
        styles.insert(NimboEnum::rawValue(it.key()), it.value().saved());
    // The styles key is written even when its map is empty; it is what fromSaved uses to tell this
    // form from the flat one.
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("style"), NimboEnum::rawValue(style)},
        {QStringLiteral("styles"), styles},
    };
}

NimboClockStyleOptions NimboClockConfiguration::optionsFor(NimboClockStyle clockStyle) const
{
    // value() returns a default without inserting it, so asking for a style does not create an
    // entry that would then be saved.
    return styleOptions.value(clockStyle, NimboClockStyleOptions());
}

bool NimboClockConfiguration::isVisible() const
{
    return enabled && options().opacity > 0;
}

NimboColor NimboClockConfiguration::effectiveShadowColor() const
{
    const NimboClockStyleOptions current = options();
    if (current.shadowColor)
        return *current.shadowColor;
    // The flip style gets black whatever its ink; only the digital style picks the shade opposite
    // to its ink, such as black under light digits.
    if (style == NimboClockStyle::flip)
        return NimboColor::black();
    return current.usesLightInk() ? NimboColor::black() : NimboColor::white();
}
