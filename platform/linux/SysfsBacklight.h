#pragma once

#include "platform/Backlight.h"

#include <QString>

#include <functional>

// Built-in panels through /sys/class/backlight. Values are read from sysfs
// and written through logind's Session.SetBrightness, which needs no root.
class SysfsBacklight final : public Backlight
{
public:
    // Sets a device's raw brightness; true when it was taken.
    using Writer = std::function<bool(const QString &subsystem, const QString &device, quint32 value)>;

    explicit SysfsBacklight(const QString &backlightRoot = QStringLiteral("/sys/class/backlight"),
                            Writer writer = logindWriter());

    std::optional<double> brightness(const DisplayInfo &display) override;
    bool canSetBrightness(const DisplayInfo &display) override;
    bool setBrightness(const DisplayInfo &display, double value) override;

    // The device for a built-in display: a raw device wired to its connector,
    // else the first firmware, platform and raw device in that order.
    QString deviceFor(const DisplayInfo &display) const;
    static Writer logindWriter();

private:
    std::optional<qint64> readNumber(const QString &device, const QString &file) const;

    QString m_root;
    Writer m_writer;
};
