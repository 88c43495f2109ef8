/*
 * Takes a rule over from Morvit in a verified and reversible sequence, and separately clears out
 * this program's own per-rule service units. NimboMorvitTakeOver::run checks the three units and
 * reads the preference first, then changes the preference, the units and the store in that order,
 * noting what it touched so that its catch block can restore it. The helpers refuse by throwing a
 * NimboSystemRunnerError, often of a kind the caller picks, so the same reader serves checking,
 * changing and restoring. NimboMorvitLaunchd::cleanUp shares the unit helpers but carries on past
 * a failing unit and throws the first error at the end.
 */
#include "main/system-schedules/NimboMorvitTakeOver.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/LockFile.h"
#include "platform/PropertyList.h"
#include "platform/RunningPrograms.h"
#include "platform/UpdateInstallation.h"
#include "platform/UserUnits.h"
#include "shared/NimboWakeServiceProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using RunnerKind = NimboSystemRunnerError::Kind;

[[noreturn]] void raise(RunnerKind kind) { throw NimboSystemRunnerError(kind); }

// inspect compares this path character for character with the fragment path the service manager
// reports, so every caller has to build it here.
QString unitFile(const UserUnits &units, const QString &label)
{
    return units.unitFolder() + QLatin1Char('/') + label + QStringLiteral(".service");
}

QString unitName(const QString &label) { return label + QStringLiteral(".service"); }

// A unit file's bytes, only when it is a regular file and not a link.
std::optional<QByteArray> regularFile(const QString &path, RunnerKind refusal)
{
    // lstat describes a link itself instead of its target, so a link fails the S_ISREG test below
    // and is refused.
    struct stat info {};
    // Any lstat failure reads as "no file". The caller decides what that means: morvitJob accepts
    // it for a unit that is not loaded, validatedLegacyUnit does not.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
        raise(refusal);
    // A file that vanishes after the lstat comes back with exists false and is refused, not
    // reported as absent.
    const AtomicFile::ReadResult read = AtomicFile::read(path, 64 * 1024);
    if (!read.error.isEmpty() || read.tooLarge || !read.exists)
        raise(refusal);
    return read.data;
}

// The words of the one ExecStart= line of a unit's [Service] section.
QStringList execStart(const QByteArray &unit, RunnerKind refusal)
{
    // Empty until the first header, so an ExecStart= line ahead of any section is ignored.
    QString section;
    std::optional<QStringList> found;
    for (const QString &raw : QString::fromUtf8(unit).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            section = line;
        else if (section == QLatin1String("[Service]") && line.startsWith(QLatin1String("ExecStart="))) {
            // With a second command in the section, the words returned would no longer describe
            // all that the unit runs.
            if (found)
                raise(refusal);
            // "ExecStart=" is 10 characters. The split is on white space alone and knows no
            // quoting, so "/a b/Morvit --rule X" gives four words and fails the callers' exact
            // comparisons.
            found = line.mid(10).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        }
    }
    if (!found)
        raise(refusal);
    return *found;
}

// Loaded or not; a loaded unit run from another file than `expected` is not ours to touch.
bool inspect(UserUnits &units, const QString &label, const std::optional<QString> &expected)
{
    // An unreachable service manager raises, so a false result means the unit is really not
    // loaded. Passing no `expected` asks for the loaded state only, which suits the checks made
    // after the path was verified.
    const UserUnits::State state = units.state(unitName(label));
    if (!state.reachable)
        raise(RunnerKind::loadFailed);
    if (state.loaded && expected && state.fragmentPath != *expected)
        raise(RunnerKind::invalidLegacyJob);
    return state.loaded;
}

// ---- Morvit's preference ---------------------------------------------------------------------------

const QString kRulesKey = QStringLiteral("scheduleRules");

