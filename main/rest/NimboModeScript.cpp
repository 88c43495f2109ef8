/*
 * Stores one script per mode in the user defaults and runs scripts through the shell on pool
 * threads. run() lists an Execution in runs() and queues runNow(), which takes the execution slot,
 * asks the preflight and calls execute(); that writes the source to a file and goes through
 * launch() twice, to parse and then to run. The same deadline and Execution pass through every
 * step, so a cancel() from another thread ends whichever step is under way. Runs hold the
 * processes and the clock by reference, so cancelAndWaitForRuns() must return before those are
 * destroyed.
 */
#include "main/rest/NimboModeScript.h"

#include "main/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/ScriptProcesses.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QSaveFile>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>

namespace {

// One script run at a time in the whole program, and one preflight.
QSemaphore &executionSlot()
{
    // Both slots are only ever tried, never waited for: a second run is answered with `busy`
    // instead of being queued.
    static QSemaphore slot(1);
    return slot;
}

QSemaphore &preflightSlot()
{
    static QSemaphore slot(1);
    return slot;
}

using Result = NimboModeScript::Result;
using Kind = NimboModeScript::Result::Kind;

Result result(Kind kind, int code = 0) { return Result{kind, code}; }

// Map keys are case-sensitive, so loading, saving and switching off all build the key here;
// another spelling of the same id would miss the entry.
QString uuidKey(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Shared by the waiting run and the pool thread that answers it. The shared pointer keeps it alive
// for a preflight that returns after the waiter has left, so whatever the preflight captures must
// also be able to outlast the run.
struct PreflightCheck
{
    QSemaphore done;
    std::mutex lock;
    std::optional<Result> result;
};

// Runs one child to its end by polling, and leaves no process group recorded in `execution` when
// it returns. The child's pid serves as its group number too. Exit status 0 gives `completed`, 3
// gives `failed` with code 3.
Result launch(ScriptProcesses &processes, Clock &clock, const QString &program, const QStringList &arguments,
              double deadline, NimboModeScript::Execution &execution)
{
    if (execution.isCancelled())
        return result(Kind::cancelled);
    // The comparison includes equality, so a timeout of 0, whose deadline is the present moment,
    // ends as timed out without spawning anything.
    if (clock.uptime() >= deadline)
        return result(Kind::timedOut);
    const std::optional<qint64> pid = processes.spawn(program, arguments);
    if (!pid)
        return result(Kind::couldNotStart);
    execution.setProcessGroup(*pid);
    while (!execution.isCancelled()) {
        // Tested before the poll: a child that ended during the last pause still counts as timed
        // out if the deadline passed meanwhile.
        if (clock.uptime() >= deadline)
            break;
        switch (processes.poll(*pid)) {
        case ScriptProcesses::State::running:
            break;
        case ScriptProcesses::State::exited: {
            // Whatever the script left behind in its group ends with it.
            processes.killGroup(*pid);
            // Cleared before the reap. Once the child is reaped the system may reuse its number,
            // and a late cancel() would then kill a group that is not ours.
            execution.setProcessGroup(0);
            const std::optional<int> code = processes.reap(*pid);
            if (!code)
                return result(Kind::couldNotStart);
            // A cancelled script has usually been killed and would look like a failed one, so the
            // cancel outranks the exit status.
            if (execution.isCancelled())
                return result(Kind::cancelled);
            return *code == 0 ? result(Kind::completed) : result(Kind::failed, *code);
        }
        case ScriptProcesses::State::failed:
            execution.setProcessGroup(0);
            processes.stopAndReap(*pid);
            return result(Kind::couldNotStart);
        // There is no child to stop or reap here, unlike in the case above.
        case ScriptProcesses::State::noSuchChild:
            execution.setProcessGroup(0);
            return result(Kind::couldNotStart);
        }
        processes.pause(10);
    }
    // Past the deadline or cancelled: the group goes, and the child is reaped
    // so that no zombie stays.
    execution.setProcessGroup(0);
    processes.stopAndReap(*pid);
    return execution.isCancelled() ? result(Kind::cancelled) : result(Kind::timedOut);
}

// The runs started and not yet over.
struct Runs
{
    // Guards `running`. It is taken before an Execution's own lock, never while holding one.
    std::mutex lock;
    std::condition_variable ended;
    QList<std::shared_ptr<NimboModeScript::Execution>> running;
};

Runs &runs()
{
    // Never destroyed: a run may end while the process exits.
    static Runs *all = new Runs;
    return *all;
}

// An empty return means go ahead; a Result ends the run with that answer.
std::optional<Result> checkBeforeRunning(const NimboModeScript::Preflight &preflight, Clock &clock, double deadline,
                                         NimboModeScript::Execution &execution)
{
    if (execution.isCancelled())
        return result(Kind::cancelled);
    if (!preflightSlot().tryAcquire())
        return result(Kind::busy);
    auto check = std::make_shared<PreflightCheck>();
    // The slot stays taken until the preflight returns, even when the waiter gave up.
    QThreadPool::globalInstance()->start([check, preflight] {
        std::optional<Result> answer = preflight();
        {
            std::lock_guard guard(check->lock);
            check->result = answer;
        }
        // Released before `done` is signalled, so that a run started right after this answer does
        // not find the slot still taken and report `busy`.
        preflightSlot().release();
        check->done.release();
    });
    while (!execution.isCancelled()) {
        const double left = deadline - clock.uptime();
        if (left <= 0)
            break;
        // Waits in slices of at most 20 ms so that a cancel is noticed soon. With 0.5 s left it
        // waits 20 ms, with 0.0034 s left 4 ms; rounding up keeps the last slices from becoming
        // waits of 0 ms that spin.
        if (check->done.tryAcquire(1, int(std::ceil(std::min(left, 0.02) * 1000)))) {
            std::lock_guard guard(check->lock);
            return check->result;
        }
    }
    return execution.isCancelled() ? result(Kind::cancelled) : result(Kind::timedOut);
}

} // namespace

// ---- Record and storage ------------------------------------------------------------------

QString NimboModeScript::rawValue(Language language)
{
    return language == Language::appleScript ? QStringLiteral("appleScript") : QStringLiteral("shell");
}

QJsonObject NimboModeScript::toJson() const
{
    QJsonObject object{{QStringLiteral("enabled"), enabled},
                       {QStringLiteral("language"), rawValue(language)},
                       {QStringLiteral("source"), source}};
    // An unset delay is left out, and fromJson() reads a missing key back as unset.
    if (delaySeconds)
        object.insert(QStringLiteral("delaySeconds"), *delaySeconds);
    return object;
}

// Strict about what it knows: a missing or wrongly typed field, or an unknown language, rejects
// the whole record. Other keys are ignored.
std::optional<NimboModeScript> NimboModeScript::fromJson(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue enabled = object.value(QStringLiteral("enabled"));
    const QJsonValue language = object.value(QStringLiteral("language"));
    const QJsonValue source = object.value(QStringLiteral("source"));
    if (!enabled.isBool() || !language.isString() || !source.isString())
        return std::nullopt;
    NimboModeScript script;
    script.enabled = enabled.toBool();
    if (language.toString() == QLatin1String("shell"))
        script.language = Language::shell;
    else if (language.toString() == QLatin1String("appleScript"))
        script.language = Language::appleScript;
    else
        return std::nullopt;
    script.source = source.toString();
    if (object.contains(QStringLiteral("delaySeconds"))) {
        const QJsonValue delay = object.value(QStringLiteral("delaySeconds"));
        const double n = delay.toDouble();
        // Refuses 2.5, text and null. The bound of 1e9 keeps the cast to int in range; whether the
        // delay is one of those offered is left to effectiveDelay().
        if (!delay.isDouble() || n != std::floor(n) || std::abs(n) > 1e9)
            return std::nullopt;
        script.delaySeconds = int(n);
    }
    return script;
}

NimboModeScript NimboModeScript::load(const QUuid &mode, UserDefaults &defaults)
{
    const QVariant entry = defaults.dictionaryValue(QString::fromLatin1(kDefaultsKey)).value(uuidKey(mode));
    if (entry.typeId() != QMetaType::QByteArray)
        return {};
    return fromJson(entry.toByteArray()).value_or(NimboModeScript());
}

void NimboModeScript::save(const QUuid &mode, UserDefaults &defaults) const
{
    const QString key = QString::fromLatin1(kDefaultsKey);
    QVariantMap scripts = defaults.dictionaryValue(key);
    if (isBlank())
        scripts.remove(uuidKey(mode));
    else
        scripts.insert(uuidKey(mode), QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    // Removing the last script removes the whole key, so no empty dictionary stays in the
    // defaults.
    if (scripts.isEmpty())
        defaults.remove(key);
    else
        defaults.setValue(key, scripts);
}

void NimboModeScript::switchOffArrived(const QList<QUuid> &modes, UserDefaults &defaults)
{
    const QVariantMap scripts = defaults.dictionaryValue(QString::fromLatin1(kDefaultsKey));
    for (const QUuid &mode : modes) {
        const QVariant entry = scripts.value(uuidKey(mode));
        if (entry.typeId() != QMetaType::QByteArray)
            continue;
        std::optional<NimboModeScript> script = fromJson(entry.toByteArray());
        if (!script || !script->enabled)
            continue;
        script->enabled = false;
        // save() reads the dictionary afresh before writing, so each change builds on the previous
        // one although `scripts` was read only once.
        script->save(mode, defaults);
    }
}

bool NimboModeScript::hasValidSizeAndEncoding() const
{
    const QByteArray bytes = source.toUtf8();
    // Counts UTF-8 bytes, not characters: 21845 Chinese characters of three bytes make 65535 and
    // fit, one more makes 65538 and does not.
    return bytes.size() <= kMaximumBytes && !bytes.contains('\0');
}

int NimboModeScript::effectiveDelay() const
{
    // A stored 5 stays 5 and 0 stays 0, while 7 or an unset delay gives 1.
    return delaySeconds && delayOptions().contains(*delaySeconds) ? *delaySeconds : 1;
}

QString NimboModeScript::Result::state() const
{
    switch (kind) {
    case Kind::failed: return QStringLiteral("failed");
    case Kind::empty: return QStringLiteral("empty");
    case Kind::invalidSource: return QStringLiteral("invalid_source");
    case Kind::syntaxError: return QStringLiteral("syntax_error");
    case Kind::busy: return QStringLiteral("busy");
    case Kind::completed: return QStringLiteral("completed");
    case Kind::timedOut: return QStringLiteral("timed_out");
    case Kind::couldNotStart: return QStringLiteral("could_not_start");
    case Kind::skippedWhileCovered: return QStringLiteral("skipped_while_covered");
    case Kind::cancelled: return QStringLiteral("cancelled");
    case Kind::permissionRequired: return QStringLiteral("permission_required");
    }
    return {};
}

QString NimboModeScript::resultText(const Result &result)
{
    switch (result.kind) {
    case Kind::failed: return L("脚本运行失败（退出码 %@）", QString::number(result.code));
    case Kind::empty: return L("请输入脚本");
    case Kind::invalidSource: return L("脚本最多 64 KB，且不能包含空字符。");
    case Kind::syntaxError: return L("脚本语法有误，请检查脚本和所选语言。");
    case Kind::busy: return L("已有脚本正在运行，请稍后重试。");
    case Kind::completed: return L("脚本运行完成");
    case Kind::timedOut: return L("脚本运行超时");
    case Kind::couldNotStart: return L("无法启动脚本");
    case Kind::skippedWhileCovered: return L("脚本已跳过。请先恢复显示，再进入此模式。");
    case Kind::cancelled: return L("已取消");
    case Kind::permissionRequired: return L("请先在「测试运行」中完成系统授权，再使用延迟执行。");
    }
    return {};
}

// ---- Execution handle ------------------------------------------------------------------------

void NimboModeScript::Execution::cancel()
{
    // Held across the kill. launch() needs this lock to clear the group before it reaps, so the
    // number killed here still belongs to our child. With no group recorded, only the flag is set,
    // and launch() sees it before spawning.
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    if (m_processGroup > 0)
        m_processes.killGroup(m_processGroup);
}

bool NimboModeScript::Execution::isCancelled() const
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

qint64 NimboModeScript::Execution::processGroup() const
{
    std::lock_guard guard(m_lock);
    return m_processGroup;
}

qint64 NimboModeScript::Execution::lastProcessGroup() const
{
    std::lock_guard guard(m_lock);
    return m_lastProcessGroup;
}

void NimboModeScript::Execution::setProcessGroup(qint64 group)
{
    std::lock_guard guard(m_lock);
    m_processGroup = group;
    // Clearing with 0 keeps the last number. After a full run it is the group of the script
    // itself, as that child started after the parsing one.
    if (group > 0)
        m_lastProcessGroup = group;
    // A cancel that came between the spawn and this record must not miss the child.
    if (group > 0 && m_cancelled)
        m_processes.killGroup(group);
}

// ---- Runner --------------------------------------------------------------------------------

std::shared_ptr<NimboModeScript::Execution> NimboModeScript::run(ScriptProcesses &processes, Clock &clock,
                                                                 double timeout, Preflight preflight,
                                                                 Completion completion) const
{
    auto execution = std::make_shared<Execution>(processes);
    // The run works on a copy, so the caller may change or drop its script at once.
    const NimboModeScript script = *this;
    {
        std::lock_guard guard(runs().lock);
        // Listed before it is queued, so that cancelAndWaitForRuns() also finds a run still
        // waiting for a pool thread.
        runs().running.append(execution);
    }
    QThreadPool::globalInstance()->start([script, &processes, &clock, timeout, preflight = std::move(preflight),
                                          completion = std::move(completion), execution] {
        // The run stays listed until the completion returns, so cancelAndWaitForRuns() waits for
        // the completion too. A completion must therefore not call it for the same processes: it
        // would wait for itself.
        completion(script.runNow(processes, clock, timeout, preflight, *execution));
        std::lock_guard guard(runs().lock);
        runs().running.removeOne(execution);
        runs().ended.notify_all();
    });
    return execution;
}

void NimboModeScript::cancelAndWaitForRuns(const ScriptProcesses &processes)
{
    std::unique_lock guard(runs().lock);
    const auto uses = [&processes](const std::shared_ptr<Execution> &run) { return &run->processes() == &processes; };
    for (const std::shared_ptr<Execution> &run : std::as_const(runs().running))
        if (uses(run))
            run->cancel();
    // The wait gives up the lock so that ending runs can take themselves off the list, and returns
    // at once when none match. A run started meanwhile is waited for but not cancelled.
    runs().ended.wait(guard, [&] { return std::none_of(runs().running.cbegin(), runs().running.cend(), uses); });
}

// A timeout that is negative, infinite or not a number counts as 0. With an uptime of 100 and a
// timeout of 15 the deadline is 115, and a preflight that takes 4 seconds leaves 11 for the rest.
NimboModeScript::Result NimboModeScript::runNow(ScriptProcesses &processes, Clock &clock, double timeout,
                                                const Preflight &preflight, Execution &execution) const
{
    if (!executionSlot().tryAcquire())
        return result(Kind::busy);
    // One deadline for the preflight, the check and the run together.
    const double deadline = clock.uptime() + (std::isfinite(timeout) && timeout > 0 ? timeout : 0);
    std::optional<Result> outcome;
    if (preflight)
        outcome = checkBeforeRunning(preflight, clock, deadline, execution);
    if (!outcome)
        outcome = execute(processes, clock, deadline, execution);
    // Every path after the acquire must come through here, or later runs would all be `busy`.
    // run() calls the completion after this, so the completion can start another run.
    executionSlot().release();
    return *outcome;
}

NimboModeScript::Result NimboModeScript::execute(ScriptProcesses &processes, Clock &clock, double deadline,
                                                 Execution &execution) const
{
    if (!hasValidSizeAndEncoding())
        return result(Kind::invalidSource);
    if (isBlank())
        return result(Kind::empty);
    // No AppleScript interpreter exists here.
    if (language == Language::appleScript)
        return result(Kind::couldNotStart);
    const QString folder = processes.makeWorkingFolder();
    if (folder.isEmpty())
        return result(Kind::couldNotStart);
    const QString file = folder + QStringLiteral("/mode.zsh");
    // Stands when the file cannot be written in full.
    Result outcome = result(Kind::couldNotStart);
    // The file appears under its name only on commit, so the shell never reads a partly written
    // script.
    QSaveFile save(file);
    if (save.open(QIODevice::WriteOnly) && save.write(source.toUtf8()) == source.toUtf8().size() && save.commit()) {
        // Parse only, without startup files: a script with a syntax error runs none of its commands.
        const Result check = launch(processes, clock, QString::fromLatin1(kShell),
                                    {QStringLiteral("-f"), QStringLiteral("-n"), QStringLiteral("--"), file}, deadline,
                                    execution);
        // Any non-zero status of the parsing run means a syntax error. A cancel, a timeout or a
        // failed start is passed on as it is, and the script does not run.
        if (check.kind == Kind::failed)
            outcome = result(Kind::syntaxError);
        else if (check.kind != Kind::completed)
            outcome = check;
        else
            outcome = launch(processes, clock, QString::fromLatin1(kShell), {QStringLiteral("-f"), QStringLiteral("--"), file},
                             deadline, execution);
    }
    // Reached for every outcome once the folder exists, and only after launch() has finished with
    // the shell that reads from it.
    processes.removeWorkingFolder(folder);
    return outcome;
}
