// The take-over of rules imported from Morvit and the clean-up of this
// program's former per-rule units, against a fake unit manager and a
// scratch home.
#include "SystemScheduleTestSupport.h"

#include "main/system-schedules/NimboMorvitTakeOver.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/fake/FakeUserUnits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using RunnerKind = NimboSystemRunnerError::Kind;

// Returns the kind of the runner error that the call throws. Without a throw the test is marked as
// failed and `unavailable` merely fills the return value, so a case that expects `unavailable`
// cannot pass by accident. Exceptions of other types go through to the caller.
RunnerKind runnerErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const NimboSystemRunnerError &e) {
        return e.kind();
    }
    ADD_FAILURE() << "no runner error";
    return RunnerKind::unavailable;
}

// A file that cannot be opened reads as empty. Before-and-after comparisons therefore also work
// for a file that exists at neither time.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A scratch home with a fake Morvit program, a fake unit manager and one stored rule marked as
// imported. The tests add unit files, loaded units and preferences as each case needs, then call
// takeOver(). The environment points into this object and its lambda captures `this`, so a fixture
// has to stay where it was built.
struct TakeOverFixture : StoreFixture
{
    QString home = TestSupport::scratchDirectory();
    // Built from `home`, so it must be declared after it.
    FakeUserUnits units{home + QStringLiteral("/units")};
    QString morvit = home + QStringLiteral("/Morvit.app/Contents/MacOS/Morvit");
    NimboMorvitEnvironment environment;
    bool morvitRuns = false;
    NimboSystemRule rule = weeklyRule(NimboSystemAction::lockScreen, 7, 0);
    QString base;

    TakeOverFixture()
    {
        QDir().mkpath(units.unitFolder());
        QDir().mkpath(QFileInfo(morvit).path());
        QFile program(morvit);
        program.open(QIODevice::WriteOnly);
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.units = &units;
        environment.preferencesFile = home + QStringLiteral("/com.kestrin.morvit.Morvit.plist");
        // Read at the time of the call, so a test can flip morvitRuns after construction.
        environment.morvitRunning = [this] { return morvitRuns; };
        environment.installedExecutable = [] { return std::optional<QString>(QStringLiteral("/usr/bin/nimbrella")); };
        rule.importedFromMorvit = true;
        // The store refuses an imported rule that is enabled (requiresMorvitHandoff), so this must
        // be off before add().
        rule.enabled = false;
        add(rule);
        // The label of the rule's main unit, with the id in upper case. Tests append ".notice" or
        // ".snooze" for its companions, and ".service" for the name known to the unit manager.
        base = QStringLiteral("com.kestrin.morvit.rule.") + rule.id.toString(QUuid::WithoutBraces).toUpper();
    }
    QString unitPath(const QString &label) const { return units.unitFolder() + QLatin1Char('/') + label + QStringLiteral(".service"); }
    // Writes a unit whose ExecStart is the program, the trigger and the rule's upper-case id, for
    // instance "<morvit> --rule <ID>". An empty `program` means the fixture's own Morvit.
    void writeUnit(const QString &label, const QString &trigger, const QString &program = QString())
    {
        AtomicFile::write(unitPath(label), QStringLiteral("[Unit]\nDescription=Morvit rule\n\n[Service]\nExecStart=%1 %2 %3\n")
                                               .arg(program.isEmpty() ? morvit : program, trigger,
                                                    rule.id.toString(QUuid::WithoutBraces).toUpper())
                                               .toUtf8(),
                          0644);
    }
    // The rules are JSON bytes held as one value inside a property list. The second key lies
    // beside them so that a comparison of the whole domain also notices a lost neighbour.
    void writePreference(const QJsonArray &rules)
    {
        const QVariantMap domain{{QStringLiteral("scheduleRules"), QJsonDocument(rules).toJson(QJsonDocument::Compact)},
                                 {QStringLiteral("other"), QStringLiteral("kept")}};
        AtomicFile::write(environment.preferencesFile, PropertyList::encode(domain, PropertyList::Format::Xml));
    }
    QJsonArray preferenceRules() const
    {
        const QVariantMap domain = PropertyList::decode(readFile(environment.preferencesFile)).value.toMap();
        return QJsonDocument::fromJson(domain.value(QStringLiteral("scheduleRules")).toByteArray()).array();
    }
    // `enabled` is the state the rule should have afterwards; it is stored as disabled until then.
    void takeOver(bool enabled = false) { NimboMorvitTakeOver::run(rule.id, store, enabled, environment); }
};

} // namespace