// None means only that the file does not exist; a file that is unreadable, too large or not a
// dictionary raises the given kind.
std::optional<QVariantMap> preferenceDomain(const QString &file, RunnerKind failure)
{
    const AtomicFile::ReadResult read = AtomicFile::read(file, 16 * 1024 * 1024);
    if (!read.error.isEmpty() || read.tooLarge)
        raise(failure);
    if (!read.exists)
        return std::nullopt;
    const PropertyList::DecodeResult decoded = PropertyList::decode(read.data);
    if (!decoded.ok() || decoded.value.typeId() != QMetaType::QVariantMap)
        raise(failure);
    return decoded.value.toMap();
}

// A missing file and a missing key both give none, so replaceRules can compare "no rules" as a
// plain value. An entry of another type than bytes raises.
std::optional<QByteArray> readRules(const QString &file, RunnerKind failure = RunnerKind::migrationConflict)
{
    const auto domain = preferenceDomain(file, failure);
    if (!domain || !domain->contains(kRulesKey))
        return std::nullopt;
    const QVariant value = domain->value(kRulesKey);
    if (value.typeId() != QMetaType::QByteArray)
        raise(failure);
    return value.toByteArray();
}

// Compare and swap, read back.
void replaceRules(const QString &file, const std::optional<QByteArray> &expected, const std::optional<QByteArray> &value)
{
    // Nothing has been written yet, so a mismatch here leaves the file as it was found.
    if (readRules(file) != expected)
        raise(RunnerKind::migrationConflict);
    // The whole file is written anew, so the domain is read again to carry Morvit's other keys
    // over unchanged.
    QVariantMap domain = preferenceDomain(file, RunnerKind::migrationConflict).value_or(QVariantMap());
    if (value)
        domain.insert(kRulesKey, *value);
    else
        domain.remove(kRulesKey);
    const QByteArray encoded = PropertyList::encode(domain, PropertyList::Format::Xml);
    if (encoded.isEmpty() || !AtomicFile::write(file, encoded, 0600))
        raise(RunnerKind::migrationRollback);
    // The file has been replaced by now, hence migrationRollback and no longer migrationConflict
    // when the value read back differs.
    if (readRules(file, RunnerKind::migrationRollback) != value)
        raise(RunnerKind::migrationRollback);
}

// ---- Morvit's units ----------------------------------------------------------------------------------

struct MorvitJob
{
    QString label;
    QString path;
    // The bytes as verified, written back verbatim by the rollback; none when the unit had no
    // file.
    std::optional<QByteArray> data;
    // The state at verification time. The rollback starts only units that were loaded then.
    bool loaded = false;
};

// run asks this three times: before verifying, just before writing the preference and just before
// the store changes, since Morvit may be started in between. An environment without the callback
// passes.
void requireMorvitStopped(const NimboMorvitEnvironment &environment)
{
    if (environment.morvitRunning && environment.morvitRunning())
        raise(RunnerKind::morvitRunning);
}

// Verifies one unit without changing anything. Neither loaded nor on disk is a valid result, with
// nothing to stop or remove; a file has to match the trigger and the rule exactly.
MorvitJob morvitJob(UserUnits &units, const QString &label, const QString &trigger, const QUuid &ruleID)
{
    MorvitJob job{label, unitFile(units, label), std::nullopt, false};
    job.loaded = inspect(units, label, job.path);
    job.data = regularFile(job.path, RunnerKind::invalidMorvitJob);
    if (!job.data) {
        // A loaded unit without its file could be stopped but not restored, so it is refused.
        if (job.loaded)
            raise(RunnerKind::invalidMorvitJob);
        return job;
    }
    const QStringList words = execStart(*job.data, RunnerKind::invalidMorvitJob);
    // QUuid::fromString gives a null id for malformed text, so without the isNull test a null
    // ruleID would match any garbage in the third word.
    if (words.size() != 3 || words[1] != trigger || QUuid::fromString(words[2]) != ruleID || ruleID.isNull())
        raise(RunnerKind::invalidMorvitJob);
    // Morvit's own executable, or none left where it was (Morvit was removed).
    const QFileInfo program(words[0]);
    if (!words[0].startsWith(QLatin1Char('/')) || program.fileName() != QLatin1String("Morvit"))
        raise(RunnerKind::invalidMorvitJob);
    if (program.exists() && !(program.isFile() && program.isExecutable()))
        raise(RunnerKind::invalidMorvitJob);
    return job;
}

} // namespace

