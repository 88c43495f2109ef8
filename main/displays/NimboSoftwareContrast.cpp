/*
 * Changes a display's contrast by reshaping its gamma ramp, keeping for each display identifier
 * the ramp found, the ramp set and the percent. Before a ramp is reshaped or given back, the one
 * now on the display is read and compared with the remembered one; a match within the tolerance is
 * what proves ownership. Claims of this run live in m_adjustments, those loaded from the state
 * file in m_leftovers, and persist() writes both maps into one JSON object. Leftovers are settled
 * first in write() and reconcile(), so that an old adjustment is not mistaken for a display's own
 * ramp.
 */
#include "main/displays/NimboSoftwareContrast.h"

#include "main/displays/NimboDisplayDDC.h"
#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The largest state file load() accepts. One display at the maximum capacity stores six channels
// of 16384 samples, 98304 numbers in all.
constexpr qsizetype kMaxStateBytes = 8 * 1024 * 1024;

// Widening float to double is exact, and tableFromJson() narrows the value again, so samples keep
// their value through the file.
QJsonArray channelJson(const QList<float> &channel)
{
    QJsonArray a;
    for (float v : channel)
        a.append(double(v));
    return a;
}

QJsonObject tableJson(const GammaRamp &t)
{
    return {{QStringLiteral("red"), channelJson(t.red)},
            {QStringLiteral("green"), channelJson(t.green)},
            {QStringLiteral("blue"), channelJson(t.blue)}};
}

// All or nothing: a missing channel or a sample that is not a number gives none, never a partly
// filled table.
std::optional<GammaRamp> tableFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    GammaRamp t;
    for (auto [name, channel] : {std::pair{"red", &t.red}, std::pair{"green", &t.green}, std::pair{"blue", &t.blue}}) {
        const QJsonValue v = value.toObject().value(QLatin1String(name));
        if (!v.isArray())
            return std::nullopt;
        for (const QJsonValue &sample : v.toArray()) {
            if (!sample.isDouble())
                return std::nullopt;
            channel->append(float(sample.toDouble()));
        }
    }
    // A usable ramp has three channels of equal length and at least two samples, the same shape
    // readTable() demands of a live one.
    if (t.red.size() != t.green.size() || t.red.size() != t.blue.size() || t.red.size() < 2)
        return std::nullopt;
    return t;
}

} // namespace

// load() fills m_leftovers but changes no display; that waits until write() or reconcile() names
// the targets. An empty path means that nothing is read or recorded.
NimboSoftwareContrast::NimboSoftwareContrast(GammaControl &gamma, Resolver connectedDisplay, const QString &statePath)
    : m_gamma(gamma), m_connectedDisplay(std::move(connectedDisplay)), m_statePath(statePath)
{
    if (!m_statePath.isEmpty())
        AtomicFile::removeStaleTemporaries(m_statePath);
    load();
}

// The condition is written as a negated range test so that NaN, which fails both comparisons, is
// refused as well.
bool NimboSoftwareContrast::isWritable(const Table &table)
{
    for (const QList<float> *channel : {&table.red, &table.green, &table.blue})
        for (float v : *channel)
            if (!(v >= 0.0f && v <= 1.0f))
                return false;
    return true;
}

NimboSoftwareContrast::Table NimboSoftwareContrast::applying(const Table &table, int percent)
{
    // The curve is x + k * (smoothstep(x) - x), which leaves 0, 0.5 and 1 in place. It keeps
    // rising samples in order for k from -2 to 1, hence the doubling below zero. A sample of 0.25
    // becomes 0.15625 at 100 percent and 0.4375 at -100; at 0 percent the table is unchanged.
    const float k = percent < 0 ? float(percent) / 100.0f * 2.0f : float(percent) / 100.0f;
    Table result = table;
    for (QList<float> *channel : {&result.red, &result.green, &result.blue})
        for (float &x : *channel)
            x = x + (2.0f * x - 1.0f) * ((1.0f - x) * (k * x));
    return result;
}

