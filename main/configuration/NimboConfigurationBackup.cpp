/*
 * Packs the style library and the custom modes into one value, turns it into JSON and back, and
 * merges it into a computer's own settings. Reading JSON settles shapes, ids and base64;
 * duplicates, names and size limits wait for decodedStyles(), which capture() also runs on its own
 * result. apply() takes the list that decodedStyles() returned, so the checks must come before it.
 * The identity stored under kOriginKey links the two ends: capture() writes it, and apply()
 * compares it to decide about display assignments.
 */
#include "main/configuration/NimboConfigurationBackup.h"

#include "main/configuration/NimboConfigurationError.h"
#include "main/rest/NimboModeScript.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/StyleValues.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QSet>

namespace {

[[noreturn]] void refuseBackup() { throw NimboConfigurationError(NimboConfigurationError::Code::invalidDocument); }

// QUuid prints lower case, so the text is raised to upper case; apply() compares origins as text
// and relies on this one spelling.
QString canonical(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidOf(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    // fromString() answers a null id for text it cannot parse, so a null result counts only when
    // the text itself spells the null id.
    if (id.isNull() && value.toString() != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace

QList<NimboDisplayStyle> NimboConfigurationBackup::decodedStyles() const
{
    // 1.
    QList<NimboDisplayStyle> decoded;
    for (const QByteArray &data : styles) {
        NimboDisplayStyle::FormError error;
        const std::optional<NimboDisplayStyle> style = NimboDisplayStyle::decodeConfigurationData(data, &error);
        // A style's own system failure keeps its code; any other decoding problem means the
        // document is bad. Either way the style's detail text travels along.
        if (!style)
            throw NimboConfigurationError(error.kind == NimboDisplayStyle::FormError::Kind::system
                                              ? NimboConfigurationError::Code::system
                                              : NimboConfigurationError::Code::invalidDocument,
                                          error.detail);
        decoded << *style;
    }
    // 2.
    QSet<QUuid> styleIDs;
    for (const NimboDisplayStyle &style : decoded)
        styleIDs.insert(style.id);
    // A set drops repeats: three styles with ids A, B, B leave a set of 2 against a list of 3,
    // which is refused. The default must be one of the carried styles, so an empty list is refused
    // too.
    if (styleIDs.size() != decoded.size() || !styleIDs.contains(defaultStyleID))
        refuseBackup();
    // 3.
    QSet<QUuid> modeIDs;
    for (const NimboRestScene &mode : modes)
        modeIDs.insert(mode.id);
    if (modeIDs.size() != modes.size())
        refuseBackup();
    // 4.
    for (const NimboRestScene &mode : modes) {
        // Trimming serves the blank test alone; the 80 characters are counted on the name with its
        // outer spaces.
        if (mode.name.trimmed().isEmpty() || StyleValues::characterCount(mode.name) > 80)
            refuseBackup();
        QSet<QString> displayIDs;
        for (const NimboRestScene::Display &display : mode.displays)
            displayIDs.insert(display.id);
        if (displayIDs.size() != mode.displays.size())
            refuseBackup();
        for (const NimboRestScene::Display &display : mode.displays) {
            // Limits are in UTF-8 bytes, not characters: an id of 200 three-byte characters takes
            // 600 bytes and is refused. A display's name may be empty, its id may not.
            const qsizetype idBytes = display.id.toUtf8().size();
            if (idBytes == 0 || idBytes > 512 || display.name.toUtf8().size() > 1024)
                refuseBackup();
        }
    }
    // 5.
    return decoded;
}

QJsonObject NimboConfigurationBackup::toJson() const
{
    QJsonArray styleArray;
    for (const QByteArray &data : styles)
        styleArray.append(QString::fromLatin1(data.toBase64()));
    QJsonArray modeArray;
    for (const NimboRestScene &mode : modes)
        modeArray.append(mode.toJson());
    return {{QStringLiteral("origin"), canonical(origin)},
            {QStringLiteral("defaultStyleID"), canonical(defaultStyleID)},
            {QStringLiteral("styles"), styleArray},
            {QStringLiteral("modes"), modeArray}};
}

NimboConfigurationBackup NimboConfigurationBackup::fromJson(const QJsonObject &object)
{
    NimboConfigurationBackup backup;
    const std::optional<QUuid> origin = uuidOf(object.value(QStringLiteral("origin")));
    const std::optional<QUuid> defaultID = uuidOf(object.value(QStringLiteral("defaultStyleID")));
    const QJsonValue styleArray = object.value(QStringLiteral("styles"));
    const QJsonValue modeArray = object.value(QStringLiteral("modes"));
    if (!origin || !defaultID || !styleArray.isArray() || !modeArray.isArray())
        refuseBackup();
    backup.origin = *origin;
    backup.defaultStyleID = *defaultID;
    for (const QJsonValue &entry : styleArray.toArray()) {
        if (!entry.isString())
            refuseBackup();
        auto decoded = QByteArray::fromBase64Encoding(entry.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            refuseBackup();
        backup.styles << *decoded;
    }
    for (const QJsonValue &entry : modeArray.toArray()) {
        if (!entry.isObject())
            refuseBackup();
        const std::optional<NimboRestScene> mode = NimboRestScene::fromJson(entry.toObject());
        if (!mode)
            refuseBackup();
        backup.modes << *mode;
    }
    return backup;
}

NimboConfigurationBackup NimboConfigurationBackup::capture(UserDefaults &defaults, const NimboDisplayStyleLibrary &library)
{
    NimboConfigurationBackup backup;
    // 1.
    if (!library.defaultStyleID())
        refuseBackup();
    backup.defaultStyleID = *library.defaultStyleID();
    // 2.
    const QUuid stored = QUuid::fromString(defaults.stringValue(QLatin1String(kOriginKey)));
    // The identity is made once and then reused, since a new one at each capture would make this
    // computer's earlier backups look foreign to apply().
    backup.origin = stored.isNull() ? QUuid::createUuid() : stored;
    defaults.setValue(QLatin1String(kOriginKey), canonical(backup.origin));
    // 3.
    for (const NimboDisplayStyle &style : library.styles()) {
        NimboDisplayStyle::FormError error;
        const QByteArray data = style.configurationData(&error);
        // Empty data is the sign of a failed encoding.
        if (data.isEmpty())
            throw NimboConfigurationError(NimboConfigurationError::Code::system, error.detail);
        backup.styles << data;
    }
    // 4.
    backup.modes = NimboRestScene::load(defaults);
    // 5.
    backup.decodedStyles();
    return backup;
}

void NimboConfigurationBackup::apply(UserDefaults &defaults, NimboDisplayStyleLibrary &library,
                                     const QList<NimboDisplayStyle> &decoded) const
{
    // 1.
    library.applyConfigurationStyles(decoded, defaultStyleID);
    // 2.
    const QList<NimboRestScene> current = NimboRestScene::load(defaults);
    // With a repeated id the first stored mode wins; a plain insert would keep the last.
    QHash<QUuid, NimboRestScene> currentByID;
    for (const NimboRestScene &mode : current)
        if (!currentByID.contains(mode.id))
            currentByID.insert(mode.id, mode);
    // 3. A computer that never captured has no identity: every backup is foreign to it.
    const QVariant storedOrigin = defaults.value(QLatin1String(kOriginKey));
    const bool sameOrigin = storedOrigin.typeId() == QMetaType::QString && storedOrigin.toString() == canonical(origin);
    // 4.
    QList<QUuid> arriving;
    for (const NimboRestScene &mode : modes)
        arriving << mode.id;
    if (!sameOrigin)
        NimboModeScript::switchOffArrived(arriving, defaults);
    // 5.
    QList<NimboRestScene> restored;
    for (NimboRestScene mode : modes) {
        // A foreign backup's display assignments belong to another computer. Say it brings modes A
        // and B and only A exists here: A keeps the displays it has here, B starts with none.
        if (!sameOrigin)
            mode.displays = currentByID.contains(mode.id) ? currentByID.value(mode.id).displays
                                                          : QList<NimboRestScene::Display>();
        restored << mode;
    }
    // 6.
    const QSet<QUuid> arrived(arriving.cbegin(), arriving.cend());
    for (const NimboRestScene &mode : current)
        if (!arrived.contains(mode.id))
            restored << mode;
    // 7.
    NimboRestScene::save(restored, defaults);
}
