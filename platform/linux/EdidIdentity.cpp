/*
 * parse() reads a monitor's vendor, product, serials and name from its EDID, and uuid() hashes
 * these into an identifier that is the same for the same input.
 */
#include "platform/linux/EdidIdentity.h"

#include <QUuid>

namespace {
const QUuid kNamespace(QStringLiteral("{6f1d3c2e-9a52-4c1b-8f4e-2b7d0c9a1e55}"));
}

EdidIdentity EdidIdentity::parse(const QByteArray &edid)
{
    EdidIdentity id;
    static const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < 128 || memcmp(edid.constData(), header, 8) != 0)
        return id;
    const auto *b = reinterpret_cast<const unsigned char *>(edid.constData());
    // The vendor is big-endian, unlike the product and serial below, and packs three letters of
    // five bits with 1 for A: 0x0443 holds 1, 2, 3 and gives "ABC".
    const quint16 v = quint16(b[8] << 8 | b[9]);
    const char letters[3] = {char('A' - 1 + ((v >> 10) & 0x1F)), char('A' - 1 + ((v >> 5) & 0x1F)), char('A' - 1 + (v & 0x1F))};
    id.vendor = QString::fromLatin1(letters, 3);
    id.product = quint16(b[10] | b[11] << 8);
    id.serial = quint32(b[12] | b[13] << 8 | b[14] << 16 | quint32(b[15]) << 24);
    // Display descriptors: text of 13 bytes, ended by a line feed when shorter.
    auto descriptorText = [b](int off) {
        QByteArray text(reinterpret_cast<const char *>(b + off + 5), 13);
        const int nl = text.indexOf('\n');
        if (nl >= 0)
            text.truncate(nl);
        return QString::fromLatin1(text).trimmed();
    };
    // Four descriptors, at 54, 72, 90 and 108.
    for (int off = 54; off + 18 <= 126; off += 18) {
        // A non-zero start marks a detailed timing, not text.
        if (b[off] != 0 || b[off + 1] != 0)
            continue;
        if (b[off + 3] == 0xFC)
            id.monitorName = descriptorText(off);
        else if (b[off + 3] == 0xFF)
            id.serialText = descriptorText(off);
    }
    id.valid = true;
    return id;
}

QString EdidIdentity::uuid(const QString &connector) const
{
    QString key = QStringLiteral("%1:%2:%3").arg(vendor).arg(product).arg(serial);
    // Many monitors leave the numeric serial at 0 or a constant and give the
    // real one as text; twins are told apart only by it.
    if (!serialText.isEmpty())
        key += QStringLiteral("#") + serialText;
    if (!connector.isEmpty())
        key += QLatin1Char(':') + connector;
    // Version 5 is a hash of namespace and key, so changing either, even a separator, changes the
    // identifiers.
    return QUuid::createUuidV5(kNamespace, key).toString(QUuid::WithoutBraces).toUpper();
}