NimboMorvitEnvironment NimboMorvitEnvironment::standard(UserUnits &units)
{
    NimboMorvitEnvironment environment;
    // Borrowed, not owned: the units object has to outlive the environment.
    environment.units = &units;
    environment.preferencesFile = AppPaths::preferences() + QLatin1Char('/') + QLatin1String(kMorvitDomain) + QStringLiteral(".plist");
    // Evaluated at each call, so the repeated checks in run see the present state and not the one
    // at construction.
    environment.morvitRunning = [] { return RunningPrograms::isRunning(QStringLiteral("Morvit")); };
    environment.installedExecutable = [] { return installedLauncher(QCoreApplication::applicationFilePath()); };
    return environment;
}

std::optional<QString> NimboMorvitEnvironment::installedLauncher(const QString &path)
{
    // Resolves every link and gives an empty string for a path that does not exist. The folder
    // comparisons below therefore work on real locations.
    const QString program = QFileInfo(path).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    // Root's or this user's, and no one else may change it.
    const auto owned = [](const QString &file) {
        struct stat info {};
        return ::lstat(QFile::encodeName(file).constData(), &info) == 0 && (info.st_uid == 0 || info.st_uid == ::geteuid())
            && (info.st_mode & S_IWOTH) == 0;
    };
    const QFileInfo launcher(program);
    if (!launcher.isFile() || !launcher.isExecutable() || !owned(program))
        return std::nullopt;
    // A system or the user's own program folder, the place this build
    // installs to, or an installation folder of its own (bin/nimbrella
    // beside its marker file) wherever the user unpacked it.
    const QString folder = launcher.path();
    // Compared with a canonical path, so the user's folder is made canonical too; otherwise a
    // linked ~/.local/bin would never match.
    const QStringList programFolders{QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"),
                                     QFileInfo(QDir::homePath() + QStringLiteral("/.local/bin")).canonicalFilePath()};
    // For /home/u/app/bin/nimbrella the folder is /home/u/app/bin and the prefix /home/u/app. Only
    // the third case below uses the prefix, and there the prefix folder has to pass the ownership
    // test as well.
    const QString prefix = QFileInfo(folder).path();
    const bool installed = programFolders.contains(folder)
        || program == QFileInfo(NimboWakeServiceProtocol::launcherPath()).canonicalFilePath()
        || (UpdateInstallation::launcher(prefix) == program && UpdateInstallation::isInstallationTree(prefix) && owned(prefix));
    return installed ? std::optional(program) : std::nullopt;
}

// Returns the very bytes it was given when there is nothing to switch off, and run relies on that:
// it writes the preference only if the result differs. Malformed JSON, an element that is no
// object or the same id twice raises before anything is written.
QByteArray NimboMorvitTakeOver::disabling(const QByteArray &value, const QUuid &ruleID)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        raise(RunnerKind::migrationConflict);
    QJsonArray rules = document.array();
    std::optional<qsizetype> found;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        if (!rules[i].isObject())
            raise(RunnerKind::migrationConflict);
        const QJsonValue id = rules[i].toObject().value(QLatin1String("id"));
        // Entries with a missing or malformed id are passed over; the isNull test keeps them from
        // matching a null ruleID.
        if (id.isString() && !QUuid::fromString(id.toString()).isNull() && QUuid::fromString(id.toString()) == ruleID) {
            if (found)
                raise(RunnerKind::migrationConflict);
            found = i;
        }
    }
    if (!found)
        return value;
    QJsonObject rule = rules[*found].toObject();
    const QJsonValue enabled = rule.value(QLatin1String("isEnabled"));
    // Only an explicit false counts as off. A missing or non-Boolean isEnabled is replaced with
    // false below.
    if (enabled.isBool() && !enabled.toBool())
        return value;
    rule.insert(QStringLiteral("isEnabled"), false);
    rules[*found] = rule;
    // Encoding again may change spacing and key order, which is why the rollback puts back the
    // original bytes and does not flip the flag.
    return QJsonDocument(rules).toJson(QJsonDocument::Compact);
}

