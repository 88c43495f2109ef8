/*
 * Builds the display adjustment menu on demand and keeps the cache of readings that its titles and
 * the follow check draw on. prepareControls fills that cache with background reads, while runScene
 * and observeSceneBrightness talk to the displays directly. A background read is tied to its
 * control by a token in m_probes, and removing or replacing the token makes a late answer void.
 * Permission to adjust can end while a reply is pending, so it is asked again when work starts and
 * again in the callbacks. Lambdas that may outlive the menu hold it through a QPointer.
 */
#include "main/displays/NimboDisplayBrightnessMenu.h"

#include "main/displays/NimboBrightnessPopup.h"
#include "main/displays/NimboBrightnessRow.h"
#include "main/displays/NimboBrightnessSceneMenu.h"
#include "main/shell/Localization.h"

#include <QCursor>

#include <cmath>

namespace {

// The display id is part of the key next to the identifier, so a monitor that comes back under a
// new id does not pick up its old reading or a pending probe.
QString key(const NimboDisplayBrightnessMenu::Control &c)
{
    return QStringLiteral("%1|%2|%3").arg(c.identifier).arg(c.id).arg(int(c.feature));
}

using Sample = NimboBrightnessScenes::Sample;

Sample sampleOf(const NimboDisplayBrightness::Level &level)
{
    return {level.percent, NimboDisplayBrightness::methodName(level.controlMethod)};
}

} // namespace

NimboDisplayBrightnessMenu::NimboDisplayBrightnessMenu(NimboDisplayBrightness &brightness, UserDefaults &defaults,
                                                       Callbacks callbacks, QObject *parent)
    : QObject(parent), m_brightness(brightness), m_scenes(defaults), m_callbacks(std::move(callbacks)),
      m_menu(std::make_unique<QMenu>(L("显示器调节")))
{
    // The disabled placeholder stands in until the menu is first shown; aboutToShow then triggers
    // rebuild, which clears it.
    m_menu->addAction(L("正在读取亮度…"))->setEnabled(false);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &NimboDisplayBrightnessMenu::rebuild);
}

NimboDisplayBrightnessMenu::~NimboDisplayBrightnessMenu()
{
    // The popup was constructed with a reference to this object, so it goes first, before the
    // members are destroyed. The QPointer is null if the popup has already been deleted.
    if (m_popup)
        delete m_popup;
}

QList<NimboDisplayBrightnessMenu::Target> NimboDisplayBrightnessMenu::adjustableTargets() const
{
    QList<Target> list;
    if (m_callbacks.targets)
        for (const Target &t : m_callbacks.targets())
            if (canAdjustTarget(t))
                list.append(t);
    return list;
}

bool NimboDisplayBrightnessMenu::canAdjustTarget(const Target &target) const
{
    return m_callbacks.canAdjustTarget && m_callbacks.canAdjustTarget(target);
}

// The outer optional tells whether an entry exists, the inner one whether it holds a level.
// Callers therefore need both tests, as in `cached && *cached`, before they use the value.
std::optional<std::optional<NimboDisplayBrightness::Level>> NimboDisplayBrightnessMenu::reading(const Control &control) const
{
    const auto it = m_readings.constFind(key(control));
    if (it == m_readings.constEnd())
        return std::nullopt;
    return *it;
}

void NimboDisplayBrightnessMenu::saveReading(const Control &control, const std::optional<Level> &level)
{
    // Dropping the token makes a background read still in flight fail its comparison in
    // prepareControls, so its older value cannot replace the one saved here.
    m_probes.remove(key(control));
    m_readings.insert(key(control), level);
}

