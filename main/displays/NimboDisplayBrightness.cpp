/*
 * Finds and sets display levels, trying the panel's own backlight first, then DDC, and for
 * user-facing controls software dimming or transfer-table contrast. The manual calls start on the
 * main thread, the hardware work runs as jobs on the queue, and deliver carries the result back,
 * where a QPointer check drops it if the object is gone. The display list and the two write
 * histories are shared between threads, each behind its own mutex. Permits, dimming records and
 * the topology revision stay on the main thread. A permit or revision that has changed meanwhile
 * voids work that was queued before the change.
 */
#include "main/displays/NimboDisplayBrightness.h"

#include "main/displays/NimboBrightnessQueue.h"
#include "main/displays/NimboSoftwareContrast.h"
#include "platform/Backlight.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QVariantList>

#include <cmath>

namespace {

int roundedPercent(double value)
{
    return int(std::round(value)); // halves away from zero
}

// Entries that are not strings are skipped, so one bad element does not lose the rest of the
// stored set.
QSet<QString> loadSet(UserDefaults &defaults, const QString &key)
{
    QSet<QString> set;
    for (const QVariant &v : defaults.arrayValue(key))
        if (v.typeId() == QMetaType::QString)
            set.insert(v.toString());
    return set;
}

} // namespace

QString NimboDisplayBrightness::methodName(ControlMethod method)
{
    return method == ControlMethod::software ? QStringLiteral("software") : QStringLiteral("hardware");
}

// A guarded range wins over everything else. Without one, software contrast alone reaches below
// zero, from -100 to 100; the other levels run from 0 to 100.
int NimboDisplayBrightness::Level::minimumPercent() const
{
    if (guardedRange)
        return guardedRange->lower;
    return controlMethod == ControlMethod::software && feature == Feature::contrast ? -100 : 0;
}

int NimboDisplayBrightness::Level::maximumPercent() const
{
    return guardedRange ? guardedRange->upper : 100;
}

// A software level carries neither a maximum nor a guarded range. write() refuses it because of
// its control method, so it has to go through writeManual().
NimboDisplayBrightness::Level NimboDisplayBrightness::Level::software(int percent, Feature feature)
{
    return Level{percent, true, std::nullopt, ControlMethod::software, feature, std::nullopt};
}

NimboDisplayBrightness::NimboDisplayBrightness(Hardware hardware, UserDefaults &protectionDefaults,
                                               std::unique_ptr<NimboBrightnessQueue> queue,
                                               const QString &contrastStatePath, QObject *parent)
    : QObject(parent), m_hardware(hardware), m_defaults(protectionDefaults), m_queue(std::move(queue))
{
    m_contrast = std::make_unique<NimboSoftwareContrast>(
        m_hardware.gamma, [this](const Target &t) { return connectedDisplay(t); }, contrastStatePath);
    // Loaded during construction, so displays suspended in an earlier run are already known when
    // the first read or write is queued.
    m_ddcHistory.suspended = loadSet(m_defaults, kSoftwareOnlyKey);
    m_contrastHistory.suspended = loadSet(m_defaults, kContrastSuspendedKey);
    recordEvent = [](NimboDiagnostics::Event event, std::optional<int> count) { NimboDiagnostics::shared().record(event, count); };
    // Fills the list once by hand, as the signal connected below only reports later changes.
    updateDisplays();
    connect(&m_hardware.displays, &DisplaySystem::displaysChanged, this, &NimboDisplayBrightness::updateDisplays);
}

NimboDisplayBrightness::~NimboDisplayBrightness()
{
    // Comes before the wait so that manual writes still in the queue fail their permit check
    // instead of going out to the display.
    for (auto &permit : std::as_const(m_permits))
        permit->invalidate();
    // Queued work refers to this object and its queue: let it finish first.
    m_queue->waitForDone();
    m_queue.reset();
    // keys() returns a copy, which matters because removeSoftwareDimming erases from m_dimming
    // during the loop.
    for (const QString &identifier : m_dimming.keys())
        removeSoftwareDimming(identifier);
}