void NimboMorvitTakeOver::run(const QUuid &ruleID, NimboSystemScheduleStore &store, bool enabled,
                              const NimboMorvitEnvironment &environment)
{
    UserUnits &units = *environment.units;
    // 1-3: nothing changes until every unit has been verified.
    if (!environment.installedExecutable || !environment.installedExecutable())
        raise(RunnerKind::unavailable);
    requireMorvitStopped(environment);
    // The label carries the UUID in upper case without braces, and its spelling matters because it
    // becomes the unit's file name.
    const QString base = QStringLiteral("com.kestrin.morvit.rule.") + ruleID.toString(QUuid::WithoutBraces).toUpper();
    const QList<std::pair<QString, QString>> labels{{base, QStringLiteral("--rule")},
                                                     {base + QStringLiteral(".notice"), QStringLiteral("--notice")},
                                                     {base + QStringLiteral(".snooze"), QStringLiteral("--rule")}};
    // All three units are verified before the first change, so one refusal leaves everything in
    // place.
    QList<MorvitJob> jobs;
    for (const auto &[label, trigger] : labels)
        jobs.append(morvitJob(units, label, trigger, ruleID));

    // 4: the preference; a failure up to here changed nothing.
    const std::optional<QByteArray> read = readRules(environment.preferencesFile);
    // Stays none when the rule was absent or already off; the rollback then leaves the preference
    // alone.
    std::optional<QByteArray> disabled;
    if (read) {
        const QByteArray off = disabling(*read, ruleID);
        if (off != *read) {
            requireMorvitStopped(environment);
            replaceRules(environment.preferencesFile, read, off);
            // Set only once replaceRules has returned, so the rollback expects a value that was
            // confirmed to be in the file.
            disabled = off;
        }
    }

    // `handled` holds units past the stop step, `removed` those whose file is deleted. A unit
    // whose file could not be removed is in the first list only: it may need starting, but not
    // writing.
    QList<MorvitJob> handled, removed;
    try {
        // 5: stop and remove the units.
        for (const MorvitJob &job : std::as_const(jobs)) {
            // Asked afresh, because the unit may have been loaded or unloaded since verification.
            if (inspect(units, job.label, std::nullopt)) {
                // A successful stop is not enough: the unit must also be gone from the service
                // manager before its file is removed.
                if (!units.stop(unitName(job.label)) || inspect(units, job.label, std::nullopt))
                    raise(RunnerKind::unloadFailed);
            }
            handled.append(job);
            if (job.data) {
                // Only the bytes that were verified may be deleted; a file changed in the meantime
                // stays and the take-over is undone.
                if (regularFile(job.path, RunnerKind::migrationConflict) != job.data)
                    raise(RunnerKind::migrationConflict);
                if (!QFile::remove(job.path))
                    raise(RunnerKind::migrationConflict);
                removed.append(job);
            }
        }
        if (!removed.isEmpty())
            units.reload();
        // 6
        requireMorvitStopped(environment);
        // Comes last, so the rule passes to this program only after Morvit's side is off; an error
        // from the store undoes all the steps above.
        store.takeOver(ruleID, enabled);
    } catch (const NimboSystemFailure &) {
        // 7: put everything back, or say that it could not be.
        try {
            // Swaps back only if the file still holds the disabled value; a later change by
            // someone else raises instead of being overwritten.
            if (disabled)
                replaceRules(environment.preferencesFile, disabled, read);
            for (const MorvitJob &job : std::as_const(removed)) {
                // A file that has reappeared at the path was not put there by this run, so it is
                // not overwritten.
                if (QFileInfo::exists(job.path) || !AtomicFile::write(job.path, *job.data, 0644))
                    raise(RunnerKind::migrationRollback);
            }
            // Has to come between writing the files and starting the units, so that the service
            // manager knows the restored definitions.
            if (!removed.isEmpty())
                units.reload();
            // A failed start is tolerated if the unit turns out to be loaded from its own file
            // anyway.
            for (const MorvitJob &job : std::as_const(handled))
                if (job.loaded && !units.start(unitName(job.label)) && !inspect(units, job.label, job.path))
                    raise(RunnerKind::migrationRollback);
        } catch (const NimboSystemFailure &) {
            // Replaces the original error, since an incomplete restoration is what the caller now
            // has to know about.
            raise(RunnerKind::migrationRollback);
        }
        // Everything is back in place, so the error that stopped the take-over goes on to the
        // caller unchanged.
        throw;
    }
}

