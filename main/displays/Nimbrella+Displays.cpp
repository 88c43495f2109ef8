// The display brightness members of the application controller: the one
// brightness service, which displays it may address and when, and the
// brightness, contrast and resolution tools of the automation interface.
#include "main/Nimbrella.h"

#include "main/displays/NimboBrightnessParts.h"
#include "main/displays/NimboBrightnessQueue.h"
#include "main/displays/NimboDisplayResolution.h"
#include "main/displays/NimboSoftwareContrast.h"
#include "platform/AppPaths.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using Target = NimboDisplayBrightness::Target;
using Level = NimboDisplayBrightness::Level;
using Feature = NimboDisplayBrightness::Feature;
using Reply = std::function<void(const NimboAutomationResult &)>;

QString featureName(Feature feature)
{
    return feature == Feature::contrast ? QStringLiteral("contrast") : QStringLiteral("brightness");
}

} // namespace

NimboDisplayBrightness &Nimbrella::displayBrightness()
{
    if (!m_brightness)
        m_brightness = std::make_shared<NimboBrightnessParts>();
    if (!m_brightness->service) {
        const QString folder = AppPaths::applicationSupport();
        QDir().mkpath(folder);
        NimboDisplayBrightness::Hardware hardware{m_platform.displays(), m_platform.i2c(), m_platform.backlight(),
                                                  m_platform.gamma(), m_platform.clock()};
        m_brightness->service = std::make_unique<NimboDisplayBrightness>(
            hardware, defaults, std::make_unique<NimboThreadBrightnessQueue>(),
            folder + QStringLiteral("/DisplayContrast.json"));
    }
    return *m_brightness->service;
}

void Nimbrella::startDisplayBrightness()
{
    displayBrightness();
    if (m_brightness->started)
        return;
    m_brightness->started = true;
    // Tables a crash left adjusted are given back here when their display is connected.
    refreshDisplayBrightnessEnvironment(true);
    connect(&m_platform.displays(), &DisplaySystem::displaysChanged, this,
            [this] { refreshDisplayBrightnessEnvironment(true); });
}

void Nimbrella::stopDisplayBrightness()
{
    if (!m_brightness || !m_brightness->service)
        return;
    // Every adjusted transfer table and dimming panel goes back before the end.
    m_brightness->service->refreshSoftwareDimming(displayBrightnessTargets(), [](const Target &) { return false; },
                                                  false, false);
}

QList<Target> Nimbrella::displayBrightnessTargets() const
{
    const QList<NimboDisplay> displays = restDisplays();
    QHash<QString, int> names;
    for (const NimboDisplay &d : displays)
        ++names[d.info.name];
    QList<Target> targets;
    for (const NimboDisplay &d : displays) {
        QString name = d.info.name;
        if (names.value(name) > 1)
            name += QStringLiteral(" (%1)").arg(d.displayID);
        targets.append(Target{d.displayID, d.identifier, name});
    }
    return targets;
}

bool Nimbrella::canAccessDisplayBrightness() const
{
    if (mode == NimboMode::preview || operationMode == OperationMode::blackScreen || screenIsLocked || !systemAwake
        || !playerSessionActive || !playerDisplaysAwake || restoreAuthenticationPending()
        || restoreButtonAuthenticationActive || restoreButtonTransition.has_value())
        return false;
    if (!restDisplaySession)
        return true;
    if (defaults.boolValue(QStringLiteral("verifyRestore")))
        return false;
    // During a rest only displays the rest leaves uncovered may be adjusted.
    const QList<NimboDisplay> displays = restDisplays();
    if (displays.isEmpty())
        return false;
    const QSet<QString> online = onlineRestTargetIDs();
    if (online.isEmpty())
        return true;
    for (const NimboDisplay &d : displays)
        if (!online.contains(d.identifier))
            return true;
    return false;
}

bool Nimbrella::canAccessDisplayBrightness(const Target &target) const
{
    if (!canAccessDisplayBrightness() || onlineRestTargetIDs().contains(target.identifier))
        return false;
    for (const NimboDisplay &d : restDisplays())
        if (d.identifier == target.identifier && d.displayID == target.id)
            return true;
    return false;
}

void Nimbrella::refreshDisplayBrightnessEnvironment(bool topologyChanged)
{
    if (!m_brightness || !m_brightness->service)
        return;
    QPointer<Nimbrella> self(this);
    m_brightness->service->refreshSoftwareDimming(
        displayBrightnessTargets(), [self](const Target &t) { return self && self->canAccessDisplayBrightness(t); },
        canAccessDisplayBrightness(), topologyChanged);
}

