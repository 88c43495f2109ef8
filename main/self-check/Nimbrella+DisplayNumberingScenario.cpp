// Scenario: display numbers and their digit shortcuts move together, through
// automation and directly; a number whose digit key another binding holds is
// refused, and a display without a number gets a free one.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>

namespace {

// Builds a binding in the form in which the defaults hold it, so that steps can write one straight
// into the settings without going through the conflict check.
QVariantMap numberingBinding(quint32 code, quint32 modifiers)
{
    return {{QStringLiteral("code"), qint64(code)}, {QStringLiteral("modifiers"), qint64(modifiers)}};
}

} // namespace

// Takes the identifiers of two displays, which must hold different numbers from 1 to 9. The steps
// run in a lambda, so a failed one leaves only the lambda and the settings below are still put
// back.
bool Nimbrella::testDisplayNumbering(const QString &first, const QString &last)
{
    const QString kSlots = QStringLiteral("displayShortcutSlots");
    const QString kDisplayBindings = QStringLiteral("displayShortcutBindings");
    const QString kModeBindings = QStringLiteral("modeShortcutBindings");
    const QString kScenes = QString::fromLatin1(NimboRestScene::kDefaultsKey);
    // The numbers at the start: the reference for the steps after the swap is undone, and the
    // source for the clean-up.
    const DisplaySlots S = displaySlots();
    // No value records that a key was not stored, so the clean-up removes it instead of writing a
    // default in its place.
    std::map<QString, std::optional<QVariant>> saved;
    for (const QString &key : {kDisplayBindings, kModeBindings, kScenes})
        saved[key] = defaults.containsPersistent(key) ? std::optional(defaults.value(key)) : std::nullopt;
    const bool wasRunning = automationRunning;
    // Numbers count from 1 and the table from 0: number 1 takes entry 0. A number below 1 would
    // index outside the table.
    auto digit = [](int number) { return Nimbrella::digitCodes[size_t(number - 1)]; };
    auto slotsObject = [](const DisplaySlots &numbers) {
        QVariantMap map;
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    };

    auto run = [&]() -> bool {
        if (S.isEmpty() || !S.contains(first) || !S.contains(last))
            return false;
        // Equal numbers would make the swap below meaningless, and the range keeps digit() inside
        // its table.
        const int g = S.value(first), h = S.value(last);
        if (g == h || g < 1 || g > 9 || h < 1 || h > 9)
            return false;
        NimboAutomationFrontEnd &tools = automationFrontEnd();
        // 1, 2.
        automationRunning = true;
        // The number asked for is taken, so the two displays must trade. With first on 1 and last
        // on 2, last gets 1 and first gets 2.
        if (!tools.performAutomation(QStringLiteral("set_display_number"),
                                     {{QStringLiteral("display_id"), last}, {QStringLiteral("number"), g}})
                 .isSuccess())
            return false;
        // 3, 4.
        auto swapped = [&] { return displaySlots().value(first) == h && displaySlots().value(last) == g; };
        if (!swapped())
            return false;
        // The shortcuts must have followed the numbers: first now answers to the digit of h, and
        // last to the digit of g.
        const std::optional<ShortcutBinding> firstKey = configuredShortcut(first), lastKey = configuredShortcut(last);
        if (!firstKey || firstKey->code != digit(h) || !lastKey || lastKey->code != digit(g))
            return false;
        // 5.
        const NimboAutomationResult listed = tools.performAutomation(QStringLiteral("list_rest_displays"), {});
        if (!listed.isSuccess())
            return false;
        bool listedRight = false;
        for (const QJsonValue &entry : listed.result().value(QStringLiteral("displays")).toArray()) {
            // A display without a number reads as 0 here and can't match, as g is at least 1. The
            // first entry with number g decides.
            if (entry.toObject().value(QStringLiteral("number")).toInt() == g) {
                listedRight = entry.toObject().value(QStringLiteral("id")).toString() == last;
                break;
            }
        }
        if (!listedRight)
            return false;
        // 6.
        refreshHotKeys();
        // Registering the hot keys again must not undo the swap.
        if (!swapped())
            return false;
        // 7.
        defaults.setValue(kDisplayBindings, QVariantMap{{last, numberingBinding(digit(g), defaultModifiers)}});
        const NimboAutomationResult conflict = setDisplayNumber(g, first);
        if (conflict.isSuccess() || conflict.code() != QLatin1String("shortcut_conflict") || !swapped())
            return false;
        // 8.
        defaults.setValue(kDisplayBindings, QVariantMap{{last, numberingBinding(38, defaultModifiers)}});
        if (!setDisplayNumber(g, first).isSuccess() || displaySlots() != S)
            return false;
        // A display's own binding outlives a change of number: last keeps code 38 and does not
        // fall back to the digit of h.
        const std::optional<ShortcutBinding> kept = configuredShortcut(last);
        if (!kept || kept->code != 38)
            return false;
        // 9.
        int i = 0;
        // Looks for the lowest free number; i stays 0 if there is none. With 1 and 2 held, i
        // becomes 3.
        const QList<int> held = S.values();
        for (int n = 1; n <= 9 && !i; ++n)
            if (!held.contains(n))
                i = n;
        // With all nine numbers held there is nothing to try the remaining steps with, so the
        // scenario passes here.
        if (!i)
            return true;
        // 10.
        NimboRestScene scene;
        scene.id = QUuid::createUuid();
        scene.name = QStringLiteral("QA custom mode shortcut");
        NimboRestScene::save({scene}, defaults);
        const QString M = QStringLiteral("mode.") + scene.id.toString(QUuid::WithoutBraces).toUpper();
        // A result that tests true counts as failure here. The next step relies on the custom mode
        // holding this digit.
        if (saveShortcut(M, ShortcutBinding{digit(i), defaultModifiers}))
            return false;
        // No display holds number i, but the mode holds its key, and that alone must block it.
        const NimboAutomationResult taken = setDisplayNumber(i, first);
        if (taken.isSuccess() || taken.code() != QLatin1String("shortcut_conflict") || displaySlots() != S)
            return false;
        // 11.
        defaults.setValue(kModeBindings, QVariantMap{{M, numberingBinding(digit(g), defaultModifiers)}});
        refreshHotKeys();
        auto modeRegistered = [&] { return hotKeys.contains(M) && hotKeys.value(M).binding.code == digit(g); };
        if (hotKeys.contains(first) || !modeRegistered())
            return false;
        // 12.
        DisplaySlots without = S;
        // Takes away first's number, so the refresh has to hand out a new one. It may not be g,
        // although g looks free, because the mode holds that digit.
        without.remove(first);
        defaults.setValue(kSlots, slotsObject(without));
        refreshHotKeys();
        return displaySlots().contains(first) && displaySlots().value(first) != g && modeRegistered();
    };
    const bool passed = run();
    // Runs whether or not the steps passed. The settings go back before the last refresh, so the
    // hot keys are registered from the restored values.
    defaults.setValue(kSlots, slotsObject(S));
    for (const auto &[key, value] : saved) {
        if (value)
            defaults.setValue(key, *value);
        else
            defaults.remove(key);
    }
    automationRunning = wasRunning;
    refreshHotKeys();
    return passed;
}