// ---- Legacy units of this program ---------------------------------------------------------------------

namespace {

// The proof of ownership: the command must be exactly this executable and the tick argument, with
// no further word. cleanUp calls it before and after stopping a unit.
QByteArray validatedLegacyUnit(const QString &path, const QString &executable)
{
    const auto data = regularFile(path, RunnerKind::invalidLegacyJob);
    if (!data)
        raise(RunnerKind::invalidLegacyJob);
    if (execStart(*data, RunnerKind::invalidLegacyJob) != QStringList{executable, QStringLiteral("--system-schedule-tick")})
        raise(RunnerKind::invalidLegacyJob);
    return *data;
}

// The captured part must equal the prefix as a whole. With prefix "a.b", "a.b.<UUID>.service" is
// listed, while "a.b.notice.<UUID>.service" is not.
QStringList ownedLabels(const UserUnits &units, const QString &prefix)
{
    static const QRegularExpression owned(QStringLiteral(
        "^(.+)\\.([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\\.service$"));
    QStringList labels;
    for (const QString &name : QDir(units.unitFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const auto match = owned.match(name);
        // Drops ".service", 8 characters, which unitFile and unitName add again.
        if (match.hasMatch() && match.captured(1) == prefix)
            labels << name.chopped(8);
    }
    // A fixed order also makes it predictable which error cleanUp reports as the first.
    labels.sort();
    return labels;
}

} // namespace

void NimboMorvitLaunchd::cleanUp(const QString &directory, const QString &prefix, const QString &executable, UserUnits &units)
{
    // With nothing to clean up, neither the folder nor the lock file is created.
    if (ownedLabels(units, prefix).isEmpty())
        return;
    if (!AtomicFile::ensureDirectory(directory))
        raise(RunnerKind::unloadFailed);
    const LockFile lock(directory + QStringLiteral("/launchd.lock"));
    if (!lock.isLocked())
        raise(RunnerKind::unloadFailed);
    std::optional<NimboSystemRunnerError> first;
    bool removedAny = false;
    // Listed again under the lock, because another holder may have removed units since the first
    // look.
    for (const QString &label : ownedLabels(units, prefix)) {
        const QString path = unitFile(units, label);
        try {
            const QByteArray before = validatedLegacyUnit(path, executable);
            if (inspect(units, label, path)) {
                if (!units.stop(unitName(label)) || inspect(units, label, std::nullopt))
                    raise(RunnerKind::unloadFailed);
            }
            // Stopping takes time, so the file is read again and must still hold the same bytes
            // before it is deleted.
            if (validatedLegacyUnit(path, executable) != before)
                raise(RunnerKind::invalidLegacyJob);
            if (!QFile::remove(path))
                raise(RunnerKind::unloadFailed);
            removedAny = true;
        } catch (const NimboSystemRunnerError &e) {
            // Only the first error is kept; the remaining units still get their turn.
            if (!first)
                first = e;
        }
    }
    // Runs before the error is thrown, so the service manager learns of the files that were
    // removed even after a partial failure.
    if (removedAny)
        units.reload();
    if (first)
        throw *first;
}
