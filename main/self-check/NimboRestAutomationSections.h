#pragma once

class Nimbrella;

// Sections of the rest automation scenario that check one area each: the
// status menu's layout, the rest scope, rest power and keep-awake. Each
// returns false at its first unmet expectation; the scenario puts back
// what they change.
namespace NimboRestAutomationSections {

bool statusMenuLayout(Nimbrella &c);
bool restDisplayScope(Nimbrella &c);
bool restPowerMode(Nimbrella &c);
bool keepAwakeFromMenu(Nimbrella &c);
bool keepAwakeTools(Nimbrella &c);

} // namespace NimboRestAutomationSections
