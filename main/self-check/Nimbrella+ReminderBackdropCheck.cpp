// Check: the backdrop behind the centred reminder card, its defaults, the
// tool that sets it (presets take no percentages; reduce transparency wins
// over blur) and its way through a configuration profile into another store.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/configuration/NimboConfiguration.h"
#include "main/configuration/NimboConfigurationError.h"
#include "main/configuration/NimboConfigurationProfile.h"
#include "main/notices/NimboReminderBackdrop.h"
#include "main/self-check/NimboSavedSettings.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cstdio>

namespace {

// Gives a number only for a successful result whose value is whole. A missing key, a string or a
// fraction such as 72.5 gives nullopt, as does a failed call.
std::optional<int> intResult(const NimboAutomationResult &result, const QString &key)
{
    const QJsonValue value = result.result().value(key);
    if (!result.isSuccess() || !value.isDouble() || value.toDouble() != double(value.toInteger()))
        return std::nullopt;
    return int(value.toInteger());
}

} // namespace

// Works in two halves: first the tool writes the run's own defaults and its reported percentages
// are checked, then the values left there travel through an encoded profile into a second store.
// The second half depends on the first, which leaves the effect custom with dim 0 and blur 100.
bool Nimbrella::testReminderBackdrop()
{
    const NimboSavedSettings saved(defaults, {QStringLiteral("nimboReminderBackdropEffect"),
                                              QStringLiteral("nimboReminderBackdropDimPercent"),
                                              QStringLiteral("nimboReminderBackdropBlurPercent")});
    const bool wasRunning = automationRunning;
    // Puts the running flag and the three keys back on every return, whichever check ends the run.
    const auto restore = qScopeGuard([&] {
        automationRunning = wasRunning;
        saved.restore();
    });
    // Removes stored values, so that the first read below shows the built-in defaults.
    for (const char *key : {"nimboReminderBackdropEffect", "nimboReminderBackdropDimPercent", "nimboReminderBackdropBlurPercent"})
        defaults.remove(QLatin1String(key));
    automationRunning = true;
    // Read once, so that every expectation below follows the same setting.
    const bool reduce = reducesTransparency();
    NimboAutomationFrontEnd &tools = automationFrontEnd();
    auto setBackdrop = [&](const QJsonObject &arguments) {
        return tools.performAutomation(QStringLiteral("set_reminder_backdrop"), arguments);
    };
    // An empty optional never equals an int, so a failed call or a missing percentage counts as a
    // mismatch.
    auto reports = [](const NimboAutomationResult &result, int dim, int blur) {
        return intResult(result, QStringLiteral("dim_percent")) == dim && intResult(result, QStringLiteral("blur_percent")) == blur;
    };

    using Effect = NimboReminderBackdropEffect;
    const NimboReminderBackdrop initial = NimboReminderBackdrop::fromDefaults(defaults);
    if (initial.effect != Effect::dimOnly || initial.dimPercent(reduce) != 72 || initial.blurPercent(reduce) != 0
        || initial.customDim != 72 || initial.customBlur != 0)
        return false;
    const auto custom = setBackdrop({{QStringLiteral("effect"), QStringLiteral("custom")},
                                     {QStringLiteral("dim_percent"), 0},
                                     {QStringLiteral("blur_percent"), 100}});
    // The two ends of the range, 0 and 100. Reduce transparency forces the blur to 0 but leaves a
    // custom dim of 0 as it is.
    if (!reports(custom, 0, reduce ? 0 : 100))
        return false;
    struct Preset
    {
        const char *effect;
        int dim, blur;
    };
    for (const Preset &preset : {Preset{"dimOnly", 72, 0}, Preset{"softBlur", 48, 42}, Preset{"strongBlur", 54, 85}}) {
        const auto result = setBackdrop({{QStringLiteral("effect"), QLatin1String(preset.effect)}});
        // With reduce transparency each preset reports the plain dimming: softBlur gives 72 and 0
        // instead of 48 and 42.
        if (!reports(result, reduce ? 72 : preset.dim, reduce ? 0 : preset.blur))
            return false;
    }
    // A percentage sent along with a preset must make the whole call fail, not be dropped
    // silently.
    if (setBackdrop({{QStringLiteral("effect"), QStringLiteral("dimOnly")}, {QStringLiteral("blur_percent"), 50}}).isSuccess())
        return false;
    // The custom values outlive the presets and a choice without percentages.
    if (!setBackdrop({{QStringLiteral("effect"), QStringLiteral("custom")}}).isSuccess())
        return false;
    // Still 0 and 100 from the first call, after three presets and a refused call. These are the
    // stored values, so reduce transparency does not alter them.
    const NimboReminderBackdrop chosen = NimboReminderBackdrop::fromDefaults(defaults);
    if (chosen.customDim != 0 || chosen.customBlur != 100)
        return false;

    // Through a profile into another store; both stores live in the run's
    // own folder and are removed on every way out.
    const QString folder = AppPaths::runtime();
    // Returns before either store is created when there is no folder to hold them.
    if (folder.isEmpty() || !QDir(folder).exists())
        return false;
    // The unique id keeps the stores of different runs apart, and the suffix keeps the source
    // apart from the target.
    const QString targetName = QStringLiteral("local.prototype.nimbrella.backdrop-test.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString sourceName = targetName + QStringLiteral(".source");
    UserDefaults source(sourceName, folder);
    UserDefaults target(targetName, folder);
    // Declared after both stores, so it runs while they still exist; the style libraries inside
    // the try block are gone by then.
    const auto removeSuites = qScopeGuard([&] {
        source.removePersistentDomain(sourceName);
        target.removePersistentDomain(targetName);
        QFile::remove(source.filePath());
        QFile::remove(target.filePath());
    });
    try {
        NimboDisplayStyleLibrary sourceStyles(source);
        sourceStyles.ensureDefaultStyle(true);
        // Copies the chosen backdrop into the source first, because the profile is captured from
        // there and not from the run's own defaults.
        NimboReminderBackdrop::fromDefaults(defaults).save(source);
        NimboConfigurationProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Reminder backdrop test").trimmed();
        profile.savedAt = Clock::referenceSeconds(m_platform.clock().now());
        profile.configuration = NimboConfiguration::capture(source, sourceStyles);
        // Encodes and decodes before applying, so that a field lost in the written form shows up
        // in the comparison.
        const NimboConfigurationProfile decoded = NimboConfigurationProfile::decode(profile.encoded());
        NimboDisplayStyleLibrary targetStyles(target);
        decoded.configuration.apply(target, targetStyles, false);
    } catch (const NimboConfigurationError &error) {
        std::printf("reminderBackdropBackup=%s\n", error.errorDescription().toUtf8().constData());
        std::fflush(stdout);
        return false;
    }
    // The target began empty, so a backdrop that was not carried over would read as dimOnly with
    // 72 and 0 and fail against custom with 0 and 100.
    const NimboReminderBackdrop carried = NimboReminderBackdrop::fromDefaults(target);
    const NimboReminderBackdrop own = NimboReminderBackdrop::fromDefaults(defaults);
    return carried.effect == own.effect && carried.customDim == own.customDim && carried.customBlur == own.customBlur;
}
