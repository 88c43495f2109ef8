#pragma once

#include "platform/DisplayModes.h"

#include <QHash>
#include <QString>

// Modes of fake displays, by display identifier; a display without an entry
// has no modes.
class FakeDisplayModes final : public DisplayModes
{
public:
    void setModes(const QString &displayIdentifier, const DisplayMode &current, const QList<DisplayMode> &all);

    std::optional<DisplayMode> currentMode(const DisplayInfo &display) override;
    std::optional<QList<DisplayMode>> modes(const DisplayInfo &display) override;

private:
    QHash<QString, std::pair<DisplayMode, QList<DisplayMode>>> m_modes;
};