void NimboDisplayBrightness::updateDisplays()
{
    // The displays are fetched before the lock is taken, so a queue job calling connectedDisplay
    // waits only for the assignment.
    const QList<DisplayInfo> displays = m_hardware.displays.displays();
    QMutexLocker lock(&m_displaysLock);
    m_displays = displays;
}

void NimboDisplayBrightness::record(NimboDiagnostics::Event event, std::optional<int> count)
{
    // Goes through deliver because recordEvent belongs to the main thread while callers may be on
    // the queue. Both the object and the handler are checked at delivery, not now.
    QPointer<NimboDisplayBrightness> self(this);
    m_queue->deliver([self, event, count] {
        if (self && self->recordEvent)
            self->recordEvent(event, count);
    });
}

// ---- Identity ------------------------------------------------------------------

std::optional<DisplayInfo> NimboDisplayBrightness::connectedDisplay(const Target &target) const
{
    QMutexLocker lock(&m_displaysLock);
    // The first entry with the same id decides. If that id now belongs to another identifier, or
    // the display mirrors another, the target counts as disconnected. A copy is returned, so the
    // caller can use it after the lock is released.
    for (const DisplayInfo &d : m_displays)
        if (d.id == target.id)
            return d.mirrorOf == 0 && d.identifier == target.identifier ? std::optional<DisplayInfo>(d) : std::nullopt;
    return std::nullopt;
}

// EDID keeps the manufacturer in bytes 8 and 9, high byte first: 0x1E, 0xE4 gives 0x1EE4. An EDID
// too short to hold the ids gives 0, which equals none of the vendor constants.
quint16 NimboDisplayBrightness::vendorNumber(const DisplayInfo &display)
{
    return display.edid.size() >= 12 ? quint16((quint8(display.edid.at(8)) << 8) | quint8(display.edid.at(9))) : 0;
}

// Unlike the manufacturer, the product is stored low byte first: bytes 0x56, 0xC1 give 0xC156.
quint16 NimboDisplayBrightness::productNumber(const DisplayInfo &display)
{
    return display.edid.size() >= 12 ? quint16(quint8(display.edid.at(10)) | (quint8(display.edid.at(11)) << 8)) : 0;
}

bool NimboDisplayBrightness::isGuardedModel(const DisplayInfo &display)
{
    return vendorNumber(display) == kGuardedVendor && productNumber(display) == kGuardedProduct;
}

bool NimboDisplayBrightness::isBuiltIn(const Target &target) const
{
    const auto d = connectedDisplay(target);
    return d && d->builtIn;
}

bool NimboDisplayBrightness::isGuardedModel(const Target &target) const
{
    const auto d = connectedDisplay(target);
    return d && isGuardedModel(*d);
}

bool NimboDisplayBrightness::hasPhysicalConnection(const Target &target) const
{
    const auto d = connectedDisplay(target);
    return d && NimboDisplayDDC::hasPhysicalConnection(*d);
}

// ---- Histories -------------------------------------------------------------------

bool NimboDisplayBrightness::isSoftwareOnly(const QString &identifier) const
{
    QMutexLocker lock(&m_historyLock);
    return m_ddcHistory.suspended.contains(identifier);
}

bool NimboDisplayBrightness::isContrastSuspended(const QString &identifier) const
{
    QMutexLocker lock(&m_historyLock);
    return m_contrastHistory.suspended.contains(identifier);
}

// Returns a copy made under the lock, so the caller may iterate it while the queue or the main
// thread changes the original.
QSet<QString> NimboDisplayBrightness::softwareOnlyDisplays() const
{
    QMutexLocker lock(&m_historyLock);
    return m_ddcHistory.suspended;
}

QHash<QString, double> NimboDisplayBrightness::recentDDCWrites() const
{
    QMutexLocker lock(&m_historyLock);
    return m_ddcHistory.writes;
}

