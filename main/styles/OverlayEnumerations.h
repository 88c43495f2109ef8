#pragma once

#include "main/styles/NimboEnum.h"

// The overlay-card enumerations that styles and the style library store by
// case name. They belong to the agenda, rest and notice code, which shares
// these definitions.

// The corner or custom point of an overlay card.
enum class NimboOverlayCardPosition { topRight, topLeft, bottomRight, bottomLeft, bottomCenter, custom };
// The corner of a rest-reminder card.
enum class NimboRestReminderPosition { topLeft, topRight, bottomLeft, bottomRight };
// The two agenda cards of a cover.
enum class NimboAgendaKind { events, reminders };
// How reminder cards appear on a cover.
enum class NimboReminderVisibility { automatic, full, summary, afterRest };

template<>
struct NimboEnumCases<NimboOverlayCardPosition>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>(
        {"topRight", "topLeft", "bottomRight", "bottomLeft", "bottomCenter", "custom"});
};

template<>
struct NimboEnumCases<NimboRestReminderPosition>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>({"topLeft", "topRight", "bottomLeft", "bottomRight"});
};

template<>
struct NimboEnumCases<NimboAgendaKind>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>({"events", "reminders"});
};

template<>
struct NimboEnumCases<NimboReminderVisibility>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>({"automatic", "full", "summary", "afterRest"});
};
