// Keeps display numbers and the registered global hot keys in step with the
// configured shortcuts.
#include "main/Nimbrella.h"

#include "platform/UserDefaults.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString kOverlayDefaultsInitialized = QStringLiteral("overlayShortcutDefaultsInitialized");

} // namespace

void Nimbrella::refreshHotKeys()
{
    // 1. Shortcuts stored before the text and clock ones existed keep those two off.
    if (!defaults.boolValue(kOverlayDefaultsInitialized)) {
        const QString overlayKey = QStringLiteral("overlayShortcutBindings");
        if (defaults.containsPersistent(overlayKey)) {
            const QVariantMap stored = defaults.dictionaryValue(overlayKey);
            QStringList added;
            for (ShortcutOverlay overlay : {ShortcutOverlay::text, ShortcutOverlay::clock})
                if (!stored.contains(ShortcutOverlays::rawValue(overlay)))
                    added << ShortcutOverlays::rawValue(overlay);
            if (!added.isEmpty()) {
                QSet<QString> disabled;
                for (const QVariant &id : defaults.arrayValue(QStringLiteral("disabledShortcuts")))
                    disabled.insert(id.toString());
                for (const QString &id : std::as_const(added))
                    disabled.insert(id);
                QStringList sorted(disabled.begin(), disabled.end());
                std::sort(sorted.begin(), sorted.end());
                defaults.setValue(QStringLiteral("disabledShortcuts"), QVariant(sorted).toList());
            }
        }
        defaults.setValue(kOverlayDefaultsInitialized, true);
    }

    // 2. The built-in panel keeps number 1 even while the lid is closed.
    const QList<NimboDisplay> connected = restDisplays();
    std::optional<QString> builtIn;
    const auto firstBuiltIn = std::find_if(connected.cbegin(), connected.cend(), [](const NimboDisplay &d) { return d.isBuiltIn; });
    if (firstBuiltIn != connected.cend()) {
        builtIn = firstBuiltIn->identifier;
        defaults.setValue(QStringLiteral("shortcutBuiltInDisplay"), *builtIn);
    } else if (const QString stored = defaults.stringValue(QStringLiteral("shortcutBuiltInDisplay")); !stored.isEmpty()) {
        builtIn = stored;
    }

    if (connected.size() >= 2) {
        // 3. Digits that a display or another shortcut already uses.
        const DisplaySlots stored = displaySlots();
        DisplaySlots numbers = stored;
        QList<ShortcutBinding> taken;
        QStringList ids{scopeShortcutID, allDisplaysShortcutID};
        for (ShortcutOverlay overlay : ShortcutOverlays::allCases())
            ids << ShortcutOverlays::rawValue(overlay);
        ids += modeShortcutIDs();
        ids += displayBindings().keys();
        for (const QString &id : std::as_const(ids))
            if (const std::optional<ShortcutBinding> binding = configuredShortcut(id))
                taken << *binding;
        auto isFree = [&](int n) {
            return !std::any_of(numbers.cbegin(), numbers.cend(), [n](int held) { return held == n; })
                && !taken.contains(ShortcutBinding{digitCodes[size_t(n - 1)], defaultModifiers});
        };
        // 4.
        if (builtIn && !numbers.contains(*builtIn) && isFree(1))
            numbers.insert(*builtIn, 1);
        for (const NimboDisplay &display : connected) {
            if (numbers.contains(display.identifier))
                continue;
            int n = 1;
            while (n <= int(digitCodes.size()) && !isFree(n))
                ++n;
            if (n > int(digitCodes.size()))
                break;
            numbers.insert(display.identifier, n);
        }
        if (numbers != stored) {
            QVariantMap saved;
            for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
                saved.insert(it.key(), qint64(it.value()));
            defaults.setValue(QStringLiteral("displayShortcutSlots"), saved);
        }
    }

    registerWantedHotKeys();
}

void Nimbrella::registerWantedHotKeys() {}

void Nimbrella::startHotKeys()
{
    refreshHotKeys();
}