TEST(MorvitTakeOver, StopsAndRemovesMorvitsUnitsAndClearsTheMark)
{
    TakeOverFixture f;
    f.writeUnit(f.base, QStringLiteral("--rule"));
    f.writeUnit(f.base + QStringLiteral(".notice"), QStringLiteral("--notice"));
    // Only the main unit is loaded; the notice unit exists just as a file. That is why a single
    // stop call is expected below although both files must go.
    f.units.load(f.base + QStringLiteral(".service"), f.unitPath(f.base));
    const QJsonObject other{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {QStringLiteral("isEnabled"), true}};
    f.writePreference({QJsonObject{{QStringLiteral("id"), f.rule.id.toString(QUuid::WithoutBraces)},
                                   {QStringLiteral("isEnabled"), true},
                                   {QStringLiteral("name"), QStringLiteral("night")}},
                       other});
    f.takeOver();
    EXPECT_EQ(f.units.calls(), QStringList{QStringLiteral("stop ") + f.base + QStringLiteral(".service")});
    EXPECT_FALSE(QFile::exists(f.unitPath(f.base)));
    EXPECT_FALSE(QFile::exists(f.unitPath(f.base + QStringLiteral(".notice"))));
    const QJsonArray rules = f.preferenceRules();
    // Only the flag of the matching entry changes: its name stays, and the entry of the other rule
    // comes through whole.
    EXPECT_EQ(rules[0].toObject().value(QStringLiteral("isEnabled")), false);
    EXPECT_EQ(rules[0].toObject().value(QStringLiteral("name")), QStringLiteral("night"));
    EXPECT_EQ(rules[1].toObject(), other);
    const NimboSystemRule *taken = f.read().rule(f.rule.id);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->importedFromMorvit);
    EXPECT_FALSE(taken->enabled);
}

TEST(MorvitTakeOver, RestoresEverythingWhenTheStoreStepFails)
{
    TakeOverFixture f;
    f.writeUnit(f.base, QStringLiteral("--rule"));
    f.writeUnit(f.base + QStringLiteral(".snooze"), QStringLiteral("--rule"));
    f.units.load(f.base + QStringLiteral(".service"), f.unitPath(f.base));
    f.units.load(f.base + QStringLiteral(".snooze.service"), f.unitPath(f.base + QStringLiteral(".snooze")));
    // Kept as bytes, since the rollback has to put back the very same unit file.
    const QByteArray ruleUnit = readFile(f.unitPath(f.base));
    f.writePreference({QJsonObject{{QStringLiteral("id"), f.rule.id.toString(QUuid::WithoutBraces)}}});
    const QByteArray preference = readFile(f.environment.preferencesFile);
    // The rule vanishes from the schedule file in the meantime.
    f.store.remove(f.rule.id);
    // With the rollback complete, the caller sees the error of the step that failed, not one about
    // the rollback.
    EXPECT_EQ(errorOf([&] { f.takeOver(); }), NimboSystemScheduleError::Kind::ruleNotFound);
    EXPECT_EQ(readFile(f.unitPath(f.base)), ruleUnit);
    EXPECT_TRUE(QFile::exists(f.unitPath(f.base + QStringLiteral(".snooze"))));
    EXPECT_TRUE(f.units.isLoaded(f.base + QStringLiteral(".service")));
    EXPECT_TRUE(f.units.isLoaded(f.base + QStringLiteral(".snooze.service")));
    // Compared after decoding, so a file written anew with the same content passes as well.
    EXPECT_EQ(PropertyList::decode(readFile(f.environment.preferencesFile)).value,
              PropertyList::decode(preference).value);

    // A unit that will not start again: the rollback says so.
    TakeOverFixture g;
    g.writeUnit(g.base, QStringLiteral("--rule"));
    g.units.load(g.base + QStringLiteral(".service"), g.unitPath(g.base));
    // The take-over stops this unit, fails on the missing rule and then cannot start the unit
    // again. The error is now migrationRollback in place of ruleNotFound, because the former state
    // was not reached.
    g.units.failingStarts << g.base + QStringLiteral(".service");
    g.store.remove(g.rule.id);
    EXPECT_EQ(runnerErrorOf([&] { g.takeOver(); }), RunnerKind::migrationRollback);
}

