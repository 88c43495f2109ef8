// Keeps display numbers and the registered global hot keys in step with the
// configured shortcuts.
#include "main/Nimbrella.h"
#include "main/media/NimboYouTubeCoverView.h"
#include "main/restore/NimboVideoEscapeMonitor.h"

#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/HotKeyCodes.h"
#include "platform/HotKeys.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace {

// Marks that the one-time step at the top of refreshHotKeys is done. isFirstSetup reads the same
// key as a sign of earlier use, so renaming it here alone would break that check.
const QString kOverlayDefaultsInitialized = QStringLiteral("overlayShortcutDefaultsInitialized");

} // namespace

// Steps 1 to 4 settle the stored defaults and the display numbers; registerWantedHotKeys then
// brings the registrations in line. It has to come last, or it would work from the settings as
// they were before this refresh.
void Nimbrella::refreshHotKeys()
{
    // 1. Shortcuts stored before the text and clock ones existed keep those two off.
    if (!defaults.boolValue(kOverlayDefaultsInitialized)) {
        const QString overlayKey = QStringLiteral("overlayShortcutBindings");
        // Without stored bindings there is nothing to protect, and only the flag below is set. If
        // the stored map has the text shortcut but not the clock one, the clock's ID alone joins
        // disabledShortcuts.
        if (defaults.containsPersistent(overlayKey)) {
            const QVariantMap stored = defaults.dictionaryValue(overlayKey);
            QStringList added;
            for (ShortcutOverlay overlay : {ShortcutOverlay::text, ShortcutOverlay::clock})
                if (!stored.contains(ShortcutOverlays::rawValue(overlay)))
                    added << ShortcutOverlays::rawValue(overlay);
            if (!added.isEmpty()) {
                // The set keeps an ID that is already disabled from being listed twice. Its
                // iteration order is not stable, so the list is sorted before it is stored.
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
        // Set whether or not anything was disabled, so a shortcut the user enables later is not
        // switched off again by the next refresh.
        defaults.setValue(kOverlayDefaultsInitialized, true);
    }

    // 2. The built-in panel keeps number 1 even while the lid is closed.
    const QList<NimboDisplay> connected = restDisplays();
    // A connected built-in panel renews the remembered identifier; when none is connected, the
    // remembered one stands in, and so its number can still be reserved.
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
        // A working copy, compared with the stored map at the end. Entries are added but not
        // removed here, so an unplugged display keeps its number and that digit stays unavailable
        // to others.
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
        // Digit n belongs to digitCodes[n - 1], so n must lie between 1 and the size of that
        // table. The capture is by reference: numbers handed out further down count as held at
        // once. Only the digit combined with defaultModifiers is checked against the other
        // shortcuts.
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
            // Takes the lowest free digit. With 1 and 3 held and no shortcut in the way, two new
            // displays get 2 and then 4.
            int n = 1;
            while (n <= int(digitCodes.size()) && !isFree(n))
                ++n;
            // Numbers are only added during this loop, so once no digit is free, none will be for
            // the displays that follow either.
            if (n > int(digitCodes.size()))
                break;
            numbers.insert(display.identifier, n);
        }
        // An unchanged assignment is not written again.
        if (numbers != stored) {
            QVariantMap saved;
            for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
                saved.insert(it.key(), qint64(it.value()));
            defaults.setValue(QStringLiteral("displayShortcutSlots"), saved);
        }
    }

    registerWantedHotKeys();
}

void Nimbrella::registerWantedHotKeys()
{
    // 5. What should be registered, in registration order.
    QStringList ids{scopeShortcutID, allDisplaysShortcutID};
    // The order of this list is a priority: registerShortcut refuses a combination that another ID
    // already holds, so of two new IDs wanting the same one, the earlier gets it. Removing
    // duplicates keeps the first occurrence and thus preserves that order.
    ids += NimboDisplay::identifiers(restDisplays());
    for (ShortcutOverlay overlay : ShortcutOverlays::allCases())
        ids << ShortcutOverlays::rawValue(overlay);
    const QStringList modes = modeShortcutIDs();
    ids += modes;
    ids.removeDuplicates();
    // A QMap sorts by ID and cannot carry the priority, which is why step 7 walks ids and merely
    // looks bindings up here.
    QMap<QString, ShortcutBinding> wanted;
    for (const QString &id : std::as_const(ids)) {
        const std::optional<ShortcutBinding> binding = configuredShortcut(id);
        if (binding && !isShadowedShortcutDefault(id, *binding, modes))
            wanted.insert(id, *binding);
    }
    // 6.
    for (const QString &id : hotKeys.keys()) {
        // Outdated registrations must all go before new ones are made. If two shortcuts swap
        // combinations, each would otherwise be refused because the other still holds its new one.
        // keys() returns a separate list, so erasing from hotKeys inside the loop is fine.
        const auto want = wanted.constFind(id);
        if (want == wanted.constEnd() || *want != hotKeys.value(id).binding)
            unregisterShortcut(id);
    }
    // 7. A refused registration stays off until the next refresh tries again.
    for (const QString &id : std::as_const(ids))
        if (wanted.contains(id) && !hotKeys.contains(id))
            registerShortcut(id, wanted.value(id));
    // 8.
    if (settingsOpened && m_settings)
        m_settings->refreshShortcutSettings();
    syncMenuBarSettings();
}

