#pragma once

// Keeps what the program tells assistive technologies to what a person can
// meet. A screen reader queues every event and drops them all past a limit
// (Orca past 100), what it must say among them: so windows and widgets that
// are hidden send nothing while hidden, a widget shown tells of itself and
// not of each child shown with it, and a name or description set again as
// it was sends nothing. What a screen reader was told or read of a widget
// and that changed while it was hidden is told once as it shows again, so
// its copy is never stale.
namespace QuietAccessibilityEvents {
void install();
} // namespace QuietAccessibilityEvents