bool NimboSoftwareContrast::matches(const Table &a, const Table &b)
{
    // Equal sizes are checked first because the loop below indexes both lists by the length of
    // one. With the tolerance at about 0.00012, samples of 0.5 and 0.5001 count as equal, 0.5 and
    // 0.5002 do not.
    if (a.red.size() != b.red.size() || a.green.size() != b.green.size() || a.blue.size() != b.blue.size())
        return false;
    auto close = [](const QList<float> &x, const QList<float> &y) {
        for (qsizetype i = 0; i < x.size(); ++i)
            if (std::fabs(x.at(i) - y.at(i)) > kTolerance)
                return false;
        return true;
    };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

// With checkingRange off, samples outside 0 to 1 are let through, which is how
// hasIncompatibleTransferTable() gets to see them.
std::optional<NimboSoftwareContrast::Table> NimboSoftwareContrast::readTable(const DisplayInfo &display, bool checkingRange)
{
    // 1.
    const int capacity = m_gamma.capacity(display);
    if (capacity < kMinimumCapacity || capacity > kMaximumCapacity)
        return std::nullopt;
    // 2.-3.
    std::optional<Table> table = m_gamma.ramp(display);
    if (!table || table->size() <= 1 || table->size() > capacity || table->green.size() != table->size()
        || table->blue.size() != table->size())
        return std::nullopt;
    // 4.
    if (checkingRange && !isWritable(*table))
        return std::nullopt;
    return table;
}

// Not a plain lookup: a claim whose display id or ramp no longer fits is dropped and the file
// updated. The result is a copy, so it stays usable while the caller changes m_adjustments.
std::optional<NimboSoftwareContrast::Adjustment> NimboSoftwareContrast::ownedAdjustment(const Table &current, const Target &target)
{
    const auto it = m_adjustments.constFind(target.identifier);
    if (it == m_adjustments.constEnd())
        return std::nullopt;
    if (it->target.id == target.id && matches(current, it->applied))
        return *it;
    // Another program changed the table: the claim ends without a write.
    m_adjustments.remove(target.identifier);
    persist();
    return std::nullopt;
}

bool NimboSoftwareContrast::isEligible(const Target &target)
{
    const std::optional<DisplayInfo> display = m_connectedDisplay(target);
    return display && NimboDisplayDDC::hasPhysicalConnection(*display) && !m_gamma.showsExtendedDynamicRange(*display);
}

std::optional<int> NimboSoftwareContrast::write(int percent, const Target &target)
{
    // This must come before the current ramp is read: a ramp left adjusted by an earlier run would
    // otherwise be taken for the original and curved a second time.
    restoreLeftovers({target});
    // 1.
    if (percent < -100 || percent > 100 || !isEligible(target))
        return std::nullopt;
    const std::optional<DisplayInfo> display = m_connectedDisplay(target);
    const std::optional<Table> current = readTable(*display, true);
    if (!current)
        return std::nullopt;
    // 2.
    const std::optional<Adjustment> owned = ownedAdjustment(*current, target);
    // 3.
    if (percent == 0 && !owned)
        return 0;
    // 4.
    const Table base = owned ? owned->original : *current;
    // The curve starts from the original ramp, not the current one, so changes do not add up: 20
    // percent followed by 50 gives 50 percent of the original.
    const Table applied = applying(base, percent);
    // 5. The tables are on file before they reach the display, so that a
    // crash in between still leaves a way back.
    const QHash<QString, Adjustment> before = m_adjustments;
    m_adjustments.insert(target.identifier, Adjustment{target, base, applied, percent});
    persist();
    if (!m_gamma.setRamp(*display, applied)) {
        // The refused write is undone in memory and on file, which brings back an earlier claim on
        // this display if there was one.
        m_adjustments = before;
        persist();
        return std::nullopt;
    }
    // 6.
    const std::optional<Table> back = readTable(*display, true);
    std::optional<int> result;
    // The write was accepted but cannot be verified, so the claim stays with the computed ramp
    // while the caller gets none.
    if (!back) {
        m_adjustments.insert(target.identifier, Adjustment{target, base, applied, percent});
    } else if (matches(*back, applied)) {
        // At 0 percent the original is back and the claim ends. Otherwise the ramp as read back is
        // stored, so later comparisons start from what the display reports, not from the computed
        // values.
        if (percent == 0)
            m_adjustments.remove(target.identifier);
        else
            m_adjustments.insert(target.identifier, Adjustment{target, base, *back, percent});
        result = percent;
    } else if (owned && matches(*back, owned->applied)) {
        // The display still shows the previous adjustment, so that claim is put back as it was.
        m_adjustments.insert(target.identifier, *owned);
    } else {
        // The ramp is neither the new one nor the previous one, so ownership cannot be shown and
        // the claim is given up.
        m_adjustments.remove(target.identifier);
    }
    persist();
    return result;
}

void NimboSoftwareContrast::restore(const Target &target)
{
    // 1.
    const std::optional<DisplayInfo> display = m_connectedDisplay(target);
    if (!display)
        return;
    const std::optional<Table> current = readTable(*display, true);
    if (!current)
        return;
    // 2.
    const std::optional<Adjustment> owned = ownedAdjustment(*current, target);
    if (!owned)
        return;
    // 3.
    if (m_gamma.setRamp(*display, owned->original)) {
        // The claim ends only once the original is read back; until then it remains for a later
        // call to judge.
        const std::optional<Table> back = readTable(*display, true);
        if (back && matches(*back, owned->original)) {
            m_adjustments.remove(target.identifier);
            persist();
        }
    }
}

void NimboSoftwareContrast::reconcile(const QList<Target> &targets, const std::function<bool(const Target &)> &canAdjust)
{
    restoreLeftovers(targets);
    // A copied list is walked because restore() can remove entries from m_adjustments.
    const QList<Adjustment> adjustments = m_adjustments.values();
    for (const Adjustment &adjustment : adjustments) {
        bool stays = false;
        // Both id and identifier must match a listed target, so an adjustment made under an old
        // display id does not stay. An empty canAdjust lets any target pass.
        for (const Target &t : targets)
            if (t.id == adjustment.target.id && t.identifier == adjustment.target.identifier && (!canAdjust || canAdjust(t))
                && isEligible(t))
                stays = true;
        if (!stays)
            restore(adjustment.target);
    }
}

bool NimboSoftwareContrast::hasIncompatibleTransferTable(const Target &target)
{
    const std::optional<DisplayInfo> display = m_connectedDisplay(target);
    if (!display)
        return false;
    const std::optional<Table> table = readTable(*display, false);
    return table && !isWritable(*table);
}

int NimboSoftwareContrast::percent(const QString &identifier) const
{
    // A missing identifier yields a default Adjustment, whose percent is 0.
    return m_adjustments.value(identifier).percent;
}

// ---- Kept across a crash ----------------------------------------------------------

void NimboSoftwareContrast::restoreLeftovers(const QList<Target> &targets)
{
    if (m_leftovers.isEmpty())
        return;
    bool changed = false;
    for (const Target &t : targets) {
        const auto it = m_leftovers.find(t.identifier);
        if (it == m_leftovers.end() || m_adjustments.contains(t.identifier))
            continue;
        const std::optional<DisplayInfo> display = m_connectedDisplay(t);
        const std::optional<Table> current = display ? readTable(*display, true) : std::nullopt;
        // The display is absent or its ramp unreadable, so the leftover waits for another call.
        if (!current)
            continue;
        // Only a table that is still the one this program set is given back.
        if (matches(*current, it->applied))
            m_gamma.setRamp(*display, it->original);
        m_leftovers.erase(it);
        changed = true;
    }
    if (changed)
        persist();
}

void NimboSoftwareContrast::persist()
{
    if (m_statePath.isEmpty())
        return;
    QJsonObject root;
    auto add = [&root](const QString &identifier, const Adjustment &a) {
        root.insert(identifier, QJsonObject{{QStringLiteral("id"), qint64(a.target.id)},
                                            {QStringLiteral("name"), a.target.name},
                                            {QStringLiteral("percent"), a.percent},
                                            {QStringLiteral("original"), tableJson(a.original)},
                                            {QStringLiteral("applied"), tableJson(a.applied)}});
    };
    // Leftovers go in first so that an adjustment of this run under the same identifier replaces
    // them in the object.
    for (auto it = m_leftovers.cbegin(); it != m_leftovers.cend(); ++it)
        add(it.key(), *it);
    for (auto it = m_adjustments.cbegin(); it != m_adjustments.cend(); ++it)
        add(it.key(), *it);
    if (root.isEmpty()) {
        QFile::remove(m_statePath);
        return;
    }
    AtomicFile::ensureDirectory(QFileInfo(m_statePath).absolutePath());
    AtomicFile::write(m_statePath, QJsonDocument(root).toJson(QJsonDocument::Compact), 0600);
}

void NimboSoftwareContrast::load()
{
    if (m_statePath.isEmpty())
        return;
    const AtomicFile::ReadResult file = AtomicFile::read(m_statePath, kMaxStateBytes);
    if (!file.exists)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.data);
    bool readable = file.error.isEmpty() && !file.tooLarge && doc.isObject();
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); readable && it != root.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const auto original = tableFromJson(entry.value(QStringLiteral("original")));
        const auto applied = tableFromJson(entry.value(QStringLiteral("applied")));
        if (!original || !applied) {
            // One bad entry makes the whole file unreadable; entries already loaded are cleared
            // below.
            readable = false;
            break;
        }
        Target target{quint32(entry.value(QStringLiteral("id")).toInteger()), it.key(), entry.value(QStringLiteral("name")).toString()};
        m_leftovers.insert(it.key(), Adjustment{target, *original, *applied, entry.value(QStringLiteral("percent")).toInt()});
    }
    if (!readable) {
        m_leftovers.clear();
        const QString problem = !file.error.isEmpty() ? file.error
            : file.tooLarge                           ? QStringLiteral("file too large")
                                                      : QStringLiteral("not a record of adjusted tables");
        QString notKept;
        const QString aside = AtomicFile::keepAside(m_statePath, &notKept);
        if (aside.isEmpty()) {
            qWarning("Software contrast state %s could not be read (%s) and is not kept aside (%s); it is left as it "
                     "is and this run's adjustments are not recorded",
                     qPrintable(m_statePath), qPrintable(problem), qPrintable(notKept));
            // With the path empty, persist() returns at once, so the file that could not be moved
            // aside is not overwritten.
            m_statePath.clear();
        } else {
            qWarning("Software contrast state %s could not be read (%s); kept aside as %s", qPrintable(m_statePath),
                     qPrintable(problem), qPrintable(aside));
        }
    }
}
