#pragma once

#include "main/displays/NimboDDCWriteHistory.h"
#include "main/displays/NimboDimmingPanel.h"
#include "main/displays/NimboDisplayDDC.h"
#include "main/displays/NimboWritePermit.h"
#include "main/shell/NimboDiagnostics.h"
#include "platform/DisplaySystem.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class Backlight;
class Clock;
class GammaControl;
class I2CBus;
class NimboBrightnessQueue;
class NimboSoftwareContrast;
class ScreenDimmer;
class UserDefaults;

// The one place through which the program reads and changes the brightness
// and contrast of every display: the built-in panel's backlight, DDC/CI for
// external monitors (the guarded model stepwise), software dimming panels
// and transfer-table contrast where hardware cannot. Hardware transfers run
// on one serial queue; results come back on the main thread.
class NimboDisplayBrightness : public QObject
{
    Q_OBJECT
public:
    using Feature = NimboDisplayDDC::Feature;
    enum class ControlMethod { hardware, software };
    static QString methodName(ControlMethod method);

    struct Target
    {
        quint32 id = 0;
        QString identifier;
        QString name;
        bool operator==(const Target &) const = default;
    };

    struct PercentRange
    {
        int lower = 0;
        int upper = 100;
        bool contains(int value) const { return value >= lower && value <= upper; }
        bool operator==(const PercentRange &) const = default;
    };

    struct Level
    {
        int percent = 0;
        bool canAdjust = false;
        std::optional<int> maximum;
        ControlMethod controlMethod = ControlMethod::hardware;
        Feature feature = Feature::brightness;
        std::optional<PercentRange> guardedRange;

        int minimumPercent() const;
        int maximumPercent() const;
        static Level software(int percent, Feature feature = Feature::brightness);
        bool operator==(const Level &) const = default;
    };

    using ReadCompletion = std::function<void(std::optional<Level>)>;
    using WriteCompletion = std::function<void(std::optional<Level>, bool)>;
    using Check = std::function<bool()>;

    struct Hardware
    {
        DisplaySystem &displays;
        I2CBus &i2c;
        Backlight &backlight;
        GammaControl &gamma;
        Clock &clock;
        // The session's own dimming where windows cannot dim (Wayland); none on X11.
        ScreenDimmer *dimmer = nullptr;
    };

    static constexpr quint16 kGuardedVendor = 0x1EE4;
    static constexpr quint16 kGuardedProduct = 0xC156;
    static constexpr quint16 kPanelVendor = 0x610;
    static constexpr PercentRange kGuardedRange{15, 60};
    static constexpr int kGuardedStep = 10;
    static constexpr int kGuardedPauseMs = 600;

    static inline const QString kSoftwareOnlyKey = QStringLiteral("nimboBrightnessSoftwareOnlyDisplays");
    static inline const QString kContrastSuspendedKey = QStringLiteral("nimboContrastSuspendedDisplays");

    // `contrastStatePath` keeps adjusted transfer tables across a crash.
    NimboDisplayBrightness(Hardware hardware, UserDefaults &protectionDefaults, std::unique_ptr<NimboBrightnessQueue> queue,
                           const QString &contrastStatePath, QObject *parent = nullptr);
    ~NimboDisplayBrightness() override;

    NimboBrightnessQueue &queue() const { return *m_queue; }
    NimboSoftwareContrast &softwareContrast() const { return *m_contrast; }
    const Hardware &hardware() const { return m_hardware; }
    // Diagnostics events; the shared log unless replaced. Main thread.
    std::function<void(NimboDiagnostics::Event, std::optional<int> count)> recordEvent;

    // ---- Identity (any thread) ----
    // The display behind a target while it is online, unmirrored and still
    // known under the same identifier and id.
    std::optional<DisplayInfo> connectedDisplay(const Target &target) const;
    bool isConnected(const Target &target) const { return connectedDisplay(target).has_value(); }
    static quint16 vendorNumber(const DisplayInfo &display);
    static quint16 productNumber(const DisplayInfo &display);
    static bool isGuardedModel(const DisplayInfo &display);
    // Where a dimming panel at `percent` lies: the whole display, or at 0 %
    // the part left by the desktop's panels and docks.
    static QRect dimmingPanelFrame(const DisplayInfo &display, int percent);
    bool isBuiltIn(const Target &target) const;
    bool isGuardedModel(const Target &target) const;
    bool hasPhysicalConnection(const Target &target) const;

