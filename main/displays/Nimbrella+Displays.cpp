// The display brightness members of the application controller: the one
// brightness service, which displays it may address and when, and the
// brightness, contrast and resolution tools of the automation interface.
#include "main/Nimbrella.h"

#include "main/automation/NimboAutomationFrontEnd.h"
#include "main/displays/NimboBrightnessParts.h"
#include "main/displays/NimboBrightnessQueue.h"
#include "main/displays/NimboBrightnessScenes.h"
#include "main/displays/NimboDisplayResolution.h"
#include "main/displays/NimboSoftwareContrast.h"
#include "platform/AppPaths.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace {

using Target = NimboDisplayBrightness::Target;
using Level = NimboDisplayBrightness::Level;
using Feature = NimboDisplayBrightness::Feature;
using Reply = std::function<void(const NimboAutomationResult &)>;

// The word goes into messages and error codes alike: Feature::contrast leads to
// "contrast_write_failed", for example.
QString featureName(Feature feature)
{
    return feature == Feature::contrast ? QStringLiteral("contrast") : QStringLiteral("brightness");
}

} // namespace

// Builds the service on first use and returns the same one afterwards. This does not start
// anything: the first refresh and the link to display changes belong to startDisplayBrightness().
// Calling it also guarantees that m_brightness and its driver exist, which the accessors below
// rely on.
NimboDisplayBrightness &Nimbrella::displayBrightness()
{
    if (!m_brightness)
        m_brightness = std::make_shared<NimboBrightnessParts>();
    if (!m_brightness->service) {
        const QString folder = AppPaths::applicationSupport();
        QDir().mkpath(folder);
        NimboDisplayBrightness::Hardware hardware{m_platform.displays(), m_platform.i2c(), m_platform.backlight(),
                                                  m_platform.gamma(), m_platform.clock(), m_platform.screenDimmer()};
        m_brightness->service = std::make_unique<NimboDisplayBrightness>(
            hardware, defaults, std::make_unique<NimboThreadBrightnessQueue>(),
            folder + QStringLiteral("/DisplayContrast.json"));
        // The driver is built on the service, so the service has to exist first. Both are made in
        // the same block, which is why a present service implies a present driver.
        m_brightness->driver = std::make_unique<NimboAutomaticBrightnessDriver>(*m_brightness->service);
    }
    return *m_brightness->service;
}

NimboAutomaticBrightnessDriver &Nimbrella::automaticBrightnessDriver()
{
    // Called for its side effect: it creates the driver returned on the next line.
    displayBrightness();
    return *m_brightness->driver;
}

NimboAutomaticBrightnessMenu &Nimbrella::automaticBrightnessMenu()
{
    displayBrightness();
    if (!m_brightness->automaticMenu) {
        // The callbacks are stored in the menu and can be called much later, so they hold a
        // guarded pointer and do nothing once the controller is gone.
        QPointer<Nimbrella> self(this);
        m_brightness->automaticMenu = std::make_unique<NimboAutomaticBrightnessMenu>(defaults, [self] {
            // A changed setting leaves the set of displays as it was, hence false: the followers
            // are worked out again without preparing the menu controls anew.
            if (self)
                self->refreshDisplayBrightnessEnvironment(false);
        });
        // Where the platform has no display settings to open, the callback stays unset instead of
        // becoming one that does nothing.
        if (m_platform.displayModes().offersDisplaySettings())
            m_brightness->automaticMenu->openDisplaySettings = [self] {
                if (self)
                    self->m_platform.displayModes().openDisplaySettings();
            };
    }
    return *m_brightness->automaticMenu;
}

