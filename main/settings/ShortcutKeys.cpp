/*
 * Turns stored key codes and modifier masks into the texts shown for shortcuts, and key events
 * back into stored codes. For display, shortcutDescription joins the modifier names with keyName,
 * which asks shortcutLayoutCharacters what the key types in the current layout and lets
 * shortcutKeyLabel choose the label. For recording, shortcutKeyCode and shortcutEventCharacters
 * read the key event, while shortcutModifierMask converts Qt's modifiers. The identifiers of
 * ShortcutOverlay also decide which settings key a binding belongs to. The tables are constant and
 * the functions keep no state of their own.
 */
#include "main/settings/ShortcutKeys.h"

#include "main/shell/Localization.h"
#include "platform/HotKeyCodes.h"
#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

namespace {

constexpr quint32 kKeypadEnterCode = 76;

// A null name marks the space key, whose label is looked up in the interface language when needed,
// since a constant table cannot hold a translated text.
struct NamedKey
{
    quint32 code;
    const char *name;
};

constexpr std::array<NamedKey, 22> kNamedKeys{{
    {36, "↩"}, {48, "⇥"}, {49, nullptr}, {51, "⌫"}, {53, "Esc"}, {117, "⌦"},
    {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"},
    {98, "F7"}, {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
    {123, "←"}, {124, "→"}, {125, "↓"}, {126, "↑"},
}};

// The US layout's character of each letter, digit and punctuation key.
constexpr std::array<std::pair<quint32, char>, 47> kAnsiKeys{{
    {0, 'A'}, {1, 'S'}, {2, 'D'}, {3, 'F'}, {4, 'H'}, {5, 'G'}, {6, 'Z'}, {7, 'X'}, {8, 'C'}, {9, 'V'},
    {11, 'B'}, {12, 'Q'}, {13, 'W'}, {14, 'E'}, {15, 'R'}, {16, 'Y'}, {17, 'T'}, {18, '1'}, {19, '2'},
    {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'}, {26, '7'}, {27, '-'}, {28, '8'},
    {29, '0'}, {30, ']'}, {31, 'O'}, {32, 'U'}, {33, '['}, {34, 'I'}, {35, 'P'}, {37, 'L'}, {38, 'J'},
    {39, '\''}, {40, 'K'}, {41, ';'}, {42, '\\'}, {43, ','}, {44, '/'}, {45, 'N'}, {46, 'M'}, {47, '.'},
    {50, '`'},
}};

// Characters a menu shows for keys that type none of their own.
constexpr std::array<std::pair<quint32, char16_t>, 22> kMenuCharacters{{
    {36, 0x000D}, {48, 0x0009}, {49, 0x0020}, {53, 0x001B}, {51, 0x0008}, {117, 0xF728},
    {126, 0xF700}, {125, 0xF701}, {123, 0xF702}, {124, 0xF703},
    {122, 0xF704}, {120, 0xF705}, {99, 0xF706}, {118, 0xF707}, {96, 0xF708}, {97, 0xF709},
    {98, 0xF70A}, {100, 0xF70B}, {101, 0xF70C}, {109, 0xF70D}, {103, 0xF70E}, {111, 0xF70F},
}};

// The modifiers in the order Qt shows them, by Qt's names: the desktop's
// names in the interface language come from Qt's translation of those, as in
// menus ("Strg" in German); the logo key is "Super" in every language.
constexpr std::array<std::pair<quint32, const char *>, 4> kModifierNames{{
    {0x100, "Meta"}, {0x1000, "Ctrl"}, {0x800, "Alt"}, {0x200, "Shift"},
}};

QString modifierName(const char *name)
{
    return qstrcmp(name, "Meta") == 0 ? QStringLiteral("Super") : QCoreApplication::translate("QShortcut", name);
}

QString keyName(quint32 code)
{
    std::optional<QString> name;
    // Larger codes skip the lookup and, like codes without a label, get the numbered text below:
    // 70000 reads "键位 70000" in Simplified Chinese.
    if (code <= 0xFFFF)
        name = shortcutKeyLabel(code, shortcutLayoutCharacters(code));
    return name.value_or(L(QStringLiteral("键位 %@"), QString::number(code)));
}

// Qt's keys whose keysyms are not their character codes.
constexpr std::array<std::pair<int, quint32>, 22> kQtKeysyms{{
    {Qt::Key_Escape, 0xff1b}, {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff0d}, {Qt::Key_Tab, 0xff09},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Delete, 0xffff}, {Qt::Key_Left, 0xff51}, {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53}, {Qt::Key_Down, 0xff54}, {Qt::Key_F1, 0xffbe}, {Qt::Key_F2, 0xffbf},
    {Qt::Key_F3, 0xffc0}, {Qt::Key_F4, 0xffc1}, {Qt::Key_F5, 0xffc2}, {Qt::Key_F6, 0xffc3},
    {Qt::Key_F7, 0xffc4}, {Qt::Key_F8, 0xffc5}, {Qt::Key_F9, 0xffc6}, {Qt::Key_F10, 0xffc7},
    {Qt::Key_F11, 0xffc8}, {Qt::Key_F12, 0xffc9},
}};

// The main keysym on the left, its keypad twin on the right. Digits are not listed, as
// keypadKeysym works them out.
constexpr std::array<std::pair<quint32, quint32>, 7> kKeypadKeysyms{{
    {XKB_KEY_period, XKB_KEY_KP_Decimal}, {XKB_KEY_asterisk, XKB_KEY_KP_Multiply}, {XKB_KEY_plus, XKB_KEY_KP_Add},
    {XKB_KEY_slash, XKB_KEY_KP_Divide}, {XKB_KEY_Return, XKB_KEY_KP_Enter}, {XKB_KEY_minus, XKB_KEY_KP_Subtract},
    {XKB_KEY_equal, XKB_KEY_KP_Equal},
}};

std::optional<quint32> qtKeysym(int key)
{
    // Qt names letter keys by their capitals, while the unshifted keysym is the small letter:
    // Key_A, 0x41, gives 0x61. Space, 0x20, lies just outside this range and is handled next.
    if (key > 0x20 && key < 0x7f)
        return quint32(QChar(key).toLower().unicode());
    if (key == Qt::Key_Space)
        return 0x20u;
    for (const auto &[qtKey, keysym] : kQtKeysyms)
        if (qtKey == key)
            return keysym;
    return std::nullopt;
}

// The keypad key that types what the keysym of another key types.
quint32 keypadKeysym(quint32 keysym)
{
    // Both runs of digits are consecutive, so the distance from 0 carries over: XKB_KEY_7 becomes
    // XKB_KEY_KP_7.
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9)
        return XKB_KEY_KP_0 + (keysym - XKB_KEY_0);
    for (const auto &[typed, keypad] : kKeypadKeysyms)
        if (typed == keysym)
            return keypad;
    // A keysym without a twin comes back unchanged, so an arrow pressed with the keypad flag is
    // looked up as the ordinary arrow.
    return keysym;
}

// Turns down spaces, control characters and lone combining marks, which would leave a label blank
// or unreadable.
bool isNameable(QChar c)
{
    return c.isLetterOrNumber() || c.isPunct() || c.isSymbol();
}

} // namespace

QString ShortcutBinding::menuKeyEquivalent() const
{
    // The table goes first because its keys have display labels of their own: without this pass
    // the left arrow would come back as the glyph ← instead of 0xF702.
    for (const auto &[keyCode, character] : kMenuCharacters)
        if (keyCode == code)
            return QString(QChar(character));
    const QString name = keyName(code);
    // A label of one character is lowered, A to a; a longer one, such as Enter or the numbered
    // fallback, gives an empty string.
    return name.size() == 1 ? name.toLower() : QString();
}

namespace ShortcutOverlays {

// fromRawValue searches this list, so the identifier of a case left out here would not be
// recognised.
QList<ShortcutOverlay> allCases()
{
    return {ShortcutOverlay::text,           ShortcutOverlay::clock,     ShortcutOverlay::reminder,
            ShortcutOverlay::snoozeReminder, ShortcutOverlay::pauseReminders, ShortcutOverlay::shortRest,
            ShortcutOverlay::openSettings,   ShortcutOverlay::statusMenu};
}

QString rawValue(ShortcutOverlay overlay)
{
    switch (overlay) {
    case ShortcutOverlay::text: return QStringLiteral("overlayText");
    case ShortcutOverlay::clock: return QStringLiteral("overlayClock");
    case ShortcutOverlay::reminder: return QStringLiteral("overlayReminder");
    case ShortcutOverlay::snoozeReminder: return QStringLiteral("overlaySnoozeReminder");
    case ShortcutOverlay::pauseReminders: return QStringLiteral("overlayPauseReminders");
    case ShortcutOverlay::shortRest: return QStringLiteral("shortRest");
    case ShortcutOverlay::openSettings: return QStringLiteral("openSettings");
    case ShortcutOverlay::statusMenu: return QStringLiteral("openStatusMenu");
    }
    // Reached only by a value outside the enumerators, since the switch covers each of them.
    return QString();
}

std::optional<ShortcutOverlay> fromRawValue(const QString &raw)
{
    for (ShortcutOverlay overlay : allCases())
        if (rawValue(overlay) == raw)
            return overlay;
    return std::nullopt;
}

QString title(ShortcutOverlay overlay)
{
    switch (overlay) {
    case ShortcutOverlay::text: return L(QStringLiteral("显示或隐藏自定义文字"));
    case ShortcutOverlay::clock: return L(QStringLiteral("显示或隐藏时钟"));
    case ShortcutOverlay::reminder: return L(QStringLiteral("创建提醒…"));
    case ShortcutOverlay::snoozeReminder: return L(QStringLiteral("稍后提醒当前项目"));
    case ShortcutOverlay::pauseReminders: return L(QStringLiteral("暂停今天的所有提醒"));
    case ShortcutOverlay::shortRest: return L(QStringLiteral("小憩一下（%@分钟）"), QStringLiteral("5"));
    case ShortcutOverlay::openSettings: return L(QStringLiteral("打开设置"));
    case ShortcutOverlay::statusMenu: return L(QStringLiteral("打开状态菜单"));
    }
    return QString();
}

} // namespace ShortcutOverlays

// The identifier alone decides: "mode.work" gives modeShortcutBindings, "openSettings" gives
// overlayShortcutBindings, and one that matches neither test counts as a display.
QString shortcutBindingsKey(const QString &id)
{
    if (id.startsWith(QLatin1String("mode.")))
        return QStringLiteral("modeShortcutBindings");
    if (ShortcutOverlays::fromRawValue(id))
        return QStringLiteral("overlayShortcutBindings");
    return QStringLiteral("displayShortcutBindings");
}

std::optional<QString> shortcutLayoutCharacters(quint32 code)
{
    // The key at that place in the layout in use; without one (no window
    // system) what it types on the US layout.
    const std::optional<quint32> keycode = HotKeyCodes::xkbKeycode(code);
    if (!keycode)
        return std::nullopt;
    // Characters are asked for before the keysym to tell two silences apart: a keysym without
    // characters is a key the layout knows but that types nothing, while neither of them means the
    // layout has no answer and the US one may stand in.
    if (const std::optional<QString> typed = KeyboardLayout::characters(*keycode))
        return typed;
    if (KeyboardLayout::keysym(*keycode))
        return std::nullopt; // a dead key or one that types nothing
    return HotKeyCodes::characters(code);
}

std::optional<QString> shortcutKeyLabel(quint32 code, const std::optional<QString> &translated)
{
    // Named keys are settled before the layout's characters are looked at, because Return, Tab and
    // Space type characters that cannot be shown.
    for (const NamedKey &key : kNamedKeys)
        if (key.code == code)
            return key.name ? QString::fromUtf8(key.name) : L(QStringLiteral("空格"));
    // The keypad's Enter types a line break; it is named as menus name it.
    if (code == kKeypadEnterCode)
        return QCoreApplication::translate("QShortcut", "Enter");
    // Only a single visible character can label a key, and it is shown as a capital: ö gives Ö.
    if (translated && translated->size() == 1 && isNameable(translated->at(0)))
        return translated->toUpper();
    // Last resort for a key whose layout character is absent or unsuitable, such as a dead key:
    // code 50 is then labelled with the backquote. Code 0 is a real entry, the A key, so a zero
    // code does not mean "no key".
    for (const auto &[keyCode, character] : kAnsiKeys)
        if (keyCode == code)
            return QString(QLatin1Char(character));
    return std::nullopt;
}

QString shortcutDescription(quint32 code, quint32 modifiers)
{
    QString text;
    // Names follow the table's order, not the size of the bits, and bits outside the table are
    // ignored: code 18 with mask 0x1300 reads "Super+Ctrl+Shift+1" on a US layout with English
    // names.
    for (const auto &[bit, name] : kModifierNames)
        if (modifiers & bit)
            text += modifierName(name) + QLatin1Char('+');
    // A keypad key is another key than the one typing the same character,
    // and menus say so the same way.
    if (HotKeyCodes::isKeypad(code))
        text += QCoreApplication::translate("QShortcut", "Num") + QLatin1Char('+');
    return text + keyName(code);
}

QStringList shortcutModifierNames()
{
    QStringList names;
    for (const auto &[bit, name] : kModifierNames)
        names << modifierName(name);
    return names;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Each modifier sets its own bit, so Control with Shift gives 0x1200, and no modifier gives 0.
quint32 shortcutModifierMask(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= HotKeyCodes::kControl;
    if (modifiers & Qt::AltModifier)
        mask |= HotKeyCodes::kOption;
    if (modifiers & Qt::ShiftModifier)
        mask |= HotKeyCodes::kShift;
    if (modifiers & Qt::MetaModifier)
        mask |= HotKeyCodes::kCommand;
    return mask;
}

// Goes from the key's place to the native keysym and last to Qt's own key. A zero scan code or
// keysym counts as not reported, and a value without a stored code falls through to the next
// source.
std::optional<quint32> shortcutKeyCode(const QKeyEvent &event)
{
    // The key's place, whatever the layout types there (Ö on a German
    // layout, & on the French digit row).
    if (const quint32 scanCode = event.nativeScanCode())
        if (const std::optional<quint32> code = HotKeyCodes::codeOfXkbKeycode(scanCode))
            return code;
    // X11 reports the keysym with Shift applied ("exclam" for Shift+1); Qt's
    // key then names the same shifted symbol, so both are tried.
    if (const quint32 native = event.nativeVirtualKey())
        if (const std::optional<quint32> code = HotKeyCodes::code(native))
            return code;
    // Qt gives keypad 7 the same key as the 7 of the digit row and tells them apart by
    // KeypadModifier alone. Without the swap to XKB_KEY_KP_7 it would be looked up as the digit
    // row's key.
    if (const std::optional<quint32> keysym = qtKeysym(event.key()))
        return HotKeyCodes::code((event.modifiers() & Qt::KeypadModifier) ? keypadKeysym(*keysym) : *keysym);
    return std::nullopt;
}

std::optional<QString> shortcutEventCharacters(const QKeyEvent &event)
{
    // Qt's key is asked before the text because the text carries the modifiers: Key_A gives "a"
    // even with Shift or Control held. The range drops keysyms such as Escape's 0xff1b, which are
    // not character codes.
    if (const std::optional<quint32> keysym = qtKeysym(event.key()); keysym && *keysym >= 0x20 && *keysym < 0x7f)
        return QString(QChar(char16_t(*keysym)));
    const QString text = event.text();
    // Ö arrives here, its Qt key being beyond ASCII, and is returned as typed; the control
    // character of Tab or Escape is refused.
    if (text.isEmpty() || !text.at(0).isPrint())
        return std::nullopt;
    return text;
}
