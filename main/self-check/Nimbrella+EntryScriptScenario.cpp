// Scenario: entry scripts of custom modes entered and left with their
// global shortcuts. A shortcut cancels another mode's script still running
// before cover, a repeated press without a release does nothing, the entered
// mode's script waits for the key and every modifier to be let go, meeting
// mode and restoring drop a waiting script, and a waiting script with a
// delay really runs once the key is released.
#include "main/Nimbrella.h"

#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <chrono>

namespace {

using EntryClock = std::chrono::steady_clock;

// One run's state, held by a shared pointer because the steps go on in timer callbacks long after
// testEntryScriptShortcuts has returned. Each callback captures the pointer, so all of them work
// on the same scenes, saved settings and completion.
struct EntryScriptRun
{
    NimboRestScene shortcutMode, cancelledMode;
    QString shortcutID;
    QString marker;
    // An empty optional records a key that was not stored before the run; the clean-up then
    // removes the key and does not write a value for it.
    std::map<QString, std::optional<QVariant>> savedKeys;
    std::function<Qt::KeyboardModifiers()> savedModifiers;
    std::function<void(bool)> completion;
};

// The settings the run saves first and puts back in its clean-up. A step that writes another key
// needs that key added here, or the test value stays in the user's defaults.
const QStringList kEntryScriptKeys{QStringLiteral("modeShortcutBindings"), QString::fromLatin1(NimboRestScene::kDefaultsKey),
                                   QString::fromLatin1(NimboModeScript::kDefaultsKey)};

NimboModeScript shellScript(const QString &source, int delay)
{
    NimboModeScript script;
    script.enabled = true;
    script.language = NimboModeScript::Language::shell;
    script.source = source;
    script.delaySeconds = delay;
    return script;
}

// Polls `condition` on the main thread every 25 ms until it holds or the deadline passes.
void awaitResult(QObject *context, EntryClock::time_point deadline, std::function<bool()> condition,
                 std::function<void(bool)> next)
{
    // The condition is looked at before the clock, so a result that arrives just as the deadline
    // passes still counts as success.
    if (condition()) {
        next(true);
        return;
    }
    if (EntryClock::now() >= deadline) {
        next(false);
        return;
    }
    // Each poll is a new single-shot timer owned by `context`, so the event loop keeps running
    // between polls and none fires once `context` is destroyed.
    QTimer::singleShot(25, context, [context, deadline, condition, next] { awaitResult(context, deadline, condition, next); });
}

} // namespace

