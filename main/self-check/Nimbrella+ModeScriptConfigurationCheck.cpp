// Check: entry scripts stay local to the store they were written into. A
// configuration captured and applied within one store keeps a mode's script
// as it was; one captured from another store switches the script of a mode
// it carries off and brings no script of its own.
#include "main/Nimbrella.h"

#include "main/configuration/NimboConfiguration.h"
#include "main/configuration/NimboConfigurationError.h"
#include "main/rest/NimboModeScript.h"
#include "main/rest/NimboRestScene.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>

namespace {

// Builds two throw-away settings stores, each holding one mode with a script, then applies
// captured configurations to the target store: first its own, then the other's. The same script
// value is saved under both modes, but in a different store for each, so the final reads show what
// crossed over and what stayed. The second application works on the state the first one left, so
// their order matters. The outcome is kept until both stores are removed.
NimboRestScene scriptCheckMode(const QString &name)
{
    NimboRestScene mode;
    mode.id = QUuid::createUuid();
    mode.name = name;
    return mode;
}

bool scriptIs(const NimboModeScript &script, bool enabled, const QString &source, std::optional<int> delay)
{
    return script.enabled == enabled && script.language == NimboModeScript::Language::shell && script.source == source
        && script.delaySeconds == delay;
}

} // namespace

bool Nimbrella::testModeScriptConfiguration()
{
    // 1. Both throw-away suites live in the run's own private folder, never
    //    beside the user's settings.
    const QString folder = AppPaths::runtime();
    // The empty path needs its own test, because QDir takes an empty path as the working
    // directory, which exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        return false;
    const QString name = QStringLiteral("NimbrellaModeScriptConfiguration.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString sourceName = name + QStringLiteral(".source");
    UserDefaults source(sourceName, folder);
    UserDefaults target(name, folder);
    // Captures by reference and asks both stores for their file paths, so it has to run while they
    // are alive.
    const auto removeSuites = [&] {
        source.removePersistentDomain(sourceName);
        target.removePersistentDomain(name);
        QFile::remove(source.filePath());
        QFile::remove(target.filePath());
    };

    // A lambda, so that each early return ends only the steps and still reaches the removal below.
    const auto run = [&]() -> bool {
        // 2.
        const NimboRestScene backupMode = scriptCheckMode(QStringLiteral("Script backup test"));
        const NimboRestScene importedMode = scriptCheckMode(QStringLiteral("Imported script test"));
        NimboModeScript script;
        script.enabled = true;
        script.language = NimboModeScript::Language::shell;
        script.source = QStringLiteral("exit 0");
        script.delaySeconds = 5;
        NimboRestScene::save({backupMode, importedMode}, source);
        // The target knows only backupMode, under the same id as in the source; importedMode can
        // reach it only through the second application.
        NimboRestScene::save({backupMode}, target);
        script.save(backupMode.id, target);
        script.save(importedMode.id, source);
        if (!source.lastWriteError().isEmpty() || !target.lastWriteError().isEmpty())
            return false;
        // 3.
        NimboDisplayStyleLibrary sourceStyles(source);
        NimboDisplayStyleLibrary targetStyles(target);
        sourceStyles.ensureDefaultStyle(true);
        targetStyles.ensureDefaultStyle(true);
        try {
            // 4, 5.
            NimboConfiguration::capture(target, targetStyles).apply(target, targetStyles, false);
            if (!scriptIs(NimboModeScript::load(backupMode.id, target), true, QStringLiteral("exit 0"), 5))
                return false;
            // 6, 7.
            NimboConfiguration::capture(source, sourceStyles).apply(target, targetStyles, false);
        } catch (const NimboConfigurationError &) {
            // A refused configuration counts as a failed check; caught here, it cannot skip the
            // cleanup.
            return false;
        }
        // Only the switch may change: enabled, "exit 0", 5 becomes disabled, "exit 0", 5.
        if (!scriptIs(NimboModeScript::load(backupMode.id, target), false, QStringLiteral("exit 0"), 5))
            return false;
        // 8.
        return scriptIs(NimboModeScript::load(importedMode.id, target), false, QString(), std::nullopt);
    };
    const bool passed = run();
    removeSuites();
    return passed;
}
