/*
 * Declares a brightness store in memory: callers set up panels, and the Backlight methods read and
 * write them.
 */
#pragma once

#include "platform/Backlight.h"

#include <QHash>
#include <QMutex>
#include <QString>

// Backlights of fake built-in panels, by display identifier.
class FakeBacklight final : public Backlight
{
public:
    void setPanel(const QString &displayIdentifier, double value, bool writable = true);
    // The display then has no brightness to read and refuses writes.
    void removePanel(const QString &displayIdentifier);
    // Writes report failure and change nothing.
    void setFailsWrites(bool fails);
    std::optional<double> value(const QString &displayIdentifier) const;
    // Calls to setBrightness() so far, failed ones included.
    int writes() const;

    std::optional<double> brightness(const DisplayInfo &display) override;
    bool canSetBrightness(const DisplayInfo &display) override;
    bool setBrightness(const DisplayInfo &display, double value) override;

private:
    struct Panel
    {
        // setBrightness() accepts 0 to 1; setPanel() stores what it is given.
        double value = 1;
        bool writable = true;
    };
    mutable QMutex m_mutex;
    QHash<QString, Panel> m_panels;
    bool m_fails = false;
    int m_writes = 0;
};