TEST(MorvitTakeOver, RefusesBeforeChangingAnything)
{
    // Expects the given error and no trace of the attempt: the same preference bytes, the mark
    // still on the rule, and no call to the unit manager. The last point shows that the check
    // comes before any unit is stopped. `why` names the case in a failure message.
    const auto unchanged = [](TakeOverFixture &f, RunnerKind expected, const char *why) {
        const QByteArray preference = readFile(f.environment.preferencesFile);
        EXPECT_EQ(runnerErrorOf([&] { f.takeOver(); }), expected) << why;
        EXPECT_EQ(readFile(f.environment.preferencesFile), preference) << why;
        EXPECT_TRUE(f.read().rule(f.rule.id)->importedFromMorvit) << why;
        EXPECT_TRUE(f.units.calls().isEmpty()) << why;
    };
    {
        TakeOverFixture f;
        // With two entries of the same id it is unclear which one to switch off, so the take-over
        // stops there.
        const QJsonObject twice{{QStringLiteral("id"), f.rule.id.toString(QUuid::WithoutBraces)}};
        f.writePreference({twice, twice});
        unchanged(f, RunnerKind::migrationConflict, "the rule twice in Morvit");
    }
    {
        TakeOverFixture f;
        // Loaded without a path, and no file of that name is written.
        f.units.load(f.base + QStringLiteral(".notice.service"));
        unchanged(f, RunnerKind::invalidMorvitJob, "a loaded unit without its file");
    }
    {
        TakeOverFixture f;
        // The label fits the rule, but ExecStart names a different program, so the label alone is
        // not enough.
        f.writeUnit(f.base, QStringLiteral("--rule"), QStringLiteral("/usr/bin/other"));
        unchanged(f, RunnerKind::invalidMorvitJob, "a unit of another program");
    }
    {
        TakeOverFixture f;
        f.writeUnit(f.base, QStringLiteral("--rule"));
        // The file in the unit folder is in order; the manager, however, reports the unit as
        // loaded from somewhere else. This gives invalidLegacyJob, unlike the two cases above.
        f.units.load(f.base + QStringLiteral(".service"), QStringLiteral("/elsewhere.service"));
        unchanged(f, RunnerKind::invalidLegacyJob, "run from another file");
    }
    {
        TakeOverFixture f;
        f.morvitRuns = true;
        unchanged(f, RunnerKind::morvitRunning, "Morvit runs");
    }
    {
        TakeOverFixture f;
        f.environment.installedExecutable = [] { return std::optional<QString>(); };
        unchanged(f, RunnerKind::unavailable, "not installed");
    }
    {
        TakeOverFixture f;
        f.units.reachable = false;
        unchanged(f, RunnerKind::loadFailed, "no unit manager");
    }
}

TEST(MorvitTakeOver, PreferenceValueAndRemovedMorvit)
{
    const QUuid id = QUuid::createUuid();
    const QString text = id.toString(QUuid::WithoutBraces);
    const QByteArray off = QStringLiteral(R"([{"id":"%1","isEnabled":false,"z":1}])").arg(text).toUtf8();
    // Already off: the value comes back byte for byte.
    EXPECT_EQ(NimboMorvitTakeOver::disabling(off, id), off);
    // A missing flag is added as false. QJsonObject keeps its keys sorted, so "z" moves from first
    // to last place in the result.
    EXPECT_EQ(NimboMorvitTakeOver::disabling(QStringLiteral(R"([{"z":1,"id":"%1"}])").arg(text).toUtf8(), id),
              QStringLiteral(R"([{"id":"%1","isEnabled":false,"z":1}])").arg(text).toUtf8());
    // A flag that is not a boolean is replaced, not interpreted.
    EXPECT_EQ(NimboMorvitTakeOver::disabling(QStringLiteral(R"([{"id":"%1","isEnabled":"yes"}])").arg(text).toUtf8(), id),
              QStringLiteral(R"([{"id":"%1","isEnabled":false}])").arg(text).toUtf8());

    // No preference at all, and a unit whose Morvit is gone: taken over, the unit file removed.
    TakeOverFixture f;
    // The unit written next still names this path in its ExecStart, and the take-over accepts it
    // although the program no longer exists.
    QFile::remove(f.morvit);
    f.writeUnit(f.base, QStringLiteral("--rule"));
    f.takeOver(true);
    // A missing preference file is not created.
    EXPECT_FALSE(QFile::exists(f.environment.preferencesFile));
    EXPECT_FALSE(QFile::exists(f.unitPath(f.base)));
    EXPECT_TRUE(f.read().rule(f.rule.id)->enabled);
}