// Starts background reads for controls that have none pending. The topology clean-up comes before
// the permission and busy checks, so entries of departed displays are dropped even when no read
// may start.
void NimboDisplayBrightnessMenu::prepareControls(bool topologyChanged)
{
    // 1.
    const QList<Target> adjustable = adjustableTargets();
    // 2.
    if (topologyChanged) {
        QSet<QString> keep;
        for (const Target &t : adjustable)
            for (Feature f : {Feature::brightness, Feature::contrast})
                keep.insert(key({t.identifier, t.id, f}));
        m_readings.removeIf([&keep](const auto &e) { return !keep.contains(e.key()); });
        // Reads already under way lose their token and will be ignored. The loop below can then
        // start new ones for the same controls, where a remaining token would make it skip them.
        m_probes.clear();
    }
    // 3.
    if (!canAdjust() || m_scenes.isBusy())
        return;
    // 4. Every brightness read is queued before any contrast read.
    QPointer<NimboDisplayBrightnessMenu> self(this);
    for (Feature feature : {Feature::brightness, Feature::contrast}) {
        for (const Target &t : adjustable) {
            const Control control{t.identifier, t.id, feature};
            // A read for this control is still pending, so a repeated call does not queue a second
            // one.
            if (m_probes.contains(key(control)))
                continue;
            const QUuid token = QUuid::createUuid();
            // The token has to be in place before finish exists, because some branches below call
            // finish at once and it accepts a result only if the token matches. With no entry,
            // value() yields a null QUuid, which never equals a created one.
            m_probes.insert(key(control), token);
            // 5.
            const auto finish = [self, control, token, t](std::optional<Level> level) {
                if (!self || self->m_probes.value(key(control)) != token)
                    return;
                self->m_probes.remove(key(control));
                // The display may have gone or permission ended while the read was queued. In that
                // case the result is dropped and an earlier cache entry stays as it was.
                if (self->canAdjust() && self->canAdjustTarget(t) && self->m_brightness.isConnected(t))
                    self->m_readings.insert(key(control), level);
            };
            if (!canAdjust() || !canAdjustTarget(t)) {
                // Going through finish releases the token, so a later call can try this control
                // again.
                finish(std::nullopt);
                continue;
            }
            if (feature == Feature::brightness) {
                // A display with a usable dimming percentage gets its brightness level from that,
                // without a hardware read. Contrast has no such shortcut and goes to readManual.
                if (const auto dimmed = m_brightness.usableDimmingPercent(t)) {
                    finish(Level::software(*dimmed));
                    continue;
                }
            }
            m_brightness.readManual(t, feature, true,
                                    [self, t] { return self && self->canAdjust() && self->canAdjustTarget(t); }, finish);
        }
    }
}

// Relies on the cache and starts no read itself, so the answer is false until a brightness reading
// has arrived. Guarded models, built-in panels, software-only displays and levels not set through
// hardware are excluded.
bool NimboDisplayBrightnessMenu::canFollowBrightness(const Target &target) const
{
    if (!canAdjustTarget(target))
        return false;
    const std::optional<DisplayInfo> display = m_brightness.connectedDisplay(target);
    if (!display || display->builtIn || NimboDisplayBrightness::isGuardedModel(*display)
        || m_brightness.isSoftwareOnly(target.identifier))
        return false;
    const auto cached = reading({target.identifier, target.id, Feature::brightness});
    return cached && *cached && (*cached)->canAdjust
           && (*cached)->controlMethod == NimboDisplayBrightness::ControlMethod::hardware;
}

void NimboDisplayBrightnessMenu::toggleSoftwareOnly(const QString &identifier, bool on)
{
    if (!canAdjust() || m_scenes.isBusy())
        return;
    for (const Target &t : m_callbacks.targets ? m_callbacks.targets() : QList<Target>{}) {
        if (t.identifier != identifier)
            continue;
        // If the switch is refused, the cache and any pending read are left untouched.
        if (!canAdjustTarget(t) || !m_brightness.setSoftwareOnly(on, t))
            return;
        const Control control{t.identifier, t.id, Feature::brightness};
        // The old level was obtained under the previous setting. The reading and the probe both
        // have to go: a leftover probe would make prepareControls skip this control, and its late
        // result could bring the old level back.
        m_readings.remove(key(control));
        m_probes.remove(key(control));
        prepareControls(false);
        reportManualChange(t);
        return;
    }
}

NimboBrightnessPopup *NimboDisplayBrightnessMenu::popup() const
{
    return m_popup;
}

void NimboDisplayBrightnessMenu::showRows()
{
    if (!canAdjust())
        return;
    // The popup is created on first use and then reused; its rows are rebuilt at each opening.
    if (!m_popup)
        m_popup = new NimboBrightnessPopup(*this);
    m_popup->rebuild();
    m_popup->showNear(QCursor::pos());
}