void Nimbrella::startHotKeys()
{
    // Comes first because registerShortcut refuses everything until the handler is installed.
    installHotKeyHandler();
    refreshHotKeys();
    // Escape pauses a video playing full screen on a cover, and goes no further.
    QPointer<Nimbrella> self(this);
    // The monitor is owned by this object through its parent. The callback answers true for
    // repeats and the release as well, so the whole keystroke is swallowed while only the fresh
    // press pauses the video.
    new NimboVideoEscapeMonitor(
        [self](QWidget *window, bool freshPress) {
            NimboYouTubeCoverView *video = self ? self->fullScreenVideoForEscape(window) : nullptr;
            if (video && freshPress)
                video->pauseFullScreenPlayback();
            return video != nullptr;
        },
        this);
}

void Nimbrella::installHotKeyHandler()
{
    // Connecting a second time would deliver each key press twice. The flag is set only after the
    // connections are made, so a call that found no hot key service can be repeated later.
    if (hotKeyHandlerInstalled)
        return;
    HotKeys *keys = m_platform.hotKeys();
    if (!keys) {
        // Wayland offers no global hot keys to a program; the shortcuts page says so.
        NimboDiagnostics::shared().record(NimboDiagnostics::Event::shortcutHandlerInstallFailed, std::nullopt, 0);
        return;
    }
    connect(keys, &HotKeys::pressed, this, &Nimbrella::hotKeyPressed);
    connect(keys, &HotKeys::released, this, &Nimbrella::hotKeyReleased);
    connect(keys, &HotKeys::bindingsChanged, this, &Nimbrella::hotKeyBindingsChanged);
    hotKeyHandlerInstalled = true;
    // Keyboard protection lets the program's own shortcuts through.
    isRegisteredHotKey = [this](int key, Qt::KeyboardModifiers modifiers) {
        // Only key values from 1 to 0x7e are looked up. Qt's special keys lie far above: F1 is
        // 0x01000030 and gets false here, even if it is registered.
        if (key <= 0 || key >= 0x7f)
            return false;
        const std::optional<quint32> code = HotKeyCodes::code(quint32(key));
        if (!code)
            return false;
        // The key and modifiers are translated into the same code and mask form that registrations
        // use, so the two can be compared directly.
        const ShortcutBinding binding{*code, shortcutModifierMask(modifiers)};
        return std::any_of(hotKeys.cbegin(), hotKeys.cend(),
                           [&binding](const RegisteredShortcut &registered) { return registered.binding == binding; });
    };
}

bool Nimbrella::registerShortcut(const QString &id, const ShortcutBinding &binding)
{
    HotKeys *keys = m_platform.hotKeys();
    if (!hotKeyHandlerInstalled || !keys)
        return false;
    if (const auto it = hotKeys.constFind(id); it != hotKeys.constEnd() && it->binding == binding)
        return true;
    // The platform is not asked about a combination that another of the program's own shortcuts
    // holds; the existing holder keeps it.
    for (auto it = hotKeys.cbegin(); it != hotKeys.cend(); ++it)
        if (it.key() != id && it->binding == binding)
            return false;
    // Each attempt takes a new number, even one that fails, so a late event for an old
    // registration cannot be mistaken for the new one.
    const quint32 registration = ++registrationID;
    const int status = keys->registerHotKey(registration, binding.code, binding.modifiers, shortcutTitle(id), id);
    if (status != 0) {
        NimboDiagnostics::shared().record(NimboDiagnostics::Event::shortcutRegistrationFailed, std::nullopt, status);
        return false;
    }
    // The old registration is dropped only after the new one succeeded, so a refused change leaves
    // the previous combination in place.
    unregisterShortcut(id);
    hotKeys.insert(id, {registration, binding});
    return true;
}

void Nimbrella::unregisterShortcut(const QString &id)
{
    const auto it = hotKeys.constFind(id);
    if (it == hotKeys.constEnd())
        return;
    // Copied out first, since erasing invalidates the iterator and the number is still needed
    // below.
    const quint32 registration = it->registration;
    hotKeys.erase(it);
    // A delayed entry script waiting for this key's release would otherwise
    // wait until the mode is left: the release never comes.
    if (pressedModeHotKeys.remove(registration) && delayedModeScript
        && delayedModeScript->shortcutRegistration == registration)
        cancelDelayedModeScript();
    if (HotKeys *keys = m_platform.hotKeys())
        keys->unregisterHotKey(registration);
}