TEST(LegacyCleanUp, RemovesOnlyUnitsProvedOurs)
{
    const QString home = TestSupport::scratchDirectory();
    FakeUserUnits units(home + QStringLiteral("/units"));
    QDir().mkpath(units.unitFolder());
    const QString folder = home + QStringLiteral("/SystemActions");
    const QString prefix = QStringLiteral("local.prototype.nimbrella.system-actions");
    const QString executable = QStringLiteral("/usr/bin/nimbrella");

    // Nothing of ours: no folder, no lock file.
    AtomicFile::write(units.unitFolder() + QLatin1Char('/') + prefix + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces)
                          + QStringLiteral(".notice.service"),
                      "[Service]\nExecStart=/usr/bin/nimbrella --system-schedule-tick\n");
    // The one unit present ends in ".notice" and is not counted, so the run leaves no folder
    // behind.
    NimboMorvitLaunchd::cleanUp(folder, prefix, executable, units);
    EXPECT_FALSE(QFileInfo::exists(folder));

    QStringList labels;
    for (int i = 0; i < 4; ++i)
        labels << prefix + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // After sorting, the index follows the order of the names. A clean-up that goes by name meets
    // the foreign unit 1 before unit 2, whose removal then shows that one refusal does not end the
    // work.
    labels.sort();
    const auto path = [&](int i) { return units.unitFolder() + QLatin1Char('/') + labels[i] + QStringLiteral(".service"); };
    const QByteArray ours = "[Unit]\nDescription=x\n[Service]\nExecStart=/usr/bin/nimbrella --system-schedule-tick\n";
    AtomicFile::write(path(0), ours, 0644);
    // The same program name and argument, but another directory: the whole path has to match.
    AtomicFile::write(path(1), "[Service]\nExecStart=/opt/other/nimbrella --system-schedule-tick\n", 0644);
    AtomicFile::write(path(2), ours, 0644);
    QFile::link(path(0), path(3)); // a link is never ours
    // Unit 2 is loaded as well as written, so it has to be both unloaded and deleted.
    units.load(labels[2] + QStringLiteral(".service"), path(2));
    try {
        NimboMorvitLaunchd::cleanUp(folder, prefix, executable, units);
        ADD_FAILURE() << "no error";
    } catch (const NimboSystemRunnerError &e) {
        // The error about the units left in place does not undo the removals: units 0 and 2 are
        // gone all the same.
        EXPECT_EQ(e.kind(), RunnerKind::invalidLegacyJob);
    }
    EXPECT_FALSE(QFile::exists(path(0)));
    EXPECT_TRUE(QFile::exists(path(1)));
    EXPECT_FALSE(QFile::exists(path(2)));
    EXPECT_FALSE(units.isLoaded(labels[2] + QStringLiteral(".service")));
    // Asked with isSymLink() because the link's target, unit 0, has been removed; QFile::exists()
    // follows links and would report false.
    EXPECT_TRUE(QFileInfo(path(3)).isSymLink());
    EXPECT_EQ(TestSupport::fileMode(folder + QStringLiteral("/launchd.lock")), 0600);
}

// Which launchers count as an installed copy: a folder of its own with the
// installation's marker, wherever it lies, but only while nobody else may
// change the launcher, and not a build folder nor a look-alike without the
// marker.
TEST(MorvitInstalledLauncher, AnInstallationFolderOfItsOwnCounts)
{
    QTemporaryDir where;
    ASSERT_TRUE(where.isValid());
    // Builds <name>/bin/nimbrella from a copy of /bin/true, with the marker beside "bin" if
    // wanted, and returns the launcher's path. Opening the marker for writing is enough to create
    // it; it stays empty.
    const auto tree = [&](const QString &name, bool marker) {
        const QString prefix = where.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/true"), prefix + QStringLiteral("/bin/nimbrella")));
        if (marker) {
            QFile file(prefix + QStringLiteral("/nimbrella-installation"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return prefix + QStringLiteral("/bin/nimbrella");
    };
    const QString installed = tree(QStringLiteral(".local/opt/Nimbrella"), true);
    const QString unmarked = tree(QStringLiteral("build"), false);
    const QString shared = tree(QStringLiteral("shared"), true);
    // This copy has the marker too, so the write permission for others is the one thing that rules
    // it out.
    QFile::setPermissions(shared, QFile::permissions(shared) | QFile::WriteOther);
    // The link lies outside any installation folder and has no marker near it; it counts through
    // the launcher it leads to.
    const QString link = where.path() + QStringLiteral("/nimbrella");
    ASSERT_TRUE(QFile::link(installed, link));

    struct Case
    {
        QString path;
        std::optional<QString> expected;
    };
    // The temporary folder may itself lie behind a link, so the expected path is resolved as well.
    const QString canonical = QFileInfo(installed).canonicalFilePath();
    for (const Case &c : {Case{installed, canonical}, Case{link, canonical}, Case{unmarked, std::nullopt},
                          Case{shared, std::nullopt}, Case{where.path() + QStringLiteral("/missing"), std::nullopt}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(NimboMorvitEnvironment::installedLauncher(c.path), c.expected);
    }
}
