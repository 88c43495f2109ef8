#pragma once

#include "main/styles/NimboColor.h"

#include <optional>

class QComboBox;

// The five named colours of the ribbed-glass background and a custom entry.
namespace NimboRibbedPalette {

enum class Entry { deepTeal, mistBlue, pine, smokyViolet, amberTea };

NimboColor color(Entry entry);
// Fills an empty pop-up with the five named colours and "custom".
void configure(QComboBox *popUp);
// Selects the entry of exactly this colour, else the custom one.
void sync(QComboBox *popUp, const NimboColor &color);
std::optional<Entry> selected(const QComboBox *popUp);

} // namespace NimboRibbedPalette