// Being listed in hotKeys is not enough: the platform may accept a registration and confirm or
// refuse its binding later.
bool Nimbrella::isShortcutBound(const QString &id) const
{
    const auto it = hotKeys.constFind(id);
    const HotKeys *keys = m_platform.hotKeys();
    return it != hotKeys.constEnd() && keys && keys->isBound(it->registration);
}

QString Nimbrella::shortcutHolder(const QString &id) const
{
    const auto it = hotKeys.constFind(id);
    const HotKeys *keys = m_platform.hotKeys();
    return it != hotKeys.constEnd() && keys ? keys->heldBy(it->registration) : QString();
}

// Waits at most 10 seconds and keeps processing events so that a confirmation can arrive. Other
// handlers run meanwhile and may drop the shortcut, so each round checks that it is still
// registered. The final answer is asked afresh, not derived from how the loop ended.
bool Nimbrella::awaitShortcutBinding(const QString &id)
{
    const QDeadlineTimer deadline(10000);
    while (hotKeys.contains(id) && !isShortcutBound(id) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return isShortcutBound(id);
}

void Nimbrella::hotKeyBindingsChanged()
{
    // A desktop that confirms bindings later may refuse some: the Shortcuts
    // page shows them as not working rather than as set.
    if (settingsOpened && m_settings)
        m_settings->refreshShortcutSettings();
    // The tray's tooltip offers only a key that works.
    refreshMenu();
}

void Nimbrella::hotKeyPressed(quint32 registration, bool repeated)
{
    // A held key acts once; it must be let go before it acts again.
    if (repeated)
        return;
    // Events carry the registration number, so its ID is searched for; a number no longer in the
    // table is ignored.
    for (auto it = hotKeys.cbegin(); it != hotKeys.cend(); ++it) {
        if (it->registration != registration)
            continue;
        // A copy, because the action may change hotKeys and invalidate the iterator. The loop is
        // left right after the call for the same reason.
        const QString id = it.key();
        if (id.startsWith(QLatin1String("mode."))) {
            // A mode key stays marked until its release or its unregistration, and a second press
            // before that does nothing.
            if (pressedModeHotKeys.contains(registration))
                return;
            pressedModeHotKeys.insert(registration);
        }
        performShortcut(id, registration);
        return;
    }
}

void Nimbrella::hotKeyReleased(quint32 registration)
{
    // The mark goes first, so the mode's release handling already sees the key as up.
    pressedModeHotKeys.remove(registration);
    modeHotKeyReleased(registration);
}

void Nimbrella::performShortcut(const QString &id, quint32 registration)
{
    // While a row records, a registered combination is what the user pressed
    // to record; it never reaches the window as a key press.
    if (settingsOpened && m_settings && m_settings->keyMonitor) {
        m_settings->recordRegisteredShortcut(hotKeys.value(id).binding.code, hotKeys.value(id).binding.modifiers);
        return;
    }
    // A mode switch would happen behind a dialog or a locked screen the user
    // cannot see past; covers, overlays and displays still act.
    if (id.startsWith(QLatin1String("mode."))
        && (screenIsLocked || QApplication::activeModalWidget() || SettingsSheet::attachedSheet(QApplication::activeWindow())))
        return;
    // The order matters: built-in IDs first, then an action stored under the exact ID, then the
    // shared "mode." action. An ID left over that is neither a mode nor an overlay is taken as a
    // display identifier. A mode without an action, or an overlay without a branch, does nothing
    // instead of reaching toggleDisplay.
    if (id == scopeShortcutID)
        toggleCover();
    else if (id == allDisplaysShortcutID)
        toggleAllDisplays();
    else if (id == ShortcutOverlays::rawValue(ShortcutOverlay::text))
        toggleNimboText();
    else if (id == ShortcutOverlays::rawValue(ShortcutOverlay::clock))
        toggleNimboClock();
    else if (id == ShortcutOverlays::rawValue(ShortcutOverlay::shortRest))
        startShortRestWithPreferredSound(preferredShortRestDuration());
    else if (id == ShortcutOverlays::rawValue(ShortcutOverlay::openSettings))
        showSettings();
    else if (id == ShortcutOverlays::rawValue(ShortcutOverlay::statusMenu))
        openStatusMenuFromKeyboard();
    else if (const auto action = shortcutActions.constFind(id); action != shortcutActions.constEnd())
        (*action)(id, registration);
    else if (id.startsWith(QLatin1String("mode.")) && shortcutActions.contains(QStringLiteral("mode.")))
        shortcutActions.value(QStringLiteral("mode."))(id, registration);
    else if (!id.startsWith(QLatin1String("mode.")) && !ShortcutOverlays::fromRawValue(id))
        toggleDisplay(id);
}