// Sorting gives equal sets the same stored array, as QSet has no fixed order. It takes no lock
// itself: setSoftwareOnly and refreshSoftwareDimming call it with m_historyLock held, and locking
// that non-recursive mutex again would deadlock.
void NimboDisplayBrightness::persist(const QString &key, const QSet<QString> &set)
{
    QStringList sorted(set.begin(), set.end());
    sorted.sort();
    m_defaults.setValue(key, QVariant(QVariantList(sorted.begin(), sorted.end())));
}

// ---- Reading ---------------------------------------------------------------------

std::optional<NimboDisplayDDC::Reading> NimboDisplayBrightness::readDDC(const Target &target, Feature feature)
{
    // Built-in panels are turned away here, so when their backlight gives no usable value, read()
    // ends without a level instead of starting a DDC transfer.
    const auto display = connectedDisplay(target);
    if (!display || display->builtIn)
        return std::nullopt;
    return NimboDisplayDDC::read(m_hardware.i2c, *display, feature);
}

std::optional<NimboDisplayBrightness::Level> NimboDisplayBrightness::read(const Target &target, Feature feature)
{
    // 1.
    const auto display = connectedDisplay(target);
    if (!display)
        return std::nullopt;
    const bool guarded = isGuardedModel(*display);
    // 2.
    if (feature == Feature::contrast) {
        {
            // The inner scope releases the lock before the slow DDC read, so isSoftwareOnly on the
            // main thread is not held up by it. For the guarded model, suspended brightness DDC
            // also blocks contrast; other monitors are blocked only by their own contrast
            // suspension.
            QMutexLocker lock(&m_historyLock);
            if (guarded && m_ddcHistory.suspended.contains(target.identifier))
                return std::nullopt;
            if (m_contrastHistory.suspended.contains(target.identifier))
                return std::nullopt;
        }
        const auto answer = readDDC(target, feature);
        if (!answer)
            return std::nullopt;
        return Level{roundedPercent(answer->current * 100.0 / answer->maximum), true, answer->maximum,
                     ControlMethod::hardware, Feature::contrast, std::nullopt};
    }
    // 3.1 The panel's own backlight.
    if (display->builtIn || vendorNumber(*display) == kPanelVendor) {
        // A missing value or one outside 0 to 1 falls through to the DDC steps. The level returned
        // here has no maximum, and write() later takes that as the sign to use the backlight: 0.4
        // reads as 40 and is written back as 0.4.
        const std::optional<double> f = m_hardware.backlight.brightness(*display);
        if (f && *f >= 0 && *f <= 1)
            return Level{int(std::round(float(*f) * 100.0f)), m_hardware.backlight.canSetBrightness(*display), std::nullopt,
                         ControlMethod::hardware, Feature::brightness, std::nullopt};
    }
    // 3.2
    if (isSoftwareOnly(target.identifier))
        return std::nullopt;
    // 3.3
    std::optional<NimboDisplayDDC::Reading> answer = readDDC(target, feature);
    if (!answer)
        return std::nullopt;
    // 3.4 Some monitors answer 0 once while waking.
    if (answer->current == 0) {
        // The second answer is final, so a repeated 0 is taken as a real 0 % on ordinary monitors.
        answer = readDDC(target, feature);
        if (!answer)
            return std::nullopt;
    }
    // Keeps a maximum of 0 out of the division below and the percent within 0 to 100.
    if (answer->maximum < 1 || answer->current < 0 || answer->current > answer->maximum)
        return std::nullopt;
    // 3.5
    const int percent = roundedPercent(answer->current * 100.0 / answer->maximum);
    // 3.6
    if (guarded) {
        // With the maximum required to be 100, raw values and percents are the same. Readings are
        // accepted from 5 to 70 although writes must lie in kGuardedRange: a monitor at 65 still
        // gets a level of 65, but its next target has to be between 15 and 60.
        if (answer->maximum != 100 || answer->current < 5 || answer->current > 70)
            return std::nullopt;
        return Level{percent, true, 100, ControlMethod::hardware, Feature::brightness, kGuardedRange};
    }
    // 3.7
    return Level{percent, true, answer->maximum, ControlMethod::hardware, Feature::brightness, std::nullopt};
}