// ---- Automation ------------------------------------------------------------------

void Nimbrella::accessBrightnessForAutomation(std::optional<QString> displayID, std::optional<int> percent,
                                              Feature feature, const Reply &reply)
{
    const QString name = featureName(feature);
    const auto unavailable = [name] {
        return NimboAutomationResult::failure(QStringLiteral("unavailable"),
                                              QStringLiteral("Display %1 is unavailable in the current state.").arg(name));
    };
    const auto notFound = [] {
        return NimboAutomationResult::failure(QStringLiteral("display_not_found"), QStringLiteral("The display is not connected."));
    };
    const bool setting = percent.has_value();
    // 1.-2.
    if (!automationRunning || !canAccessDisplayBrightness() || (setting && brightnessSceneRunning()))
        return reply(unavailable());
    // 3.
    std::optional<Target> found;
    for (const Target &t : displayBrightnessTargets())
        if (displayID && t.identifier == *displayID) {
            found = t;
            break;
        }
    if (!found)
        return reply(notFound());
    const Target target = *found;
    // 4.
    if (!canAccessDisplayBrightness(target))
        return reply(unavailable());
    NimboDisplayBrightness &service = displayBrightness();
    // 5. A manual change pauses following even when it turns out to change nothing.
    if (setting && feature == Feature::brightness)
        noteManualBrightnessChange(target.identifier);
    QPointer<Nimbrella> self(this);
    const auto stillAllowed = [self, target, setting] {
        return self && self->automationRunning && self->canAccessDisplayBrightness(target)
               && (!setting || !self->brightnessSceneRunning());
    };
    // 6.
    if (!stillAllowed())
        return reply(unavailable());
    const auto targetPresent = [self, target] {
        return self && self->displayBrightnessTargets().contains(target);
    };
    const auto fields = [self, target, feature](const std::optional<Level> &level) {
        QJsonObject o{{QStringLiteral("display_id"), target.identifier}};
        o.insert(QStringLiteral("percent"), level ? QJsonValue(level->percent) : QJsonValue());
        o.insert(QStringLiteral("control_method"),
                 level ? QJsonValue(NimboDisplayBrightness::methodName(level->controlMethod)) : QJsonValue());
        o.insert(QStringLiteral("minimum_percent"), level ? QJsonValue(level->minimumPercent()) : QJsonValue());
        o.insert(QStringLiteral("maximum_percent"), level ? QJsonValue(level->maximumPercent()) : QJsonValue());
        o.insert(QStringLiteral("can_adjust_in_menu"), level && level->canAdjust);
        if (feature == Feature::brightness)
            o.insert(QStringLiteral("software_only"),
                     self && self->m_brightness && self->m_brightness->service->isSoftwareOnly(target.identifier));
        return o;
    };
    // 16.
    const auto written = [=](int requested, std::optional<Level> level, bool success) {
        if (!stillAllowed())
            return reply(unavailable());
        if (!targetPresent())
            return reply(notFound());
        if (!success)
            return reply(NimboAutomationResult::failure(QStringLiteral("%1_write_failed").arg(name),
                                                        QStringLiteral("The display did not accept the %1 change.").arg(name)));
        if (!level)
            return reply(NimboAutomationResult::failure(QStringLiteral("%1_unconfirmed").arg(name),
                                                        QStringLiteral("Nimbrella could not read back the resulting %1.").arg(name)));
        QJsonObject o = fields(level);
        o.insert(QStringLiteral("requested_percent"), requested);
        o.insert(QStringLiteral("state"), level->percent == requested ? QStringLiteral("adjusted") : QStringLiteral("different_readback"));
        reply(NimboAutomationResult::success(o));
    };
    // 9.-15.
    const auto evaluate = [=](std::optional<Level> level) {
        if (!stillAllowed())
            return reply(unavailable());
        if (!targetPresent())
            return reply(notFound());
        // 10.
        if (!setting)
            return reply(NimboAutomationResult::success(fields(level)));
        // 11.
        if (!level || !level->canAdjust)
            return reply(NimboAutomationResult::failure(QStringLiteral("%1_unsupported").arg(name),
                                                        QStringLiteral("This display does not report a usable %1 control.").arg(name)));
        // 12.
        const int requested = *percent;
        if (requested < level->minimumPercent() || requested > level->maximumPercent())
            return reply(NimboAutomationResult::failure(
                QStringLiteral("%1_out_of_range").arg(name),
                QStringLiteral("Choose a value from %1 to %2 for this display.").arg(level->minimumPercent()).arg(level->maximumPercent())));
        // 13.
        if (level->percent == requested) {
            QJsonObject o = fields(level);
            o.insert(QStringLiteral("requested_percent"), requested);
            o.insert(QStringLiteral("state"), QStringLiteral("unchanged"));
            return reply(NimboAutomationResult::success(o));
        }
        // 14.
        if (!stillAllowed())
            return reply(targetPresent() ? unavailable() : notFound());
        // 15.
        NimboDisplayBrightness &s = self->displayBrightness();
        if (level->controlMethod == NimboDisplayBrightness::ControlMethod::hardware) {
            const std::shared_ptr<NimboWritePermit> permit = s.manualWritePermit(target);
            s.write(requested, *level, target, true, false, [permit] { return permit->isValid(); },
                    [written, requested](std::optional<Level> l, bool ok) { written(requested, l, ok); });
        } else {
            // Software levels change at once: dimming panels and transfer tables.
            s.writeManual(requested, *level, target, true, false, nullptr,
                          [written, requested](std::optional<Level> l, bool ok) { written(requested, l, ok); });
        }
    };
    // 7. A display dimmed in software is answered without touching the hardware.
    if (feature == Feature::brightness) {
        if (const std::optional<int> dimmed = service.usableDimmingPercent(target))
            return evaluate(Level::software(*dimmed));
    }
    // 8.
    service.readManual(target, feature, true, stillAllowed, evaluate);
}

