/*
 * Pins how a numeric key code and a modifier mask turn into shortcut text, key labels, menu
 * equivalents, keysyms and X keycodes, and how the last two turn back into codes. The tests call
 * the conversions directly and share no fixture; one installs a translator for a while to compare
 * the text with Qt's own. Code 0 is the A key, so a key that is not found has to come back as an
 * empty optional and not as zero.
 */
#include "main/settings/ShortcutKeys.h"
#include "main/shell/KeyNameTranslator.h"
#include "main/shell/Localization.h"

#include "platform/HotKeyCodes.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <QCoreApplication>
#include <QKeySequence>

#include <gtest/gtest.h>

// The desktop's names, in the order Qt writes them in menus; never the
// glyphs of another system.
TEST(ShortcutKeys, DescriptionNamesTheModifiersAsTheDesktopAndQtDo)
{
    struct Case
    {
        quint32 code, modifiers;
        const char *text;
    };
    // The mask is a sum of bits: 0x100 gives Super, 0x200 Shift, 0x800 Alt and 0x1000 Ctrl. So
    // 0xB00 is 0x800 + 0x200 + 0x100 and reads Super+Alt+Shift, while 0x1200 reads Ctrl+Shift. The
    // names keep one order in the text whatever the size of their bits. In "Num++" the last plus
    // is the key itself.
    const Case cases[] = {
        {40, 0x1000 | 0x800 | 0x100, "Super+Ctrl+Alt+K"},
        {40, 0x100 | 0x200 | 0x800, "Super+Alt+Shift+K"},
        {6, 0xB00, "Super+Alt+Shift+Z"},
        {18, 0x1200, "Ctrl+Shift+1"},
        {43, 0x100, "Super+,"},
        {96, 0x800, "Alt+F5"},
        {53, 0x1000, "Ctrl+Esc"},
        {126, 0x100, "Super+↑"},
        {83, 0x1000, "Ctrl+Num+1"},
        {69, 0x900, "Super+Alt+Num++"},
        {76, 0x1000, "Ctrl+Num+Enter"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortcutDescription(c.code, c.modifiers), QString::fromUtf8(c.text)) << c.code;
    // Keys without a name: the ISO key beside Shift, and a code beyond 16 bits.
    EXPECT_EQ(shortcutDescription(10, 0x100), QStringLiteral("Super+") + L("键位 %@", QStringLiteral("10")));
    // 70000 cut to 16 bits would be 4464, so the full number in the text shows that the code is
    // not narrowed.
    EXPECT_EQ(shortcutDescription(70000, 0x800), QStringLiteral("Alt+") + L("键位 %@", QStringLiteral("70000")));

    // Qt's own shortcut texts (menus) say the same once the program's key names are installed.
    KeyNameTranslator keyNames;
    // Installed only for the two comparisons below, as a translator acts on the whole application.
    QCoreApplication::installTranslator(&keyNames);
    // Meta, Alt and Shift here match the bits of 0xB00, and Z matches code 6.
    const QKeySequence menu(Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::Key_Z);
    EXPECT_EQ(menu.toString(QKeySequence::NativeText), shortcutDescription(6, 0xB00));
    const QKeySequence keypad(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_1);
    EXPECT_EQ(keypad.toString(QKeySequence::NativeText), shortcutDescription(83, 0x1000));
    // Removed again so that tests run later in the same process do not see these key names.
    QCoreApplication::removeTranslator(&keyNames);
}

TEST(ShortcutKeys, KeyLabelsPreferFixedNamesThenTheLayoutThenTheUSKey)
{
    // The layout offers the raw escape character here, yet the fixed name wins.
    EXPECT_EQ(shortcutKeyLabel(53, QStringLiteral("\x1b")), QStringLiteral("Esc"));
    EXPECT_EQ(shortcutKeyLabel(0, QStringLiteral("q")), QStringLiteral("Q")) << "the layout's character wins";
    // Without a character from the layout, the label falls back to the US key, which for code 0 is
    // A.
    EXPECT_EQ(shortcutKeyLabel(0, std::nullopt), QStringLiteral("A"));
    EXPECT_EQ(shortcutKeyLabel(0, QStringLiteral("\t")), QStringLiteral("A")) << "a control character is no name";
    EXPECT_EQ(shortcutKeyLabel(12, QStringLiteral("ä")), QStringLiteral("Ä"));
    // Code 10 has no US name to fall back on, so no label results without a layout character, nor
    // with a text of two characters.
    EXPECT_FALSE(shortcutKeyLabel(10, std::nullopt));
    EXPECT_FALSE(shortcutKeyLabel(10, QStringLiteral("ab")));
}

TEST(ShortcutKeys, MenuKeyEquivalents)
{
    // The letter stays lower case although 0xB00 includes Shift.
    EXPECT_EQ((ShortcutBinding{40, 0xB00}.menuKeyEquivalent()), QStringLiteral("k"));
    // A function key has no printable character, so F5 is given as one private-use code point.
    EXPECT_EQ((ShortcutBinding{96, 0xB00}.menuKeyEquivalent()), QString(QChar(0xF708)));
    EXPECT_EQ((ShortcutBinding{36, 0x100}.menuKeyEquivalent()), QString(QChar(0x000D)));
    // Code 10 is described by a phrase with its number, which cannot serve as a single key, so the
    // result is empty.
    EXPECT_EQ((ShortcutBinding{10, 0x100}.menuKeyEquivalent()), QString()) << "a name longer than one character";
}

TEST(ShortcutKeys, TheKeyCodeTableGoesBothWays)
{
    struct Case
    {
        quint32 code, keysym;
    };
    // Each pair is looked up in both directions, so two codes sharing a keysym here would fail on
    // the way back.
    const Case cases[] = {{0, XKB_KEY_a},      {6, XKB_KEY_z},          {18, XKB_KEY_1},      {25, XKB_KEY_9},
                          {29, XKB_KEY_0},     {43, XKB_KEY_comma},     {50, XKB_KEY_grave},  {49, XKB_KEY_space},
                          {53, XKB_KEY_Escape}, {122, XKB_KEY_F1},      {111, XKB_KEY_F12},   {126, XKB_KEY_Up},
                          {82, XKB_KEY_KP_0},   {83, XKB_KEY_KP_1},     {92, XKB_KEY_KP_9},   {76, XKB_KEY_KP_Enter},
                          {65, XKB_KEY_KP_Decimal}, {78, XKB_KEY_KP_Subtract}};
    for (const Case &c : cases) {
        EXPECT_EQ(HotKeyCodes::keysym(c.code), std::optional<quint32>(c.keysym)) << c.code;
        EXPECT_EQ(HotKeyCodes::code(c.keysym), std::optional<quint32>(c.code)) << c.code;
    }
    // Folding works one way: the upper-case keysym finds code 0, but code 0 yields the lower-case
    // one.
    EXPECT_EQ(HotKeyCodes::code(XKB_KEY_A), std::optional<quint32>(0)) << "upper case is the same key";
    EXPECT_FALSE(HotKeyCodes::keysym(10)) << "the ISO key types something else on each layout";
    // Each place is a key of its own: the keypad's 1 beside the top row's,
    // the ISO and JIS keys.
    const std::pair<quint32, quint32> places[] = {{18, 10}, {83, 87}, {82, 90}, {76, 104}, {10, 94}, {93, 132}, {94, 97}};
    // Code 10 has a keycode, 94, though it has no keysym: a position exists whatever the layout
    // types there.
    for (const auto &[code, keycode] : places) {
        EXPECT_EQ(HotKeyCodes::xkbKeycode(code), std::optional<quint32>(keycode)) << code;
        EXPECT_EQ(HotKeyCodes::codeOfXkbKeycode(keycode), std::optional<quint32>(code)) << code;
    }
    EXPECT_TRUE(HotKeyCodes::isKeypad(83));
    EXPECT_FALSE(HotKeyCodes::isKeypad(18));
    EXPECT_FALSE(HotKeyCodes::code(XKB_KEY_Hyper_L));
    // Every digit of the display numbers has a key.
    for (quint32 code : {18u, 19u, 20u, 21u, 23u, 22u, 26u, 28u, 25u})
        EXPECT_TRUE(HotKeyCodes::keysym(code)) << code;
    EXPECT_EQ(HotKeyCodes::characters(2), std::optional<QString>(QStringLiteral("d")));
    EXPECT_FALSE(HotKeyCodes::characters(10));
}
