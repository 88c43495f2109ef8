#pragma once

#include <QByteArray>
#include <QString>

// What an EDID block says about a monitor: enough to derive a stable identifier.
struct EdidIdentity
{
    QString vendor;      // three-letter PNP id
    quint16 product = 0;
    quint32 serial = 0;
    QString serialText;  // descriptor 0xFF, may be empty
    QString monitorName; // descriptor 0xFC, may be empty
    bool valid = false;

    static EdidIdentity parse(const QByteArray &edid);
    // A name-based UUID of vendor, product and serial (the serial text too
    // when there is one), plus the connector when given.
    QString uuid(const QString &connector = QString()) const;
};