NimboDisplayBrightnessMenu &Nimbrella::displayBrightnessMenu()
{
    // Fetched before the test below because it creates m_brightness, which that test dereferences.
    NimboDisplayBrightness &service = displayBrightness();
    if (!m_brightness->menu) {
        QPointer<Nimbrella> self(this);
        NimboDisplayBrightnessMenu::Callbacks c;
        // Once the controller is gone, the callbacks answer with no targets and no permission, so
        // the menu finds nothing it may adjust.
        c.targets = [self] { return self ? self->displayBrightnessTargets() : QList<Target>{}; };
        c.canAdjust = [self] { return self && self->canAccessDisplayBrightness(); };
        c.canAdjustTarget = [self](const Target &t) { return self && self->canAccessDisplayBrightness(t); };
        // A change made in the menu is reported to the automatic driver just as one made through
        // automation is, both by way of noteManualBrightnessChange().
        c.onManualChange = [self](const Target &t) {
            if (self)
                self->noteManualBrightnessChange(t.identifier);
        };
        c.appendSettings = [self](QMenu *menu, const QList<Target> &displays) {
            if (!self)
                return;
            QList<NimboAutomaticBrightnessMenu::ExternalTarget> external;
            for (const Target &t : displays)
                external.append({t.identifier, t.name});
            // Tells whether a built-in display is among the current targets, since that is what
            // external displays follow. It looks at the full target list, not at the displays the
            // menu passed in.
            bool source = false;
            for (const Target &t : self->displayBrightnessTargets())
                source = source || self->displayBrightness().isBuiltIn(t);
            self->automaticBrightnessMenu().append(menu, external, source);
        };
        if (m_platform.displayModes().offersDisplaySettings())
            c.openSettings = [self] {
                if (self)
                    self->m_platform.displayModes().openDisplaySettings();
            };
        m_brightness->menu = std::make_unique<NimboDisplayBrightnessMenu>(service, defaults, std::move(c));
    }
    return *m_brightness->menu;
}

bool Nimbrella::brightnessSceneRunning() const
{
    // Asks without creating anything: no menu means that no scene can be running. Going through
    // displayBrightnessMenu() would build the service merely to answer no, and could not be done
    // from a const method.
    return m_brightness && m_brightness->menu && m_brightness->menu->scenes().isBusy();
}

void Nimbrella::noteManualBrightnessChange(const QString &identifier)
{
    automaticBrightnessDriver().manualAdjustment(identifier);
}

void Nimbrella::startDisplayBrightness()
{
    displayBrightness();
    // A second call must stop here, or displaysChanged would be connected twice and each change
    // handled twice.
    if (m_brightness->started)
        return;
    // The first refresh counts as a topology change so that the displays already connected get
    // their controls prepared without waiting for a signal.
    m_brightness->started = true;
    // Tables a crash left adjusted are given back here when their display is connected.
    refreshDisplayBrightnessEnvironment(true);
    connect(&m_platform.displays(), &DisplaySystem::displaysChanged, this,
            [this] { refreshDisplayBrightnessEnvironment(true); });
}

void Nimbrella::stopDisplayBrightness()
{
    // If brightness was never used there is nothing to give back, and the service is not created
    // just to be shut down.
    if (!m_brightness || !m_brightness->service)
        return;
    // Following is stopped first, with no source and no followers, so that it is already off when
    // the displays are given back their own state below.
    m_brightness->driver->update(std::nullopt, {}, false, false);
    // Every adjusted transfer table and dimming panel goes back before the end.
    m_brightness->service->refreshSoftwareDimming(displayBrightnessTargets(), [](const Target &) { return false; },
                                                  false, false);
}

