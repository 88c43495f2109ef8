#pragma once

#include "main/displays/NimboDisplayBrightness.h"
#include "platform/GammaControl.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// Contrast through a display's transfer table where it offers no hardware
// contrast: an S-curve over the table the display had, which is given back
// on request, when the display stops being eligible, at the end, and (the
// tables being kept in a file while adjusted) at the next launch after a
// crash. A table the program cannot prove it set is never touched. Main thread.
class NimboSoftwareContrast
{
public:
    using Target = NimboDisplayBrightness::Target;
    using Table = GammaRamp;
    using Resolver = std::function<std::optional<DisplayInfo>(const Target &)>;

    static constexpr int kMinimumCapacity = 2;
    static constexpr int kMaximumCapacity = 16384;
    static constexpr float kTolerance = 1.0f / 8192.0f;

    struct Adjustment
    {
        Target target;
        Table original;
        Table applied;
        int percent = 0;
    };

    NimboSoftwareContrast(GammaControl &gamma, Resolver connectedDisplay, const QString &statePath);

    static bool isWritable(const Table &table);
    static Table applying(const Table &table, int percent);
    static bool matches(const Table &a, const Table &b);
    std::optional<Table> readTable(const DisplayInfo &display, bool checkingRange);

    std::optional<Adjustment> ownedAdjustment(const Table &current, const Target &target);
    bool isEligible(const Target &target);
    // The percent now in force, or none on failure.
    std::optional<int> write(int percent, const Target &target);
    void restore(const Target &target);
    // Restores every adjustment that may no longer stay, and tables left
    // adjusted by an earlier run whose display is back.
    void reconcile(const QList<Target> &targets, const std::function<bool(const Target &)> &canAdjust);
    bool hasIncompatibleTransferTable(const Target &target);
    // The owned adjustment's percent, 0 when there is none.
    int percent(const QString &identifier) const;
    const QHash<QString, Adjustment> &adjustments() const { return m_adjustments; }
    // Tables an earlier run left adjusted, waiting for their display.
    int leftoverCount() const { return int(m_leftovers.size()); }

private:
    void restoreLeftovers(const QList<Target> &targets);
    void persist();
    void load();

    GammaControl &m_gamma;
    Resolver m_connectedDisplay;
    QString m_statePath;
    QHash<QString, Adjustment> m_adjustments;
    QHash<QString, Adjustment> m_leftovers;
};