void NimboDisplayBrightness::read(const Target &target, Feature feature, ReadCompletion completion)
{
    QPointer<NimboDisplayBrightness> self(this);
    // The job may use `this` because the destructor waits for the queue to finish. The delivered
    // part can run later than that, hence the QPointer.
    m_queue->async([this, self, target, feature, completion] {
        const std::optional<Level> level = read(target, feature);
        m_queue->deliver([self, completion, level] {
            if (self && completion)
                completion(level);
        });
    });
}

void NimboDisplayBrightness::readManual(const Target &target, Feature feature, bool updateSoftwareState, Check canAdjust,
                                        ReadCompletion completion)
{
    // 1.
    const int revision = m_topologyRevision;
    QPointer<NimboDisplayBrightness> self(this);
    m_queue->async([=, this] {
        // 2.
        const std::optional<Level> level = read(target, feature);
        // Brightness only, since contrast has its own fallback in step 4. A level that is readable
        // but not adjustable also qualifies.
        const bool softwareCapable =
            feature == Feature::brightness && (!level || !level->canAdjust) && hasPhysicalConnection(target);
        m_queue->deliver([=] {
            if (!self)
                return;
            // A result is dropped if the displays were rearranged or setSoftwareOnly ran while the
            // read was queued. With revision 3 captured and 4 current, the caller gets no level
            // rather than one from the old arrangement.
            NimboDisplayBrightness &s = *self;
            // 3.
            if (s.m_topologyRevision != revision || (canAdjust && !canAdjust()) || !s.isConnected(target))
                return completion(std::nullopt);
            if (feature == Feature::contrast) {
                // 4.
                if (!level) {
                    // Once a display's hardware contrast has answered, a later failed read gives
                    // no level. Falling back then could lay software contrast over a hardware
                    // setting that is still in effect.
                    if (!s.m_verifiedContrastHardware.contains(target.identifier) && !s.isContrastSuspended(target.identifier)
                        && s.m_contrast->isEligible(target)) {
                        const auto display = s.connectedDisplay(target);
                        if (display && s.m_contrast->readTable(*display, true))
                            return completion(Level::software(s.m_contrast->percent(target.identifier), Feature::contrast));
                    }
                    return completion(std::nullopt);
                }
                // 5.
                s.m_verifiedContrastHardware.insert(target.identifier);
                s.m_contrast->restore(target);
                return completion(level);
            }
            // 6.
            if (level && level->canAdjust) {
                // Hardware control works, so a leftover panel would darken the screen a second
                // time.
                if (updateSoftwareState)
                    s.removeSoftwareDimming(target.identifier);
                return completion(level);
            }
            // 7. Only where the session can dim at all: elsewhere the row
            //    would offer a slider that changes nothing.
            if (softwareCapable && s.isSoftwareDimmingAvailable() && s.connectedScreen(target)) {
                // A record made for this same connection keeps its percent, so rereading a screen
                // dimmed to 40 gives 40, not 100.
                const auto it = s.m_dimming.constFind(target.identifier);
                if (it != s.m_dimming.constEnd() && it->id == target.id)
                    return completion(Level::software(it->percent));
                // writeManual accepts software brightness only when a record with the same id
                // exists, so a read with updateSoftwareState has to come before the first such
                // write. The new record starts at 100 without a window and replaces one left from
                // another id.
                if (updateSoftwareState) {
                    s.removeSoftwareDimming(target.identifier);
                    s.m_dimming.insert(target.identifier, SoftwareDimming{target.id, 100, nullptr});
                }
                return completion(Level::software(100));
            }
            // 8.
            if (updateSoftwareState) {
                const auto it = s.m_dimming.constFind(target.identifier);
                if (it != s.m_dimming.constEnd() && it->id == target.id)
                    s.removeSoftwareDimming(target.identifier);
            }
            completion(level);
        });
    });
}