std::optional<NimboAutomationResult> Nimbrella::performBrightnessAutomation(const NimboAutomationCall &call)
{
    const QString &tool = call.tool;
    const QJsonObject &arguments = call.arguments;
    if (tool == QLatin1String("set_display_software_dimming")) {
        const QJsonValue enabled = arguments.value(QStringLiteral("enabled"));
        const QJsonValue id = arguments.value(QStringLiteral("display_id"));
        if (!enabled.isBool() || !id.isString())
            return NimboAutomationResult::failure(QStringLiteral("invalid_arguments"), QStringLiteral("Check the tool's arguments."));
        if (brightnessSceneRunning())
            return NimboAutomationResult::failure(QStringLiteral("brightness_scene_busy"),
                                                  QStringLiteral("A brightness scene operation is already in progress."));
        for (const Target &t : displayBrightnessTargets()) {
            if (t.identifier != id.toString())
                continue;
            if (canAccessDisplayBrightness(t) && displayBrightness().setSoftwareOnly(enabled.toBool(), t)) {
                noteManualBrightnessChange(t.identifier);
                return NimboAutomationResult::success(
                    {{QStringLiteral("display_id"), t.identifier}, {QStringLiteral("software_only"), enabled.toBool()}});
            }
            break;
        }
        return NimboAutomationResult::failure(QStringLiteral("unavailable"),
                                              QStringLiteral("Choose an unlocked, uncovered physical external display."));
    }
    if (tool == QLatin1String("list_display_resolutions")) {
        const auto none = NimboAutomationResult::failure(QStringLiteral("unavailable"),
                                                         QStringLiteral("No resolution information is available for this display."));
        const QJsonValue id = arguments.value(QStringLiteral("display_id"));
        if (!id.isString())
            return none;
        for (const Target &t : displayBrightnessTargets()) {
            if (t.identifier != id.toString() || !canAccessDisplayBrightness(t))
                continue;
            const auto modes = NimboDisplayResolution::modes(displayBrightness(), m_platform.displayModes(), t);
            if (!modes)
                return none;
            QJsonArray available;
            for (const DisplayMode &m : modes->choices)
                available.append(NimboDisplayResolution::name(m));
            return NimboAutomationResult::success({{QStringLiteral("display_id"), id.toString()},
                                                   {QStringLiteral("current"), NimboDisplayResolution::name(modes->current)},
                                                   {QStringLiteral("available"), available}});
        }
        return none;
    }
    return std::nullopt;
}

bool Nimbrella::brightnessSceneRunning() const
{
    return false;
}

void Nimbrella::noteManualBrightnessChange(const QString &identifier)
{
    Q_UNUSED(identifier);
}