// Runs each time the menu is about to show and fills it from scratch. When adjusting is not
// permitted the menu stays empty.
void NimboDisplayBrightnessMenu::rebuild()
{
    QMenu *menu = m_menu.get();
    menu->clear();
    if (!canAdjust())
        return;
    const QList<Target> adjustable = adjustableTargets();
    if (adjustable.isEmpty()) {
        menu->addAction(L("没有检测到在线显示器"))->setEnabled(false);
    } else {
        // One line per display with its last reading; the rows open beside the menu.
        for (const Target &t : adjustable) {
            const auto cached = reading({t.identifier, t.id, Feature::brightness});
            QString title = t.name;
            // A display that has not been read yet, or could not be read, is listed by name alone.
            if (cached && *cached)
                title = QStringLiteral("%1 · %2").arg(t.name, NimboBrightnessRow::formatPercent((*cached)->percent));
            connect(menu->addAction(title), &QAction::triggered, this, &NimboDisplayBrightnessMenu::showRows);
        }
        connect(menu->addAction(L("亮度与对比度…")), &QAction::triggered, this, &NimboDisplayBrightnessMenu::showRows);
    }
    menu->addSeparator();
    // The scene menu is created once and appended again on later rebuilds. Its callbacks look up
    // the current state when called instead of keeping this rebuild's display list.
    if (!m_sceneMenu) {
        QPointer<NimboDisplayBrightnessMenu> self(this);
        NimboBrightnessSceneMenu::Callbacks c;
        c.canAdjust = [self] { return self && self->canAdjust(); };
        c.displays = [self] {
            QList<std::pair<QString, QString>> list;
            if (self)
                for (const Target &t : self->adjustableTargets())
                    list.append({t.identifier, t.name});
            return list;
        };
        c.perform = [self](const NimboBrightnessScenes::Action &a, auto completion) {
            return self && self->runScene(a, std::move(completion));
        };
        c.observe = [self](auto completion) {
            // The completion is called even when the menu is gone, so whoever waits for the
            // observation still gets a reply.
            if (self)
                self->observeSceneBrightness(std::move(completion));
            else
                completion({});
        };
        m_sceneMenu = std::make_unique<NimboBrightnessSceneMenu>(m_scenes, std::move(c));
    }
    m_sceneMenu->append(menu);
    QList<Target> follow, candidates;
    for (const Target &t : adjustable) {
        if (canFollowBrightness(t))
            follow.append(t);
        const auto display = m_brightness.connectedDisplay(t);
        // hasPhysicalConnection is also true for built-in panels, hence the separate test. What
        // remains are external displays with an EDID. This list is wider than follow, so a display
        // already switched to software can be switched back.
        if (display && !display->builtIn && NimboDisplayDDC::hasPhysicalConnection(*display))
            candidates.append(t);
    }
    if (m_callbacks.appendSettings)
        m_callbacks.appendSettings(menu, follow);
    if (!candidates.isEmpty()) {
        QMenu *software = menu->addMenu(L("仅用软件调暗"));
        for (const Target &t : candidates) {
            QAction *item = software->addAction(t.name);
            item->setCheckable(true);
            item->setChecked(m_brightness.isSoftwareOnly(t.identifier));
            // The identifier is captured instead of the target; toggleSoftwareOnly looks it up
            // again among the targets present at the time of the click.
            const QString id = t.identifier;
            connect(item, &QAction::triggered, this, [this, id](bool checked) { toggleSoftwareOnly(id, checked); });
        }
    }
    if (m_callbacks.openSettings)
        connect(menu->addAction(L("打开系统显示器设置…")), &QAction::triggered, this, [this] {
            if (canAdjust())
                m_callbacks.openSettings();
        });
}

// ---- Scene runs ------------------------------------------------------------------

int NimboDisplayBrightnessMenu::sceneTolerance(const Level &level)
{
    if (!level.maximum || *level.maximum <= 0)
        return 1;
    // Raw steps are coarser than a percent on small scales. A maximum of 15 gives 50 / 15 = 3.33,
    // rounded up to 4; a maximum of 100 gives 0.5, rounded up to 1.
    return std::max(1, int(std::ceil(50.0 / *level.maximum)));
}

