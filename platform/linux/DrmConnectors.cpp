#include "platform/linux/DrmConnectors.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray readConnectorFile(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

} // namespace

QHash<QString, QScreenDisplaySystem::OutputFacts> DrmConnectors::facts(const QString &sysfsRoot)
{
    QHash<QString, QScreenDisplaySystem::OutputFacts> found;
    // Entries are "card<N>-<connector>"; the cards themselves have no dash.
    const QStringList entries = QDir(sysfsRoot).entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QString connector = entry.mid(entry.indexOf(QLatin1Char('-')) + 1);
        const QString folder = sysfsRoot + QLatin1Char('/') + entry;
        if (readConnectorFile(folder + QStringLiteral("/status"), 32).trimmed() != "connected")
            continue;
        // A second card with the same connector name: the first one connected wins.
        if (found.contains(connector))
            continue;
        QScreenDisplaySystem::OutputFacts f;
        f.connector = connector;
        // EDID blocks are 128 bytes each; a monitor sends a handful at most.
        f.edid = readConnectorFile(folder + QStringLiteral("/edid"), 32 * 1024);
        found.insert(connector, f);
    }
    return found;
}
