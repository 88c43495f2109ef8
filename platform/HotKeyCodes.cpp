#include "platform/HotKeyCodes.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>


namespace HotKeyCodes {

namespace {

struct Key
{
    quint32 code;
    quint32 keysym;
};

// The stored codes name places on the keyboard; these are the same places as
// the kernel numbers them (the X11 and Wayland key code less 8).
constexpr std::pair<quint32, quint32> kPlaces[] = {
    {0, 30}, {1, 31}, {2, 32}, {3, 33}, {4, 35}, {5, 34}, {6, 44}, {7, 45}, {8, 46}, {9, 47}, {11, 48},
    {12, 16}, {13, 17}, {14, 18}, {15, 19}, {16, 21}, {17, 20}, {18, 2}, {19, 3}, {20, 4}, {21, 5},
    {22, 7}, {23, 6}, {24, 13}, {25, 10}, {26, 8}, {27, 12}, {28, 9}, {29, 11}, {30, 27}, {31, 24},
    {32, 22}, {33, 26}, {34, 23}, {35, 25}, {37, 38}, {38, 36}, {39, 40}, {40, 37}, {41, 39}, {42, 43},
    {43, 51}, {44, 53}, {45, 49}, {46, 50}, {47, 52}, {50, 41},
    {36, 28}, {48, 15}, {49, 57}, {51, 14}, {53, 1}, {117, 111}, {123, 105}, {124, 106}, {125, 108},
    {126, 103}, {122, 59}, {120, 60}, {99, 61}, {118, 62}, {96, 63}, {97, 64}, {98, 65}, {100, 66},
    {101, 67}, {109, 68}, {103, 87}, {111, 88},
    // The keypad (its Clear key sits where Num Lock is, and is left out: a
    // lock key is no shortcut key).
    {65, 83}, {67, 55}, {69, 78}, {75, 98}, {76, 96}, {78, 74}, {81, 117}, {82, 82}, {83, 79}, {84, 80},
    {85, 81}, {86, 75}, {87, 76}, {88, 77}, {89, 71}, {91, 72}, {92, 73},
    // The ISO key beside the left Shift; the JIS yen, underscore, keypad comma, eisu and kana keys.
    {10, 86}, {93, 124}, {94, 89}, {95, 121}, {102, 123}, {104, 122},
};
constexpr quint32 kXkbOffset = 8;

// The ANSI letter, digit and punctuation keys, the named keys, then the
// keypad as it types with Num Lock on. The ISO and JIS keys type different
// things on each layout, so only the layout names them.
constexpr Key kKeys[] = {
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
    {65, XKB_KEY_KP_Decimal}, {67, XKB_KEY_KP_Multiply}, {69, XKB_KEY_KP_Add}, {75, XKB_KEY_KP_Divide},
    {76, XKB_KEY_KP_Enter}, {78, XKB_KEY_KP_Subtract}, {81, XKB_KEY_KP_Equal}, {82, XKB_KEY_KP_0},
    {83, XKB_KEY_KP_1}, {84, XKB_KEY_KP_2}, {85, XKB_KEY_KP_3}, {86, XKB_KEY_KP_4}, {87, XKB_KEY_KP_5},
    {88, XKB_KEY_KP_6}, {89, XKB_KEY_KP_7}, {91, XKB_KEY_KP_8}, {92, XKB_KEY_KP_9},
};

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

std::optional<quint32> xkbKeycode(quint32 code)
{
    for (const auto &[stored, place] : kPlaces)
        if (stored == code)
            return place + kXkbOffset;
    return std::nullopt;
}

std::optional<quint32> codeOfXkbKeycode(quint32 keycode)
{
    for (const auto &[stored, place] : kPlaces)
        if (place + kXkbOffset == keycode)
            return stored;
    return std::nullopt;
}

bool isKeypad(quint32 code)
{
    const std::optional<quint32> sym = keysym(code);
    return sym && *sym >= XKB_KEY_KP_Space && *sym <= XKB_KEY_KP_Equal;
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
