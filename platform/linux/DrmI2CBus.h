#pragma once

#include "platform/I2CBus.h"

#include <QString>

// DDC over the i2c-dev adapters of DRM connectors: a display's adapter is
// the `ddc` link (or the DP AUX adapter) of the connector whose EDID is the
// display's own. Transfers use the I2C_RDWR ioctl.
class DrmI2CBus final : public I2CBus
{
public:
    explicit DrmI2CBus(const QString &drmRoot = QStringLiteral("/sys/class/drm"),
                       const QString &deviceFolder = QStringLiteral("/dev"));

    QList<int> buses(const DisplayInfo &display) const override;
    std::unique_ptr<I2CConnection> open(int bus) override;

    // The connector folder showing the display's EDID; with identical EDIDs
    // on several connectors, the one named like the display's output.
    QString connectorFolder(const DisplayInfo &display) const;
    // "card0-HDMI-A-1" and the output name "HDMI-1" both give "HDMI1".
    static QString normalizedConnector(const QString &name);

private:
    QString m_drmRoot;
    QString m_deviceFolder;
};
