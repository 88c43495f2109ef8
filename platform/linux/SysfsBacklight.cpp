/*
 * Finds the backlight device behind a built-in display and reads or sets its level as a fraction
 * from 0 to 1. Each public call looks the device up afresh through deviceFor, so no device name is
 * cached and one that appears or goes away is noticed. Reading divides two sysfs numbers; setting
 * scales the fraction back to raw units and hands it to m_writer, by default a call to logind.
 */
#include "platform/linux/SysfsBacklight.h"

#include "platform/DisplaySystem.h"
#include "platform/linux/DrmI2CBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

SysfsBacklight::SysfsBacklight(const QString &backlightRoot, Writer writer) : m_root(backlightRoot), m_writer(std::move(writer)) {}

SysfsBacklight::Writer SysfsBacklight::logindWriter()
{
    return [](const QString &subsystem, const QString &device, quint32 value) {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                           QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                           QStringLiteral("org.freedesktop.login1.Session"),
                                                           QStringLiteral("SetBrightness"));
        call << subsystem << device << value;
        // Blocks the caller for up to two seconds. An error or a time-out also yields a message,
        // just not a ReplyMessage, so both end as false.
        return bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
    };
}

std::optional<qint64> SysfsBacklight::readNumber(const QString &device, const QString &file) const
{
    QFile f(m_root + QLatin1Char('/') + device + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 v = f.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString SysfsBacklight::deviceFor(const DisplayInfo &display) const
{
    if (!display.builtIn)
        return {};
    const QDir root(m_root);
    QHash<QString, QStringList> byType;
    for (const QString &device : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        QFile typeFile(root.filePath(device) + QStringLiteral("/type"));
        const QString type = typeFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(typeFile.readAll().trimmed()) : QString();
        if (type == QLatin1String("raw") && !display.connector.isEmpty()) {
            // The device link leads to the hardware parent, whose folder name is compared with the
            // connector. A match ends the search at once, ahead of any firmware device.
            const QString parent = QFileInfo(QFileInfo(root.filePath(device) + QStringLiteral("/device")).canonicalFilePath()).fileName();
            if (DrmI2CBus::normalizedConnector(parent) == DrmI2CBus::normalizedConnector(display.connector))
                return device;
        }
        // An unreadable type file gives an empty type, which the order below never picks.
        byType[type] << device;
    }
    for (const char *type : {"firmware", "platform", "raw"})
        if (!byType.value(QLatin1String(type)).isEmpty())
            return byType.value(QLatin1String(type)).first();
    return {};
}

std::optional<double> SysfsBacklight::brightness(const DisplayInfo &display)
{
    const QString device = deviceFor(display);
    if (device.isEmpty())
        return std::nullopt;
    const auto value = readNumber(device, QStringLiteral("brightness"));
    const auto maximum = readNumber(device, QStringLiteral("max_brightness"));
    // A zero maximum would divide by zero, and a value above the maximum would give more than 1.
    if (!value || !maximum || *maximum <= 0 || *value < 0 || *value > *maximum)
        return std::nullopt;
    return double(*value) / double(*maximum);
}

bool SysfsBacklight::canSetBrightness(const DisplayInfo &display)
{
    return m_writer && !deviceFor(display).isEmpty();
}

bool SysfsBacklight::setBrightness(const DisplayInfo &display, double value)
{
    const QString device = deviceFor(display);
    const auto maximum = device.isEmpty() ? std::nullopt : readNumber(device, QStringLiteral("max_brightness"));
    // The range is negated as a whole so that NaN, which fails both comparisons, is refused too.
    if (!m_writer || !maximum || *maximum <= 0 || !(value >= 0 && value <= 1))
        return false;
    // Rounds to the nearest step: 0.5 of a maximum of 255 is 127.5 and is written as 128.
    return m_writer(QStringLiteral("backlight"), device, quint32(std::lround(value * double(*maximum))));
}
