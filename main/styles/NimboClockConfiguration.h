#pragma once

#include "main/styles/NimboClockStyleOptions.h"

#include <QMap>
#include <QVariantMap>

// Whether a cover shows a clock, in which style, with one option set per
// style so that switching styles keeps each style's choices.
struct NimboClockConfiguration
{
    bool enabled = false;
    NimboClockStyle style = NimboClockStyle::digital;
    // An entry only for styles whose options were stored.
    QMap<NimboClockStyle, NimboClockStyleOptions> styleOptions;

    bool operator==(const NimboClockConfiguration &) const = default;

    // Never fails; reads the per-style form and the older flat form.
    static NimboClockConfiguration fromSaved(const QVariantMap &saved);
    QVariantMap saved() const;

    // The options of the current style (defaults when none are stored).
    NimboClockStyleOptions options() const { return optionsFor(style); }
    NimboClockStyleOptions optionsFor(NimboClockStyle clockStyle) const;
    bool isVisible() const;
    NimboColor effectiveShadowColor() const;
};