// Hands m_scenes a reader and a writer that work on a snapshot of the targets. A false return from
// the first check means that completion will not be called.
bool NimboDisplayBrightnessMenu::runScene(const NimboBrightnessScenes::Action &action,
                                          std::function<void(const QHash<QString, NimboBrightnessScenes::Outcome> &)> completion)
{
    // 1.
    if (!canAdjust() || m_scenes.isBusy())
        return false;
    // 2.
    const QList<Target> adjustable = adjustableTargets();
    QStringList connected;
    for (const Target &t : adjustable)
        connected.append(t.identifier);
    // Shared by the reader and the writer: the reader stores the level it found and the writer
    // needs it as its starting point. A display whose read failed has no entry, so its write is
    // answered with false.
    auto levels = std::make_shared<QHash<QString, Level>>();
    QPointer<NimboDisplayBrightnessMenu> self(this);
    const auto find = [adjustable](const QString &id) -> std::optional<Target> {
        for (const Target &t : adjustable)
            if (t.identifier == id)
                return t;
        return std::nullopt;
    };
    const auto read = [self, find, levels](const QString &id, NimboBrightnessScenes::ReadCallback reply) {
        const std::optional<Target> t = self ? find(id) : std::nullopt;
        if (!t || !self->canAdjust() || !self->canAdjustTarget(*t))
            return reply(std::nullopt);
        // Software dimming is reported with a fixed range of 0 to 100, while a hardware level
        // brings its own limits.
        if (const auto dimmed = self->m_brightness.usableDimmingPercent(*t)) {
            levels->insert(id, Level::software(*dimmed));
            return reply(NimboBrightnessScenes::Reading{{*dimmed, QStringLiteral("software")}, 0, 100});
        }
        const Target target = *t;
        self->m_brightness.readManual(
            target, Feature::brightness, true,
            [self, target] { return self && self->canAdjust() && self->canAdjustTarget(target); },
            [levels, id, reply](std::optional<Level> level) {
                if (!level || !level->canAdjust)
                    return reply(std::nullopt);
                levels->insert(id, *level);
                reply(NimboBrightnessScenes::Reading{sampleOf(*level), level->minimumPercent(), level->maximumPercent()});
            });
    };
    const auto write = [self, find, levels](const QString &id, int percent, std::function<void(bool)> reply) {
        const std::optional<Target> t = self ? find(id) : std::nullopt;
        if (!t || !levels->contains(id) || !self->canAdjust() || !self->canAdjustTarget(*t))
            return reply(false);
        const Target target = *t;
        const Level before = levels->value(id);
        const Control control{target.identifier, target.id, Feature::brightness};
        // 3. A scene write is a manual change; an older background read must not overwrite it.
        self->reportManualChange(target);
        self->m_probes.remove(key(control));
        // 4.-5.
        self->m_brightness.writeManual(
            percent, before, target, true, false,
            [self, target] { return self && self->canAdjust() && self->canAdjustTarget(target); },
            [self, control, before, percent, reply](std::optional<Level> level, bool ok) {
                // Whatever came back is cached, including no level at all, so the menu does not go
                // on showing the value from before the write.
                if (self)
                    self->m_readings.insert(key(control), level);
                // A write that ended up on another control method counts as failed even if the
                // percentage fits. For a target of 50 on a monitor with a maximum of 15, the
                // tolerance of 4 accepts 46 to 54.
                reply(ok && level && level->controlMethod == before.controlMethod
                      && std::abs(level->percent - percent) <= sceneTolerance(before));
            });
    };
    // 3.
    return m_scenes.run(action, connected, read, write, [self, completion](const auto &outcomes) {
        if (self)
            self->prepareControls(false);
        if (completion)
            completion(outcomes);
    });
}

// Gathers one brightness sample per readable display and answers through completion on its refusal
// paths too, then with an empty sample set. Unlike prepareControls it leaves the cache alone.
void NimboDisplayBrightnessMenu::observeSceneBrightness(std::function<void(const NimboBrightnessScenes::Observation &)> completion)
{
    // 1.
    const QList<Target> adjustable = adjustableTargets();
    QStringList connected;
    for (const Target &t : adjustable)
        connected.append(t.identifier);
    // 2.
    if (!canAdjust() || m_scenes.isBusy())
        return completion({connected, {}});
    // 3.
    QPointer<NimboDisplayBrightnessMenu> self(this);
    struct Group
    {
        QHash<QString, Sample> samples;
        qsizetype remaining = 0;
    };
    auto group = std::make_shared<Group>();
    // The extra count belongs to this function and is given back by the last leave(). Without it,
    // displays that answer at once could finish the group while the loop is still running, and an
    // empty list would never complete. Two dimmed displays count 3, 2, 1 and reach 0 only after
    // the loop.
    group->remaining = adjustable.size() + 1;
    const auto leave = [self, group, connected, completion] {
        if (--group->remaining > 0)
            return;
        // 4.
        if (!self || !self->canAdjust() || self->m_scenes.isBusy())
            return completion({connected, {}});
        QStringList current;
        for (const Target &t : self->adjustableTargets())
            current.append(t.identifier);
        // Compared as sets, so a different order does not matter. If a display came or went during
        // the reads, the samples are dropped and just the current list is reported.
        const bool same = QSet<QString>(current.begin(), current.end()) == QSet<QString>(connected.begin(), connected.end());
        completion({current, same ? group->samples : QHash<QString, Sample>{}});
    };
    const auto allowed = [self](const Target &t) {
        return self && self->canAdjust() && !self->m_scenes.isBusy() && self->canAdjustTarget(t);
    };
    for (const Target &t : adjustable) {
        if (!allowed(t)) {
            leave();
            continue;
        }
        if (const auto dimmed = m_brightness.usableDimmingPercent(t)) {
            group->samples.insert(t.identifier, {*dimmed, QStringLiteral("software")});
            leave();
            continue;
        }
        const QString id = t.identifier;
        m_brightness.readManual(t, Feature::brightness, false, [allowed, t] { return allowed(t); },
                                [group, id, leave](std::optional<Level> level) {
                                    // An unreadable display adds no sample but still has to leave
                                    // the group, or completion would never run.
                                    if (level && level->canAdjust)
                                        group->samples.insert(id, sampleOf(*level));
                                    leave();
                                });
    }
    leave();
}
