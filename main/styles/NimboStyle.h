#pragma once

#include "main/styles/NimboEnum.h"

// The background kind of a cover. Style dictionaries store it under
// "background"; the case order is the settings control's segment order.
enum class NimboStyle { tidalGlow, frosted, ribbed, solid, media };

template<>
struct NimboEnumCases<NimboStyle>
{
    static constexpr bool stored = true;
    static constexpr std::array<const char *, 5> names{"tidalGlow", "frosted", "ribbed", "solid", "media"};
};