void Nimbrella::testEntryScriptShortcuts(std::function<void(bool)> completion)
{
    using Kind = NimboModeScript::Result::Kind;
    const Qt::KeyboardModifiers option = Qt::AltModifier;
    auto run = std::make_shared<EntryScriptRun>();
    run->completion = std::move(completion);

    // Set-up. 1.
    if (!testModeScriptConfiguration()) {
        // Nothing has been changed yet, so this exit calls the completion directly. Later failures
        // go through `finish`, which also restores the saved state.
        run->completion(false);
        return;
    }
    // 2, 3.
    clearNimbos(OperationMode::daily);
    for (const QString &key : kEntryScriptKeys)
        run->savedKeys[key] = defaults.containsPersistent(key) ? std::optional(defaults.value(key)) : std::nullopt;
    run->savedModifiers = scriptModeModifierFlags;
    // 4.
    run->shortcutMode.id = QUuid::createUuid();
    run->shortcutMode.name = QStringLiteral("QA script shortcut");
    run->cancelledMode.id = QUuid::createUuid();
    run->cancelledMode.name = QStringLiteral("QA script being cancelled");
    // The same string serves as the key of the binding and as the ID passed to dispatchTestHotKey,
    // so prefix and upper-case UUID must stay identical for both.
    run->shortcutID = QStringLiteral("mode.") + run->shortcutMode.id.toString(QUuid::WithoutBraces).toUpper();
    // The marker goes to the run's own private runtime folder.
    run->marker = QDir(AppPaths::runtime().isEmpty() ? QDir::tempPath() : AppPaths::runtime())
                      .filePath(QStringLiteral("nimbrella-entry-script-") + QUuid::createUuid().toString(QUuid::WithoutBraces));

    // The later stages run from timers, when the object may already be gone; the guarded pointer
    // turns null then, and each stage tests it first.
    QPointer<Nimbrella> self(this);
    // The clean-up, on the first failure and after the last step.
    auto finish = [self, run](bool outcome) {
        if (self) {
            self->clearNimbos(OperationMode::daily);
            self->lastModeScriptRun.remove(run->shortcutMode.id);
            self->lastModeScriptRun.remove(run->cancelledMode.id);
            for (const QString &key : kEntryScriptKeys) {
                // The bindings go back before refreshHotKeys below, so that the refresh follows
                // the restored settings and not the test shortcut.
                if (const std::optional<QVariant> &value = run->savedKeys[key])
                    self->defaults.setValue(key, *value);
                else
                    self->defaults.remove(key);
            }
            self->scriptModeModifierFlags = run->savedModifiers;
            self->refreshHotKeys();
        }
        // Outside the `self` test on purpose: the marker is removed and the caller gets its answer
        // even if the object no longer exists. The completion comes last, when everything is
        // restored.
        QFile::remove(run->marker);
        run->completion(outcome);
    };
    auto held = [](Qt::KeyboardModifiers flags) { return [flags] { return flags; }; };
    // An empty result means that no run is recorded for the mode, which is different from a
    // recorded run that was cancelled.
    auto lastRun = [self](const QUuid &id) -> std::optional<Kind> {
        if (!self || !self->lastModeScriptRun.contains(id))
            return std::nullopt;
        return self->lastModeScriptRun.value(id).kind;
    };
    auto delayedFor = [self](const QUuid &id) { return self && self->delayedModeScript && self->delayedModeScript->id == id; };
    // A full press and release. The release is sent only if the press was accepted, and both must
    // succeed.
    auto tap = [self](const QString &id) { return self && self->dispatchTestHotKey(id, true) && self->dispatchTestHotKey(id, false); };

    // 5-11.
    NimboRestScene::save({run->shortcutMode, run->cancelledMode}, defaults);
    refreshHotKeys();
    // A result that tests true means the shortcut was not accepted, so the scenario cannot go on.
    if (saveShortcut(run->shortcutID, ShortcutBinding{32, defaultModifiers})) {
        finish(false);
        return;
    }
    shellScript(QStringLiteral("exit 0"), 0).save(run->shortcutMode.id, defaults);
    // Option is reported as held all through stage 1, so releasing the shortcut key alone must not
    // start the script.
    scriptModeModifierFlags = held(option);
    // Two seconds keep this script running while stage 1, which follows in the same turn of the
    // event loop, presses the other mode's shortcut.
    shellScript(QStringLiteral("/bin/sleep 2"), 0).save(run->cancelledMode.id, defaults);
    if (!startRestSceneIfAvailable(run->cancelledMode).isSuccess()) {
        finish(false);
        return;
    }

    // Stage 1.
    const bool stage1 = pendingModeScript && pendingModeScript->id == run->cancelledMode.id
        && dispatchTestHotKey(run->shortcutID, true) && dispatchTestHotKey(run->shortcutID, true) && !pendingModeScript
        && lastRun(run->cancelledMode.id) == Kind::cancelled && isRestSceneActive(run->shortcutMode)
        && delayedFor(run->shortcutMode.id) && !delayedModeScript->timerArmed && !delayedModeScript->execution
        && dispatchTestHotKey(run->shortcutID, false);
    // The order of the chain above matters: two presses come before the only release, so the
    // second one is a repeat. If it acted like a new press, it would leave the mode and
    // isRestSceneActive would fail.
    if (!stage1) {
        finish(false);
        return;
    }
    QTimer::singleShot(80, this, [self, run, finish, held, lastRun, delayedFor, tap, option] {
        if (!self)
            return finish(false);
        // Stage 2.
        const bool waiting = !self->delayedModeScript
            || (!self->delayedModeScript->execution && !self->delayedModeScript->earliestStart);
        if (!self->isRestSceneActive(run->shortcutMode) || !waiting)
            return finish(false);
        // With the key already up, dropping Option removes the last thing the script waits for.
        // `exit 0` has no delay and gets three seconds to be recorded as completed.
        self->scriptModeModifierFlags = held({});
        const QUuid modeID = run->shortcutMode.id;
        awaitResult(self, EntryClock::now() + std::chrono::seconds(3), [lastRun, modeID] { return lastRun(modeID) == Kind::completed; },
                    [self, run, finish, held, lastRun, delayedFor, tap, option](bool ok) {
            // Stage 3.
            if (!self || !ok || !self->isRestSceneActive(run->shortcutMode) || !tap(run->shortcutID) || self->activeRestScene)
                return finish(false);
            // The tap above left the mode, since a second full press of its shortcut ends it.
            // Option is held again so that the next entry leaves a script waiting for meeting mode
            // to drop.
            self->scriptModeModifierFlags = held(option);
            if (!tap(run->shortcutID) || !self->isRestSceneActive(run->shortcutMode)
                || (self->delayedModeScript && self->delayedModeScript->execution))
                return finish(false);
            const QString meeting = QStringLiteral("mode.meeting");
            if (!tap(meeting) || self->delayedModeScript || self->operationMode != OperationMode::meeting)
                return finish(false);
            // The second tap of the same shortcut leaves meeting mode, giving the last part a
            // daily mode to start from.
            if (!tap(meeting) || self->operationMode != OperationMode::daily)
                return finish(false);
            self->scriptModeModifierFlags = held(option);
            QString quoted = run->marker;
            // A single quote cannot be escaped inside a single-quoted shell string, so it becomes
            // close, escaped quote, reopen: a path a'b is passed as 'a'\''b'.
            quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
            shellScript(QStringLiteral("/usr/bin/touch '") + quoted + QLatin1Char('\''), 1).save(run->shortcutMode.id, self->defaults);
            if (!self->dispatchTestHotKey(run->shortcutID, true) || !self->isRestSceneActive(run->shortcutMode)
                || !delayedFor(run->shortcutMode.id) || self->delayedModeScript->execution)
                return finish(false);
            // Restoring comes between press and release, while the script is still waiting. The
            // release that follows must still be accepted but must not bring the script back.
            self->restore();
            if (!self->dispatchTestHotKey(run->shortcutID, false))
                return finish(false);
            self->scriptModeModifierFlags = held({});
            // 1100 ms outlasts the script's delay of one second, and no modifier is held any more.
            // A script that had survived restore() would have started by now and not be recorded
            // as cancelled.
            QTimer::singleShot(1100, self, [self, run, finish, lastRun, delayedFor, tap] {
                // Stage 4.
                if (!self || self->activeRestScene || self->delayedModeScript
                    || lastRun(run->shortcutMode.id) != Kind::cancelled || QFile::exists(run->marker)
                    || !tap(run->shortcutID) || !delayedFor(run->shortcutMode.id))
                    return finish(false);
                // The tap above entered the mode again with nothing held, so this time the script
                // is due after its one-second delay. Both the recorded result and the marker file
                // are required, which shows that the command really ran.
                awaitResult(self, EntryClock::now() + std::chrono::seconds(3), [self] { return !self || !self->delayedModeScript; },
                            [run, finish, lastRun](bool ok) {
                    // The final step.
                    finish(ok && lastRun(run->shortcutMode.id) == Kind::completed && QFile::exists(run->marker));
                });
            });
        });
    });
}
