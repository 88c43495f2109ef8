#pragma once

#include <QIcon>
#include <Qt>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QKeyEvent;

// One key combination of a global shortcut: the stored key code and
// modifier mask (Control 0x1000, Option 0x800, Shift 0x200, Command 0x100).
struct ShortcutBinding
{
    quint32 code = 0;
    quint32 modifiers = 0;

    bool operator==(const ShortcutBinding &) const = default;

    // The character a menu item shows for it; empty when the key has none.
    QString menuKeyEquivalent() const;
};

// The seven cover and reminder actions that have shortcuts of their own,
// in their order; the raw value is the shortcut identifier.
enum class ShortcutOverlay { text, clock, reminder, snoozeReminder, pauseReminders, shortRest, openSettings, statusMenu };

namespace ShortcutOverlays {
QList<ShortcutOverlay> allCases();
QString rawValue(ShortcutOverlay overlay);
std::optional<ShortcutOverlay> fromRawValue(const QString &raw);
QString title(ShortcutOverlay overlay);
} // namespace ShortcutOverlays

// The settings key holding a shortcut's own binding: modes, the seven
// actions, and everything else (displays, all displays) each have one.
QString shortcutBindingsKey(const QString &id);

// One row of the shortcuts page: a shortcut with its current combination.
struct ShortcutSetting
{
    enum class Target { display, overlay, mode, scope };

    QString id;
    QString title;
    // The current combination's text; none when it has none.
    std::optional<QString> label;
    // Registered now.
    bool available = false;
    // The program the desktop gave the key to instead, where it says.
    QString heldBy;
    bool canRestoreDefault = false;
    Target target = Target::scope;
    bool isBuiltIn = false;                 // display rows
    std::optional<ShortcutOverlay> overlay; // overlay rows
    QIcon modeIcon;                         // mode rows
    std::optional<QString> detail;
};

// What the key types in the keyboard layout without modifiers, if anything.
std::optional<QString> shortcutLayoutCharacters(quint32 code);
// The name shown for a key; none when the key cannot carry a shortcut.
std::optional<QString> shortcutKeyLabel(quint32 code, const std::optional<QString> &translated);
// The modifiers' names and the key's, as the desktop writes them: "Super+Alt+Shift+1".
QString shortcutDescription(quint32 code, quint32 modifiers);
// "Super", "Ctrl", "Alt", "Shift".
QStringList shortcutModifierNames();
inline QString shortcutDescription(const ShortcutBinding &binding)
{
    return shortcutDescription(binding.code, binding.modifiers);
}

// The stored modifier mask of the keyboard modifiers (Super is Command);
// other modifiers are dropped.
quint32 shortcutModifierMask(Qt::KeyboardModifiers modifiers);
// Whether `key` (a Qt key) is a modifier's own key: Shift, Control, Alt,
// AltGr, Meta, Super or Hyper.
bool isModifierKey(int key);
// The stored key code of a pressed key: its unmodified keysym where the
// window system tells it, else Qt's key; none when no stored code has it.
std::optional<quint32> shortcutKeyCode(const QKeyEvent &event);
// What the pressed key types, ignoring its modifiers; none when nothing.
std::optional<QString> shortcutEventCharacters(const QKeyEvent &event);