    // ---- Reading and writing ----
    // Synchronous; only on the queue.
    std::optional<Level> read(const Target &target, Feature feature);
    void read(const Target &target, Feature feature, ReadCompletion completion);
    // For user-facing controls, with the software fallbacks. Main thread.
    void readManual(const Target &target, Feature feature, bool updateSoftwareState, Check canAdjust,
                    ReadCompletion completion);
    void write(int percent, const Level &level, const Target &target, bool readBack, bool singleGuardedStep,
               Check shouldWrite, WriteCompletion completion);
    void writeManual(int percent, const Level &level, const Target &target, bool readBack, bool singleGuardedStep,
                     Check canAdjust, WriteCompletion completion);
    bool setSoftwareOnly(bool on, const Target &target);
    // Only on the queue.
    std::optional<Level> writeGuardedBrightness(int percent, PercentRange range, const Target &target, bool singleStep,
                                                const Check &shouldWrite);

    // ---- Histories (any thread) ----
    bool isSoftwareOnly(const QString &identifier) const;
    bool isContrastSuspended(const QString &identifier) const;
    QSet<QString> softwareOnlyDisplays() const;
    int topologyRevision() const { return m_topologyRevision; }
    // Tests: when each display was last written by DDC.
    QHash<QString, double> recentDDCWrites() const;

    // ---- Software dimming (main thread) ----
    struct SoftwareDimming
    {
        quint32 id = 0;
        int percent = 100;
        QPointer<NimboDimmingPanel> window;
    };
    // Whether screens can be dimmed in software in this session at all; where
    // not, displays without hardware control have no brightness level.
    bool isSoftwareDimmingAvailable() const;
    // Where a connected display shows, when it shows at all.
    std::optional<QRect> connectedScreen(const Target &target) const;
    // The percent of a record of this display (same id) below 100 on a usable screen.
    std::optional<int> usableDimmingPercent(const Target &target) const;
    const QHash<QString, SoftwareDimming> &softwareDimming() const { return m_dimming; }
    void applySoftwareDimming(SoftwareDimming &record, const Target &target);
    void removeSoftwareDimming(const QString &identifier);
    void refreshSoftwareDimming(const QList<Target> &targets, const std::function<bool(const Target &)> &canAdjust,
                                bool canPreserveDisconnected, bool topologyChanged);

    // ---- Manual write permits (main thread) ----
    std::shared_ptr<NimboWritePermit> manualWritePermit(const Target &target);
    bool hasManualWritePermit(const QString &identifier) const { return m_permits.contains(identifier); }

private:
    void updateDisplays();
    void suspendGuarded(const QString &identifier);
    void persist(const QString &key, const QSet<QString> &set);
    bool recordDDCWrite(const Target &target, Feature feature, const Check &shouldWrite);
    bool stepPermit(const Target &target, const Check &shouldWrite);
    std::optional<NimboDisplayDDC::Reading> readDDC(const Target &target, Feature feature);
    void record(NimboDiagnostics::Event event, std::optional<int> count);

    Hardware m_hardware;
    UserDefaults &m_defaults;
    std::unique_ptr<NimboBrightnessQueue> m_queue;
    std::unique_ptr<NimboSoftwareContrast> m_contrast;

    mutable QMutex m_displaysLock;
    QList<DisplayInfo> m_displays;

    mutable QMutex m_historyLock;
    NimboDDCWriteHistory m_ddcHistory;
    NimboDDCWriteHistory m_contrastHistory;

    int m_topologyRevision = 0;
    QHash<QString, std::shared_ptr<NimboWritePermit>> m_permits;
    QSet<QString> m_verifiedContrastHardware;
    QHash<QString, SoftwareDimming> m_dimming;
};