QList<Target> Nimbrella::displayBrightnessTargets() const
{
    // The order of the numbers on the covers, not the window system's.
    const QList<NimboDisplay> displays = orderedDisplays();
    // Names are counted in a first pass because a name can be known as a duplicate only after all
    // displays were seen. Two displays called "Monitor" with ids 3 and 7 become "Monitor (3)" and
    // "Monitor (7)"; a single one keeps its plain name.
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

// The general gate, which asks whether brightness may be touched at all at this moment. It says
// nothing about a particular display; the overload taking a target does that and calls this one
// first.
bool Nimbrella::canAccessDisplayBrightness() const
{
    // Any one of these states closes access for all displays, including a pending or running
    // authentication for ending a rest.
    if (mode == NimboMode::preview || operationMode == OperationMode::blackScreen || screenIsLocked || !systemAwake
        || !playerSessionActive || !playerDisplaysAwake || restoreAuthenticationPending()
        || restoreButtonAuthenticationActive || restoreButtonTransition.has_value())
        return false;
    if (!restDisplaySession)
        return true;
    // While a rest is on and restoring needs verification, even uncovered displays stay out of
    // reach.
    if (defaults.boolValue(QStringLiteral("verifyRestore")))
        return false;
    // During a rest only displays the rest leaves uncovered may be adjusted.
    const QList<NimboDisplay> displays = restDisplays();
    if (displays.isEmpty())
        return false;
    // No rest target online means that no display is covered, so access is open. Otherwise one
    // display outside the covered set is enough: with A and B connected and A covered, the answer
    // is true because of B.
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
    // A covered display is refused even when the general gate is open for the sake of another one.
    if (!canAccessDisplayBrightness() || onlineRestTargetIDs().contains(target.identifier))
        return false;
    // Identifier and display id must both match, so a Target kept from before a reconnection that
    // changed the id is refused.
    for (const NimboDisplay &d : restDisplays())
        if (d.identifier == target.identifier && d.displayID == target.id)
            return true;
    return false;
}

void Nimbrella::refreshDisplayBrightnessEnvironment(bool topologyChanged)
{
    // Does nothing until the service exists, so a caller can use it without bringing brightness
    // into being.
    if (!m_brightness || !m_brightness->service)
        return;
    QPointer<Nimbrella> self(this);
    // The service gets both the gate for each target and the general one. The callback evaluates
    // access when it is called, not when it is made, so a change of state in between is respected.
    m_brightness->service->refreshSoftwareDimming(
        displayBrightnessTargets(), [self](const Target &t) { return self && self->canAccessDisplayBrightness(t); },
        canAccessDisplayBrightness(), topologyChanged);
    if (topologyChanged)
        displayBrightnessMenu().prepareControls(true);
    // Automatic brightness: external displays follow the first built-in one.
    const QList<Target> targets = displayBrightnessTargets();
    // The first built-in display in cover order becomes the source. A further built-in one is
    // neither source nor follower, since it fails the first test and finds the source taken.
    std::optional<Target> source;
    QList<Target> external;
    for (const Target &t : targets) {
        if (!m_brightness->service->isBuiltIn(t))
            external.append(t);
        else if (!source)
            source = t;
    }
    const QList<NimboAutomaticBrightnessDriver::Follower> followers = automaticBrightnessMenu().followers(external);
    // A rest session stops following altogether, although canAccessDisplayBrightness() may still
    // allow manual changes on uncovered displays during it. Meetings and an active presentation
    // protection stop it too.
    const bool shouldRun = automaticBrightnessMenu().isEnabled() && !restDisplaySession
                           && operationMode != OperationMode::meeting && !presentationProtection.isActive()
                           && canAccessDisplayBrightness();
    // The driver is told even when it should not run; skipping the call would leave it following
    // with its earlier source and followers.
    m_brightness->driver->update(source, followers, shouldRun, topologyChanged);
}

// ---- Automation ------------------------------------------------------------------

void Nimbrella::accessBrightnessForAutomation(std::optional<QString> displayID, std::optional<int> percent,
                                              Feature feature, const Reply &reply)
{
    // Serves reading and setting for both features; without a percent the call is a read. The
    // request passes through up to three stages: the checks here, evaluate() once a level is
    // known, and written() after a write. The later stages may run from callbacks, so they check
    // access again before they answer.
    const QString name = featureName(feature);
    const auto unavailable = [name] {
        return NimboAutomationResult::failure(QStringLiteral("unavailable"),
                                              QStringLiteral("Display %1 is unavailable in the current state.").arg(name));
    };
    const auto notFound = [] {
        return NimboAutomationResult::failure(QStringLiteral("display_not_found"), QStringLiteral("The display is not connected."));
    };
    // A running scene blocks setting but not reading, here and in stillAllowed.
    const bool setting = percent.has_value();
    // 1.-2.
    if (!automationRunning || !canAccessDisplayBrightness() || (setting && brightnessSceneRunning()))
        return reply(unavailable());
    // 3.
    std::optional<Target> found;
    // Without a display id nothing can match, so the request ends as display_not_found.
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
    // The lambdas below can outlive this call and even the controller, so they hold a guarded
    // pointer and copies of the target and the flags.
    QPointer<Nimbrella> self(this);
    // Evaluated afresh at each use: the screen may lock, a rest may begin or a scene may start
    // while the hardware is being read.
    const auto stillAllowed = [self, target, setting] {
        return self && self->automationRunning && self->canAccessDisplayBrightness(target)
               && (!setting || !self->brightnessSceneRunning());
    };
    // 6.
    if (!stillAllowed())
        return reply(unavailable());
    // Kept apart from stillAllowed so that a reply can tell a display that is gone from one that
    // may not be adjusted now.
    const auto targetPresent = [self, target] {
        return self && self->displayBrightnessTargets().contains(target);
    };
    const auto fields = [self, target, feature](const std::optional<Level> &level) {
        QJsonObject o{{QStringLiteral("display_id"), target.identifier}};
        // An unknown level is reported as null rather than 0, which would read as a real
        // brightness. The keys are there either way.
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
        // Failures are told from the most general to the most specific: no access, display gone,
        // write refused, and last a write that succeeded but left no level to report.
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
        // A display may settle on another value than the one asked for: a request for 50 that
        // reads back as 48 is a success with the state "different_readback", and percent holds 48.
        o.insert(QStringLiteral("state"), level->percent == requested ? QStringLiteral("adjusted") : QStringLiteral("different_readback"));
        reply(NimboAutomationResult::success(o));
    };
    // 9.-15.
    const auto evaluate = [=](std::optional<Level> level) {
        // Takes the level from the service or, for a display dimmed in software, directly from
        // this method, and applies the same rules to both.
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
        // The limits come from the level just obtained, not from a fixed 0 to 100, and both ends
        // are allowed.
        if (requested < level->minimumPercent() || requested > level->maximumPercent())
            return reply(NimboAutomationResult::failure(
                QStringLiteral("%1_out_of_range").arg(name),
                QStringLiteral("Choose a value from %1 to %2 for this display.").arg(level->minimumPercent()).arg(level->maximumPercent())));
        // 13.
        if (level->percent == requested) {
            // The display is already at the requested value, so no write is sent. Following was
            // still paused earlier, as for a real change.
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
        // self can be dereferenced in this last step because stillAllowed() has just returned
        // true, which it cannot do for a controller that is gone.
        if (level->controlMethod == NimboDisplayBrightness::ControlMethod::hardware) {
            // The lambda shares ownership of the permit, so the permit lives as long as the queued
            // write may ask it. If it is invalidated in the meantime, the question asked just
            // before the hardware is touched gets the answer no.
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
        // The value only has to exist; a dimming percent of 0 takes this path as well, since the
        // optional is tested and not the number.
        if (const std::optional<int> dimmed = service.usableDimmingPercent(target))
            return evaluate(Level::software(*dimmed));
    }
    // 8.
    service.readManual(target, feature, true, stillAllowed, evaluate);
}

std::optional<NimboAutomationResult> Nimbrella::performBrightnessAutomation(const NimboAutomationCall &call)
{
    // Handles two of the tools. None at the end means that the name is not one of them, which the
    // caller can tell from a failure, as that is a result.
    const QString &tool = call.tool;
    const QJsonObject &arguments = call.arguments;
    if (tool == QLatin1String("set_display_software_dimming")) {
        const QJsonValue enabled = arguments.value(QStringLiteral("enabled"));
        const QJsonValue id = arguments.value(QStringLiteral("display_id"));
        // Arguments are checked before any state, so a malformed call gets the same error whether
        // or not a scene is running.
        if (!enabled.isBool())
            return NimboAutomationFrontEnd::invalidSchemaArgument(call.tool, QStringLiteral("enabled"));
        if (!id.isString())
            return NimboAutomationFrontEnd::invalidArguments(QStringLiteral("display_id"),
                                                             QStringLiteral("a connected display ID from list_rest_displays"));
        if (brightnessSceneRunning())
            return NimboAutomationResult::failure(QStringLiteral("brightness_scene_busy"),
                                                  QStringLiteral("A brightness scene operation is already in progress."));
        for (const Target &t : displayBrightnessTargets()) {
            if (t.identifier != id.toString())
                continue;
            // Access is checked before setSoftwareOnly() is called, so a covered display is not
            // switched. A refusal by either leads through the break to the common failure below.
            if (canAccessDisplayBrightness(t) && displayBrightness().setSoftwareOnly(enabled.toBool(), t)) {
                // Reported only after the switch was accepted, so a refused call does not disturb
                // automatic brightness.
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
        // Prepared once because a missing id, an unknown or covered display and unreadable modes
        // are all answered alike.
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
            // The choices include the current mode, so the name under "current" is expected among
            // the available ones too.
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

// ---- Scenes and automatic brightness ---------------------------------------------

namespace {

// A display without a sample still gets its row, with null for percent and method, so it can be
// told from one at 0 percent.
QJsonObject levelRow(const QString &identifier, const std::optional<NimboBrightnessScenes::Sample> &sample)
{
    return {{QStringLiteral("display_id"), identifier},
            {QStringLiteral("percent"), sample ? QJsonValue(sample->percent) : QJsonValue()},
            {QStringLiteral("control_method"), sample ? QJsonValue(sample->method) : QJsonValue()}};
}

// Pending restores can belong to displays that are unplugged. This answers whether at least one of
// them concerns a connected display, so that a restore would have something to act on.
bool canRestoreConnected(const NimboBrightnessScenes &scenes, const QStringList &connected)
{
    for (const QString &id : NimboBrightnessScenes::uniqueIDs(connected))
        if (scenes.pending().contains(id))
            return true;
    return false;
}

} // namespace

void Nimbrella::accessBrightnessScenesForAutomation(const QString &tool, const QJsonObject &arguments, const Reply &reply)
{
    // 1.
    if (!automationRunning || !canAccessDisplayBrightness())
        return reply(NimboAutomationResult::failure(QStringLiteral("unavailable"),
                                                    QStringLiteral("Brightness scenes are unavailable in the current state.")));
    // 2.
    NimboDisplayBrightnessMenu &menu = displayBrightnessMenu();
    // The reference is used within this call only; the callbacks reach the scenes through a
    // guarded menu pointer instead.
    NimboBrightnessScenes &scenes = menu.scenes();
    using Scene = NimboBrightnessScenes::Scene;
    // 3.
    if (tool == QLatin1String("list_brightness_scenes")) {
        // Saved scenes are collected now and copied into the callback, while current brightness
        // has to be observed first. The reply therefore pairs the scenes as they were at the
        // request with the levels measured afterwards.
        QJsonArray saved;
        for (Scene scene : {Scene::day, Scene::night}) {
            const auto samples = scenes.samples(scene);
            QStringList ids = samples.keys();
            // Sorted so that the same scene is listed in the same order each time.
            std::stable_sort(ids.begin(), ids.end());
            QJsonArray displays;
            for (const QString &id : ids)
                displays.append(levelRow(id, samples.value(id)));
            saved.append(QJsonObject{{QStringLiteral("scene"), NimboBrightnessScenes::name(scene)},
                                     {QStringLiteral("displays"), displays}});
        }
        // The observation may finish after the menu is gone; the request is then answered with a
        // failure instead of being left open.
        QPointer<NimboDisplayBrightnessMenu> weakMenu(&menu);
        menu.observeSceneBrightness([weakMenu, saved, reply](const NimboBrightnessScenes::Observation &observation) {
            if (!weakMenu)
                return reply(NimboAutomationResult::failure(QStringLiteral("unavailable"),
                                                            QStringLiteral("Brightness scenes are unavailable in the current state.")));
            NimboBrightnessScenes &s = weakMenu->scenes();
            const NimboBrightnessScenes::CurrentState state = s.currentState(observation);
            using Kind = NimboBrightnessScenes::CurrentState::Kind;
            // Duplicates are removed first, then the ids sorted, because a set keeps no useful
            // order.
            QStringList unique = NimboBrightnessScenes::uniqueIDs(observation.connected).values();
            unique.sort();
            QJsonArray current;
            // The rows follow the connected displays, not the samples, so one that could not be
            // read appears with nulls.
            for (const QString &id : unique)
                current.append(levelRow(id, observation.samples.contains(id)
                                                ? std::optional<NimboBrightnessScenes::Sample>(observation.samples.value(id))
                                                : std::nullopt));
            QString stateName = QStringLiteral("unavailable");
            if (state.kind == Kind::scene)
                stateName = QStringLiteral("scene");
            else if (state.kind == Kind::custom)
                stateName = QStringLiteral("manual");
            reply(NimboAutomationResult::success(
                {{QStringLiteral("scenes"), saved},
                 {QStringLiteral("can_restore"), !s.pending().isEmpty()},
                 {QStringLiteral("busy"), s.isBusy()},
                 {QStringLiteral("can_restore_connected"), canRestoreConnected(s, observation.connected)},
                 {QStringLiteral("current_state"), stateName},
                 {QStringLiteral("current_scene"),
                  state.kind == Kind::scene ? QJsonValue(NimboBrightnessScenes::name(state.scene)) : QJsonValue()},
                 {QStringLiteral("matches_both_scenes"), state.kind == Kind::both},
                 {QStringLiteral("current_brightness"), current}}));
        });
        return;
    }
    // 4.
    const QJsonValue sceneValue = arguments.value(QStringLiteral("scene"));
    // A scene that is not a string counts as absent, which makes save and apply fail below.
    const std::optional<Scene> scene =
        sceneValue.isString() ? NimboBrightnessScenes::sceneNamed(sceneValue.toString()) : std::nullopt;
    const QJsonValue actionValue = arguments.value(QStringLiteral("action"));
    const QString action = actionValue.isString() ? actionValue.toString() : QString();
    // Stays empty unless action and scene fit together: save and apply need a known scene, while
    // restore refuses the key altogether. So restore with "day" is rejected, not carried out with
    // the scene ignored.
    std::optional<NimboBrightnessScenes::Action> chosen;
    if (action == QLatin1String("save") && scene)
        chosen = NimboBrightnessScenes::Action::save(*scene);
    else if (action == QLatin1String("apply") && scene)
        chosen = NimboBrightnessScenes::Action::apply(*scene);
    else if (action == QLatin1String("restore") && !arguments.contains(QStringLiteral("scene")))
        chosen = NimboBrightnessScenes::Action::restore();
    if (!chosen)
        return reply(NimboAutomationResult::failure(
            QStringLiteral("invalid_arguments"), QStringLiteral("Choose save or apply with a day or night scene, or choose restore.")));
    // 5.-6.
    QPointer<NimboDisplayBrightnessMenu> weakMenu(&menu);
    const bool started = menu.runScene(*chosen, [weakMenu, reply](const QHash<QString, NimboBrightnessScenes::Outcome> &outcomes) {
        // An empty result means that no display could take part, which is a failure. Otherwise the
        // call succeeds and each display carries its own outcome.
        if (outcomes.isEmpty())
            return reply(NimboAutomationResult::failure(QStringLiteral("no_brightness_scene_targets"),
                                                        QStringLiteral("No usable display targets are available for this action.")));
        QJsonObject map;
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
            map.insert(it.key(), NimboBrightnessScenes::name(it.value()));
        reply(NimboAutomationResult::success(
            {{QStringLiteral("outcomes"), map},
             {QStringLiteral("can_restore"), weakMenu && !weakMenu->scenes().pending().isEmpty()}}));
    });
    // A run that could not start is answered here; one that did start is answered by the callback
    // above.
    if (!started)
        reply(NimboAutomationResult::failure(QStringLiteral("brightness_scene_busy"),
                                             QStringLiteral("A brightness scene operation is already in progress.")));
}

std::optional<NimboAutomationResult> Nimbrella::performAutomaticBrightnessAutomation(const NimboAutomationCall &call)
{
    // Like performBrightnessAutomation(), this gives none for a tool it does not know. The three
    // tools here change or list settings and answer directly, without waiting for a reading.
    const QString &tool = call.tool;
    const QJsonObject &arguments = call.arguments;
    if (tool == QLatin1String("set_automatic_brightness")) {
        const QJsonValue enabled = arguments.value(QStringLiteral("enabled"));
        if (!enabled.isBool())
            return NimboAutomationResult::failure(QStringLiteral("invalid_arguments"), QStringLiteral("Set enabled to true or false."));
        automaticBrightnessMenu().setEnabled(enabled.toBool());
        // The setting is read back, so the reply shows the state now in force rather than
        // repeating the argument.
        return NimboAutomationResult::success({{QStringLiteral("enabled"), automaticBrightnessMenu().isEnabled()}});
    }
    if (tool == QLatin1String("set_display_automatic_brightness")) {
        const QJsonValue id = arguments.value(QStringLiteral("display_id"));
        std::optional<Target> target;
        // Built-in displays are passed over because they are the source of following and cannot
        // have a profile of their own through this tool.
        for (const Target &t : displayBrightnessTargets())
            if (id.isString() && t.identifier == id.toString() && !displayBrightness().isBuiltIn(t)) {
                target = t;
                break;
            }
        if (!target)
            return NimboAutomationResult::failure(QStringLiteral("display_not_found"), QStringLiteral("Choose a connected external display."));
        const auto invalidRange = NimboAutomationResult::failure(QStringLiteral("invalid_arguments"),
                                                                 QStringLiteral("Choose a valid brightness range and offset."));
        const QJsonValue enabled = arguments.value(QStringLiteral("enabled"));
        if (!enabled.isBool())
            return invalidRange;
        // Stays empty when enabled is false, and passing it on empty is how following is turned
        // off for the display. The numbers are then neither needed nor looked at.
        std::optional<NimboAutomaticBrightness::Profile> profile;
        if (enabled.toBool()) {
            // JSON numbers are doubles, so whole values are picked out by hand: 40 and 40.0 pass,
            // 40.5 and "40" do not. The limit of one million keeps the conversion to int within
            // range.
            const auto integer = [&arguments](const char *name) -> std::optional<int> {
                const QJsonValue v = arguments.value(QLatin1String(name));
                if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || std::fabs(v.toDouble()) > 1e6)
                    return std::nullopt;
                return int(v.toDouble());
            };
            const auto minimum = integer("minimum"), maximum = integer("maximum"), offset = integer("offset");
            // The three values are also judged together by isValid() here, before the display is
            // asked whether it can follow.
            if (!minimum || !maximum || !offset || !NimboAutomaticBrightness::Profile{*minimum, *maximum, *offset}.isValid())
                return NimboAutomationResult::failure(QStringLiteral("invalid_arguments"), QStringLiteral("Supply minimum, maximum, and offset."));
            if (!displayBrightnessMenu().canFollowBrightness(*target)) {
                // The controls are prepared before the refusal is returned. The refusal itself
                // stands for this call, as the test is not repeated.
                displayBrightnessMenu().prepareControls(false);
                return NimboAutomationResult::failure(
                    QStringLiteral("automatic_brightness_unavailable"),
                    QStringLiteral("This display does not currently have verified hardware brightness for following."));
            }
            profile = NimboAutomaticBrightness::Profile{*minimum, *maximum, *offset};
        }
        // Reached for enabling and disabling alike; setProfile() has the last word, and its
        // refusal is reported as an invalid range.
        if (!automaticBrightnessMenu().setProfile(profile, target->identifier))
            return invalidRange;
        return NimboAutomationResult::success(
            {{QStringLiteral("display_id"), target->identifier}, {QStringLiteral("enabled"), enabled.toBool()}});
    }
    if (tool == QLatin1String("list_automatic_brightness_profiles")) {
        QStringList available;
        QJsonArray profiles;
        // One list serves both loops, so the available ids and the profiles describe the same set
        // of displays.
        const QList<Target> targets = displayBrightnessTargets();
        for (const Target &t : targets)
            if (displayBrightnessMenu().canFollowBrightness(t))
                available.append(t.identifier);
        // A display with a profile is listed even if it cannot follow now, with "available" false.
        // A display that could follow but has no profile appears among the available ids alone.
        for (const Target &t : targets) {
            const auto profile = automaticBrightnessMenu().profile(t.identifier);
            if (!profile)
                continue;
            profiles.append(QJsonObject{{QStringLiteral("display_id"), t.identifier},
                                        {QStringLiteral("minimum"), profile->minimum},
                                        {QStringLiteral("maximum"), profile->maximum},
                                        {QStringLiteral("offset"), profile->offset},
                                        {QStringLiteral("available"), available.contains(t.identifier)}});
        }
        // Sorting comes after the loop, which needs only membership, and gives the id list a fixed
        // order; the profiles keep the order of the targets.
        available.sort();
        return NimboAutomationResult::success({{QStringLiteral("enabled"), automaticBrightnessMenu().isEnabled()},
                                               {QStringLiteral("profiles"), profiles},
                                               {QStringLiteral("available_display_ids"), QJsonArray::fromStringList(available)}});
    }
    return std::nullopt;
}