// ---- Writing ---------------------------------------------------------------------

bool NimboDisplayBrightness::recordDDCWrite(const Target &target, Feature feature, const Check &shouldWrite)
{
    // 1.
    if (shouldWrite && !shouldWrite())
        return false;
    // 2.-4.
    QMutexLocker lock(&m_historyLock);
    // The suspension check and the time stamp share one lock, so setSoftwareOnly cannot slip in
    // between them. shouldWrite was called before locking, which lets it query the histories
    // without deadlock.
    NimboDDCWriteHistory &history = feature == Feature::contrast ? m_contrastHistory : m_ddcHistory;
    if (history.suspended.contains(target.identifier))
        return false;
    // This time is what a later disconnect is measured against: with a window of 4 seconds, a
    // write at 100 counts against a monitor found missing at 103, but not at 105.
    history.writes.insert(target.identifier, m_hardware.clock.uptime());
    return true;
}

// Every path through the job ends in one finish call, so the completion runs once on the main
// thread unless the object is gone by then. `readBack` costs another transfer and also applies
// after a failed write, so the caller learns what the display now reports.
void NimboDisplayBrightness::write(int percent, const Level &level, const Target &target, bool readBack,
                                   bool singleGuardedStep, Check shouldWrite, WriteCompletion completion)
{
    QPointer<NimboDisplayBrightness> self(this);
    m_queue->async([=, this] {
        // Capturing by reference is fine here because finish is called only inside the job; the
        // delivered lambda outlives the job and takes copies.
        auto finish = [&](std::optional<Level> result, bool success) {
            m_queue->deliver([self, completion, result, success] {
                if (self && completion)
                    completion(result, success);
            });
        };
        // 1.
        if (level.controlMethod != ControlMethod::hardware || !level.canAdjust)
            return finish(std::nullopt, false);
        // 2.
        const PercentRange allowed = level.guardedRange.value_or(PercentRange{0, 100});
        // Values out of range are refused, not clamped: 10 on a guarded level fails without
        // touching the monitor.
        if (!allowed.contains(percent))
            return finish(std::nullopt, false);
        // 3.
        const auto display = connectedDisplay(target);
        // Looked up when the job runs rather than when it was queued, as the display may have gone
        // or the permit may have been withdrawn in the meantime.
        if (!display || (shouldWrite && !shouldWrite()))
            return finish(std::nullopt, false);
        // 4.
        if (level.guardedRange) {
            // The guarded routine signals success by returning a level, so success is reported
            // even when the caller did not ask for the value.
            const std::optional<Level> result =
                writeGuardedBrightness(percent, *level.guardedRange, target, singleGuardedStep, shouldWrite);
            return finish(readBack ? result : std::nullopt, result.has_value());
        }
        bool success = false;
        if (!level.maximum) {
            // 5.
            success = m_hardware.backlight.setBrightness(*display, double(percent) / 100.0);
        } else if (!(level.feature == Feature::contrast && isGuardedModel(*display) && isSoftwareOnly(target.identifier))) {
            // 6.
            const int raw = int(std::round(double(*level.maximum) * percent / 100.0));
            // The percent is scaled to the monitor's own range: 60 % with a maximum of 50 is raw
            // 30. recordDDCWrite goes along as the check, so a suspension or a withdrawn permit
            // can still stop the write, and an accepted one is on record.
            success = NimboDisplayDDC::write(m_hardware.i2c, *display, raw, *level.maximum, level.feature,
                                             [&] { return recordDDCWrite(target, level.feature, shouldWrite); });
        } else {
            return finish(std::nullopt, false);
        }
        // 7.
        finish(readBack ? read(target, level.feature) : std::nullopt, success);
    });
}

