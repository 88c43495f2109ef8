/*
 * Turns the bytes of a feed into update items and picks the one to offer. parse() walks rss,
 * channel and item with one stream reader and gives each item to readItem(), which leaves the
 * reader at the item's end. A bad item is dropped alone, while an XML error drops the whole
 * result. newest() then chooses among the items with compareVersions(). Nothing is kept between
 * calls, and no signature is checked here, only decoded.
 */
#include "platform/UpdateFeed.h"

#include <QXmlStreamReader>

namespace {

std::optional<QUrl> feedAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// RFC 2822 dates as feeds write them, with or without the weekday.
std::optional<QDateTime> feedDate(const QString &text)
{
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
    if (!date.isValid())
        date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Compares the namespace address, not the prefix, so a feed may bind another prefix to the same
// namespace.
bool isOurs(const QXmlStreamReader &xml, const char *name)
{
    return xml.namespaceUri() == QLatin1String(UpdateFeed::kNamespace) && xml.name() == QLatin1String(name);
}

// Also moves the reader to the element's end tag, which readItem() relies on to find the next
// sibling. Text inside child elements is left out.
QString boundedText(QXmlStreamReader &xml)
{
    return xml.readElementText(QXmlStreamReader::SkipChildElements).left(UpdateFeed::kMaximumTextLength);
}

// Each branch must consume its element, by reading its text or skipping it; otherwise the loop
// would go down into its children and take them for fields of the item. Unknown elements are
// skipped, and of repeated ones other than the enclosure the last one counts.
std::optional<UpdateItem> readItem(QXmlStreamReader &xml)
{
    UpdateItem item;
    bool enclosure = false;
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes attributes = xml.attributes();
        if (isOurs(xml, "version")) {
            item.version = boundedText(xml).trimmed();
        } else if (isOurs(xml, "displayVersion")) {
            item.displayVersion = boundedText(xml).trimmed();
        } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("pubDate")) {
            item.date = feedDate(boundedText(xml));
        } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("description")) {
            item.descriptionFormat = attributes.value(QLatin1String(UpdateFeed::kNamespace), QStringLiteral("format"))
                                         .toString()
                                         .left(64);
            item.itemDescription = boundedText(xml);
        } else if (isOurs(xml, "releaseNotes")) {
            item.releaseNotesAddress = feedAddress(boundedText(xml));
        } else if (isOurs(xml, "fullReleaseNotes")) {
            item.fullReleaseNotesAddress = feedAddress(boundedText(xml));
        } else if (isOurs(xml, "critical")) {
            // The element's presence is the flag. Its content is not looked at, so one holding the
            // text "false" sets it too.
            item.critical = true;
            xml.skipCurrentElement();
        } else if (isOurs(xml, "informationOnly")) {
            item.informationOnly = true;
            xml.skipCurrentElement();
        } else if (isOurs(xml, "majorUpgrade")) {
            item.majorUpgrade = true;
            xml.skipCurrentElement();
        } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("enclosure") && !enclosure) {
            // Only the first enclosure counts, even when its address turns out unusable; later
            // ones fall through to the skipping branch.
            enclosure = true;
            item.downloadAddress = feedAddress(attributes.value(QStringLiteral("url")).toString());
            item.length = attributes.value(QStringLiteral("length")).toLongLong();
            const QByteArray signature =
                attributes.value(QLatin1String(UpdateFeed::kNamespace), QStringLiteral("signature")).toLatin1();
            // A signature that is not strict Base64, or does not decode to 64 bytes, leaves
            // `edSignature` empty. The item itself is still returned.
            const auto decoded = QByteArray::fromBase64Encoding(signature, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && decoded.decoded.size() == 64)
                item.edSignature = decoded.decoded;
            item.installationType =
                attributes.value(QLatin1String(UpdateFeed::kNamespace), QStringLiteral("installationType"))
                    .toString()
                    .left(64);
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // An item without a version cannot be compared, and one without an address can only inform.
    if (item.version.isEmpty() || (!item.informationOnly && !item.downloadAddress))
        return std::nullopt;
    if (item.displayVersion.isEmpty())
        item.displayVersion = item.version;
    return item;
}

} // namespace

std::optional<QList<UpdateItem>> UpdateFeed::parse(const QByteArray &document)
{
    if (document.size() > kMaximumBytes)
        return std::nullopt;
    QXmlStreamReader xml(document);
    // Entities are never expanded from outside definitions; internal ones
    // stay bounded by the document size.
    xml.setNamespaceProcessing(true);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss"))
        return std::nullopt;
    QList<UpdateItem> items;
    bool channel = false;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        channel = true;
        while (xml.readNextStartElement()) {
            // The limit counts accepted items, so dropped ones do not use it up. Once it is
            // reached the rest are skipped but still parsed, and an XML error among them still
            // counts.
            if (xml.name() == QLatin1String("item") && items.size() < kMaximumItems) {
                if (std::optional<UpdateItem> item = readItem(xml))
                    items << *item;
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // Tested after the loops because the reader ends them on an error just as on an end tag. A
    // channel without items is a valid feed and gives an empty list.
    if (xml.hasError() || !channel)
        return std::nullopt;
    return items;
}

int UpdateFeed::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Missing parts count as 0, so "2" equals "2.0". With numeric parts "1.10" is above "1.9";
        // a part such as "0b" is compared as text.
        const QString l = i < left.size() ? left[i] : QStringLiteral("0");
        const QString r = i < right.size() ? right[i] : QStringLiteral("0");
        bool lNumber = false;
        bool rNumber = false;
        const qulonglong ln = l.toULongLong(&lNumber);
        const qulonglong rn = r.toULongLong(&rNumber);
        if (lNumber && rNumber) {
            if (ln != rn)
                return ln < rn ? -1 : 1;
        } else if (const int c = QString::compare(l, r); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

std::optional<UpdateItem> UpdateFeed::newest(const QList<UpdateItem> &items, const QString &installed,
                                             const QString &skipped)
{
    std::optional<UpdateItem> best;
    for (const UpdateItem &item : items) {
        // The skipped version is matched as exact text, unlike the comparison with the installed
        // one.
        if (compareVersions(item.version, installed) <= 0 || (!skipped.isEmpty() && item.version == skipped))
            continue;
        // Strictly greater, so of two items with equal versions the one earlier in the feed stays.
        if (!best || compareVersions(item.version, best->version) > 0)
            best = item;
    }
    return best;
}
