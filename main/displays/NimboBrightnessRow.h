/*
 * Holds the state that lets a row accept slider changes faster than a display can take them.
 * Public methods drive the cycle of change, write and read-back, while the optionals record how
 * far a value has got. The owner decides through Callbacks whether adjusting is allowed and hears
 * of changes and readings.
 */
#pragma once

#include "main/displays/NimboDisplayBrightness.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class NimboBrightnessSlider;
class QLabel;

// One display's brightness row (icon, name, slider) or the contrast row
// beneath it: shows the reading, turns slider changes into a spaced,
// serialised stream of writes and reads back after the last one.
class NimboBrightnessRow : public QWidget
{
    Q_OBJECT
public:
    using Target = NimboDisplayBrightness::Target;
    using Level = NimboDisplayBrightness::Level;
    using Feature = NimboDisplayBrightness::Feature;

    // Seconds from the start of one write to the next, for levels that have a maximum; the others
    // use kOtherSpacing.
    static constexpr double kDDCSpacing = 0.075;
    static constexpr double kOtherSpacing = 1.0 / 60.0;
    static constexpr int kReadbackMs = 200;

    struct Callbacks
    {
        // Asked again before every write and reading; an empty function counts as no.
        std::function<bool()> canAdjust;
        // Runs once for each accepted slider change, before its write.
        std::function<void()> onManualChange;
        std::function<void(std::optional<Level>)> saveReading;
    };

    NimboBrightnessRow(NimboDisplayBrightness &brightness, const Target &display, Feature feature, const QString &title,
                       Callbacks callbacks, QWidget *parent = nullptr);
    ~NimboBrightnessRow() override;

    void render(std::optional<Level> level, bool failed);
    void refreshReading(bool succeeded);
    void changeBrightness();
    void commitBrightnessIfReady();
    void scheduleReadback(bool succeeded);
    void retire();
    // Something is pending, in flight or waiting for its read-back.
    bool isBusy() const;

    std::optional<QString> softwareControlHint() const;
    std::optional<QString> brightnessLimitHint() const;
    static QString formatPercent(int percent);

    const Target &display() const { return m_display; }
    Feature feature() const { return m_feature; }
    NimboBrightnessSlider *slider() const { return m_slider; }
    QLabel *valueLabel() const { return m_value; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *limitBadge() const { return m_limitBadge; }
    QLabel *controlSource() const { return m_controlSource; }
    const std::optional<Level> &level() const { return m_level; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateBrightnessLimitHint(std::optional<int> shown, bool failed);
    void handleReading(int revision, bool succeeded, std::optional<Level> level);

    // Held by reference, so it must outlive the row.
    NimboDisplayBrightness &m_brightness;
    Target m_display;
    Feature m_feature;
    QString m_title;
    Callbacks m_callbacks;
    NimboBrightnessSlider *m_slider;
    QLabel *m_status, *m_value, *m_limitBadge, *m_controlLabel, *m_controlSource;
    std::optional<Level> m_level;
    // A percent moves from pending to writing to last submitted; the next accepted reading clears
    // the last. The limited request is the user's value before clamping.
    std::optional<int> m_limitedRequest, m_pendingPercent, m_writingPercent, m_lastSubmittedPercent;
    bool m_pendingIsDrag = false;
    double m_earliestWrite = 0;
    std::unique_ptr<ClockTimer> m_writeTimer, m_readbackTimer;
    // Counts accepted slider changes.
    int m_revision = 0;
    bool m_wasReplaced = false;
    // Callbacks hold it weakly to notice that the row is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