// Manual writes to one connection share a permit, so invalidating it stops all those still queued.
// If the identifier comes back under a new id, the old permit is invalidated first and writes
// meant for the earlier connection do not reach the new one.
std::shared_ptr<NimboWritePermit> NimboDisplayBrightness::manualWritePermit(const Target &target)
{
    auto it = m_permits.find(target.identifier);
    if (it != m_permits.end() && (*it)->id == target.id)
        return *it;
    if (it != m_permits.end())
        (*it)->invalidate();
    auto permit = std::make_shared<NimboWritePermit>(target.id);
    m_permits.insert(target.identifier, permit);
    return permit;
}

// Refusals and software levels complete before this returns; hardware levels complete later,
// through the queue. Callers must cope with both orders.
void NimboDisplayBrightness::writeManual(int percent, const Level &level, const Target &target, bool readBack,
                                         bool singleGuardedStep, Check canAdjust, WriteCompletion completion)
{
    // 1.
    if ((canAdjust && !canAdjust()) || !level.canAdjust || percent < level.minimumPercent() || percent > level.maximumPercent())
        return completion(std::nullopt, false);
    if (level.controlMethod == ControlMethod::software) {
        if (level.feature == Feature::contrast) {
            // 2.
            const std::optional<int> applied = m_contrast->write(percent, target);
            return completion(applied ? std::optional<Level>(Level::software(*applied, Feature::contrast)) : std::nullopt,
                              applied.has_value());
        }
        // 3.
        auto it = m_dimming.find(target.identifier);
        const std::optional<QRect> screen = connectedScreen(target);
        if (it == m_dimming.end() || it->id != target.id || !screen)
            return completion(std::nullopt, false);
        // The record is changed first because applySoftwareDimming takes the percent from it to
        // create, update or drop the panel.
        it->percent = percent;
        applySoftwareDimming(*it, target);
        return completion(Level::software(percent), true);
    }
    // 4.
    const std::shared_ptr<NimboWritePermit> permit = manualWritePermit(target);
    // canAdjust is asked only once, above, on the main thread. From here on the permit stands for
    // it, and the lambda's shared pointer keeps the permit alive after it leaves m_permits, so the
    // queue can still see that it was invalidated.
    write(percent, level, target, readBack, singleGuardedStep, [permit] { return permit->isValid(); }, std::move(completion));
}

bool NimboDisplayBrightness::setSoftwareOnly(bool on, const Target &target)
{
    // 1. Software only needs software dimming.
    const auto display = connectedDisplay(target);
    // Only turning the mode on depends on software dimming. Turning it off has no such condition,
    // so a suspended monitor can return to DDC in a session that cannot dim.
    if (!display || display->builtIn || !NimboDisplayDDC::hasPhysicalConnection(*display)
        || (on && !isSoftwareDimmingAvailable()))
        return false;
    // 2.
    if (auto permit = m_permits.take(target.identifier))
        permit->invalidate();
    // 3.
    ++m_topologyRevision;
    // 4.
    QMutexLocker lock(&m_historyLock);
    // Forgets the last write, so that a later disconnect is not judged by a write from before the
    // switch. By now the permit is withdrawn and the revision raised, which voids queued manual
    // writes and pending manual reads.
    m_ddcHistory.writes.remove(target.identifier);
    if (on)
        m_ddcHistory.suspended.insert(target.identifier);
    else
        m_ddcHistory.suspended.remove(target.identifier);
    persist(kSoftwareOnlyKey, m_ddcHistory.suspended);
    // Releasing a display also lifts its contrast suspension, because refreshSoftwareDimming
    // suspends brightness DDC along with contrast. Turning the mode on leaves contrast as it is.
    if (!on) {
        m_contrastHistory.writes.remove(target.identifier);
        m_contrastHistory.suspended.remove(target.identifier);
        persist(kContrastSuspendedKey, m_contrastHistory.suspended);
    }
    return true;
}
