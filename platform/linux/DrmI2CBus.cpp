/*
 * Finds the I2C adapters that lead to a display and opens them for transfers. buses() matches the
 * display's EDID to a connector folder in sysfs and gathers adapter numbers from it; open() turns
 * such a number into a device file and a connection that owns it. Where the match is ambiguous the
 * result is empty, so no other monitor is addressed by mistake.
 */
#include "platform/linux/DrmI2CBus.h"

#include "platform/DisplaySystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class DevI2CConnection final : public I2CConnection
{
public:
    explicit DevI2CConnection(int fd) : m_fd(fd) {}
    ~DevI2CConnection() override { ::close(m_fd); }

    std::optional<QByteArray> transact(quint8 address, const QByteArray &bytes, int replyLength, int replyDelayMs) override
    {
        QByteArray out = bytes;
        i2c_msg send{address, 0, quint16(out.size()), reinterpret_cast<__u8 *>(out.data())};
        i2c_rdwr_ioctl_data sendData{&send, 1};
        if (::ioctl(m_fd, I2C_RDWR, &sendData) < 0)
            return std::nullopt;
        // An empty array means the write succeeded with no reply wanted; nullopt means a transfer
        // failed.
        if (replyLength <= 0)
            return QByteArray();
        // The monitor needs time to prepare its reply.
        QThread::msleep(ulong(std::max(0, replyDelayMs)));
        QByteArray in(replyLength, '\0');
        // A transfer of its own: both messages in one ioctl would run back to back, leaving no
        // room for the delay.
        i2c_msg receive{address, I2C_M_RD, quint16(in.size()), reinterpret_cast<__u8 *>(in.data())};
        i2c_rdwr_ioctl_data receiveData{&receive, 1};
        if (::ioctl(m_fd, I2C_RDWR, &receiveData) < 0)
            return std::nullopt;
        return in;
    }

private:
    int m_fd;
};

// "i2c-7" gives 7; a name of any other form gives -1.
int busNumber(const QString &adapterName)
{
    static const QRegularExpression pattern(QStringLiteral("^i2c-(\\d+)$"));
    const auto m = pattern.match(adapterName);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace


DrmI2CBus::DrmI2CBus(const QString &drmRoot, const QString &deviceFolder) : m_drmRoot(drmRoot), m_deviceFolder(deviceFolder) {}

QString DrmI2CBus::normalizedConnector(const QString &name)
{
    QString n = name.toUpper();
    static const QRegularExpression card(QStringLiteral("^CARD\\d+-"));
    n.remove(card);
    // Has to come before the dashes are removed, as the pattern contains one.
    n.replace(QStringLiteral("HDMI-A"), QStringLiteral("HDMI"));
    n.remove(QLatin1Char('-'));
    return n;
}

QString DrmI2CBus::connectorFolder(const DisplayInfo &display) const
{
    // A connector with no monitor has an empty EDID too and would match.
    if (display.edid.isEmpty())
        return {};
    QStringList matches;
    const QDir root(m_drmRoot);
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (!entry.contains(QLatin1Char('-')))
            continue;
        if (readAll(root.filePath(entry) + QStringLiteral("/edid")) == display.edid)
            matches << entry;
    }
    if (matches.size() == 1)
        return root.filePath(matches.first());
    // Identical monitors: only the output name can tell them apart.
    const QString wanted = normalizedConnector(display.connector);
    QString chosen;
    for (const QString &m : std::as_const(matches)) {
        if (!wanted.isEmpty() && normalizedConnector(m) == wanted) {
            // Two cards can both have a "DP-1". If both match, the name decides nothing.
            if (!chosen.isEmpty())
                return {};
            chosen = root.filePath(m);
        }
    }
    return chosen;
}

QList<int> DrmI2CBus::buses(const DisplayInfo &display) const
{
    const QString folder = connectorFolder(display);
    if (folder.isEmpty())
        return {};
    QList<int> result;
    const QFileInfo ddc(folder + QStringLiteral("/ddc"));
    if (ddc.exists()) {
        // The link resolves to the adapter's own folder, whose last part is its "i2c-N" name.
        const int n = busNumber(QFileInfo(ddc.canonicalFilePath()).fileName());
        if (n >= 0)
            result << n;
    }
    // DisplayPort connectors carry their AUX channel's adapter as a child.
    for (const QString &child : QDir(folder).entryList({QStringLiteral("i2c-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const int n = busNumber(child);
        // The `ddc` adapter may also be listed as a child; it keeps its first place and is not
        // repeated.
        if (n >= 0 && !result.contains(n))
            result << n;
    }
    return result;
}

std::unique_ptr<I2CConnection> DrmI2CBus::open(int bus)
{
    if (bus < 0)
        return nullptr;
    const QByteArray path = QFile::encodeName(m_deviceFolder + QStringLiteral("/i2c-%1").arg(bus));
    // O_NOFOLLOW refuses a symbolic link in place of the device, and O_CLOEXEC keeps the
    // descriptor out of started programs.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    return std::make_unique<DevI2CConnection>(fd);
}
