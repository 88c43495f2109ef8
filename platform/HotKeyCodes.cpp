#include "platform/HotKeyCodes.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <array>

namespace HotKeyCodes {

namespace {

struct Key
{
    quint32 code;
    quint32 keysym;
};

// The ANSI letter, digit and punctuation keys, then the named keys.
constexpr std::array<Key, 69> kKeys{{
    {0, XKB_KEY_a}, {1, XKB_KEY_s}, {2, XKB_KEY_d}, {3, XKB_KEY_f}, {4, XKB_KEY_h}, {5, XKB_KEY_g},
    {6, XKB_KEY_z}, {7, XKB_KEY_x}, {8, XKB_KEY_c}, {9, XKB_KEY_v}, {11, XKB_KEY_b}, {12, XKB_KEY_q},
    {13, XKB_KEY_w}, {14, XKB_KEY_e}, {15, XKB_KEY_r}, {16, XKB_KEY_y}, {17, XKB_KEY_t}, {18, XKB_KEY_1},
    {19, XKB_KEY_2}, {20, XKB_KEY_3}, {21, XKB_KEY_4}, {22, XKB_KEY_6}, {23, XKB_KEY_5}, {24, XKB_KEY_equal},
    {25, XKB_KEY_9}, {26, XKB_KEY_7}, {27, XKB_KEY_minus}, {28, XKB_KEY_8}, {29, XKB_KEY_0},
    {30, XKB_KEY_bracketright}, {31, XKB_KEY_o}, {32, XKB_KEY_u}, {33, XKB_KEY_bracketleft}, {34, XKB_KEY_i},
    {35, XKB_KEY_p}, {37, XKB_KEY_l}, {38, XKB_KEY_j}, {39, XKB_KEY_apostrophe}, {40, XKB_KEY_k},
    {41, XKB_KEY_semicolon}, {42, XKB_KEY_backslash}, {43, XKB_KEY_comma}, {44, XKB_KEY_slash}, {45, XKB_KEY_n},
    {46, XKB_KEY_m}, {47, XKB_KEY_period}, {50, XKB_KEY_grave},
    {36, XKB_KEY_Return}, {48, XKB_KEY_Tab}, {49, XKB_KEY_space}, {51, XKB_KEY_BackSpace}, {53, XKB_KEY_Escape},
    {117, XKB_KEY_Delete}, {123, XKB_KEY_Left}, {124, XKB_KEY_Right}, {125, XKB_KEY_Down}, {126, XKB_KEY_Up},
    {122, XKB_KEY_F1}, {120, XKB_KEY_F2}, {99, XKB_KEY_F3}, {118, XKB_KEY_F4}, {96, XKB_KEY_F5},
    {97, XKB_KEY_F6}, {98, XKB_KEY_F7}, {100, XKB_KEY_F8}, {101, XKB_KEY_F9}, {109, XKB_KEY_F10},
    {103, XKB_KEY_F11}, {111, XKB_KEY_F12},
}};

} // namespace

std::optional<quint32> keysym(quint32 code)
{
    for (const Key &key : kKeys)
        if (key.code == code)
            return key.keysym;
    return std::nullopt;
}

std::optional<quint32> code(quint32 keysym)
{
    const quint32 lower = xkb_keysym_to_lower(keysym);
    for (const Key &key : kKeys)
        if (key.keysym == lower)
            return key.code;
    return std::nullopt;
}

std::optional<QString> characters(quint32 code)
{
    const std::optional<quint32> sym = keysym(code);
    if (!sym)
        return std::nullopt;
    char buffer[16] = {};
    const int written = xkb_keysym_to_utf8(*sym, buffer, sizeof buffer);
    if (written <= 1)
        return std::nullopt;
    return QString::fromUtf8(buffer);
}

} // namespace HotKeyCodes
