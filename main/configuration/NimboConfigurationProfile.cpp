/*
 * Converts a profile to and from its JSON document and moves that document through files. Writing
 * goes from document(), a map of plain values, through jsonValue() to encoded bytes; reading runs
 * back through documentValue() and decodeDocument(), which checks the envelope before
 * NimboConfiguration::decode() takes the settings. Both directions hold to the same name, date and
 * size limits. A refusal is thrown as NimboConfigurationError, so a caller does not receive a
 * half-read profile.
 */
#include "main/configuration/NimboConfigurationProfile.h"

#include "main/configuration/NimboConfigurationError.h"
#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

using Code = NimboConfigurationError::Code;

// The earliest and latest dates the document may carry, in seconds since 2001.
constexpr double kDistantPast = -63114076800.0;
constexpr double kDistantFuture = 63113904000.0;

[[noreturn]] void refuse(Code code = Code::invalidDocument) { throw NimboConfigurationError(code); }

bool hasControlOrLineBreak(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // The format category covers invisible characters such as the zero-width joiner and
        // direction marks, which are refused along with control characters.
        if (category == QChar::Other_Control || category == QChar::Other_Format || (c >= 0x0A && c <= 0x0D)
            || c == 0x85 || c == 0x2028 || c == 0x2029)
            return true;
    }
    return false;
}

// NaN fails both comparisons and is therefore refused.
bool isDocumentDate(double seconds) { return seconds >= kDistantPast && seconds <= kDistantFuture; }

// A finite non-Boolean number with no fraction.
std::optional<double> wholeNumber(const QVariant &value)
{
    const std::optional<double> number = SettingRule::number(value);
    // 2.0 equals its truncated self and passes; 1.5 truncates to 1 and does not.
    if (!number || std::trunc(*number) != *number)
        return std::nullopt;
    return number;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

QDateTime NimboConfigurationProfile::savedDate() const { return Clock::fromReferenceSeconds(savedAt); }

bool NimboConfigurationProfile::isValidName(const QString &name)
{
    // The byte limit stands beside the character limit since a character may take several UTF-8
    // bytes: 80 four-byte ones make 320 and pass.
    return !name.isEmpty() && StyleValues::characterCount(name) <= 80 && name.toUtf8().size() <= 512 && !hasControlOrLineBreak(name);
}

// Keeps the JSON types apart so that later checks by typeId() can be strict: numbers become
// doubles, and null stays a value of its own instead of an invalid QVariant. Calls itself for the
// elements of arrays and objects.
QVariant NimboConfigurationProfile::documentValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QVariant::fromValue(nullptr);
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &element : value.toArray())
            list << documentValue(element);
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), documentValue(it.value()));
        return map;
    }
    case QJsonValue::Undefined:
        break;
    }
    refuse();
}

QJsonValue NimboConfigurationProfile::jsonValue(const QVariant &value)
{
    // Booleans are settled before numbers, so true is written as true and cannot come out as 1.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (const std::optional<double> number = SettingRule::number(value))
        return *number;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(jsonValue(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonValue(it.value()));
        return object;
    }
    default:
        // A value of any other type stops the encoding instead of being dropped in silence.
        refuse();
    }
}

QVariantMap NimboConfigurationProfile::document() const
{
    // 1.
    if (!isValidName(name))
        refuse(Code::invalidName);
    // 2.
    if (!isDocumentDate(savedAt))
        refuse();
    // 3.
    QVariantMap document{{QStringLiteral("format"), QString::fromLatin1(kFormat)},
                         {QStringLiteral("version"), configuration.backup ? 2.0 : 1.0},
                         {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("savedAt"), savedAt},
                         {QStringLiteral("settings"), configuration.settings}};
    // 4.
    if (configuration.backup) {
        // The backup is carried as one base64 string of compact JSON; decodeDocument() undoes the
        // two layers in reverse order.
        const QByteArray json = QJsonDocument(configuration.backup->toJson()).toJson(QJsonDocument::Compact);
        document.insert(QStringLiteral("backup"), QString::fromLatin1(json.toBase64()));
    }
    return document;
}

QByteArray NimboConfigurationProfile::encoded() const
{
    // QJsonObject keeps its keys sorted.
    const QByteArray bytes = QJsonDocument(jsonValue(document()).toObject()).toJson(QJsonDocument::Indented);
    // The bound is the one decode() applies, so no profile is written that would be too large to
    // read back.
    if (bytes.size() > kMaximumBytes)
        refuse(Code::fileTooLarge);
    return bytes;
}

NimboConfigurationProfile NimboConfigurationProfile::decode(const QByteArray &bytes)
{
    // 1.
    if (bytes.size() > kMaximumBytes)
        refuse(Code::fileTooLarge);
    // 2.
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        refuse();
    // 3.
    if (!parsed.isObject())
        refuse();
    return decodeDocument(documentValue(parsed.object()));
}

NimboConfigurationProfile NimboConfigurationProfile::decodeDocument(const QVariant &value)
{
    // 3.
    if (value.typeId() != QMetaType::QVariantMap)
        refuse();
    const QVariantMap document = value.toMap();
    // 4.
    const QVariant format = document.value(QStringLiteral("format"));
    if (format.typeId() != QMetaType::QString || format.toString() != QLatin1String(kFormat))
        refuse();
    // 5.
    const std::optional<double> version = wholeNumber(document.value(QStringLiteral("version")));
    // A version that is missing, not a number or broken like 1.5 makes the document invalid, while
    // a whole 3 passes here and is then refused as unsupported.
    if (!version)
        refuse();
    // 6.
    if (*version != 1 && *version != 2)
        refuse(Code::unsupportedVersion);
    // 7.
    QStringList expected{QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("id"),
                         QStringLiteral("name"), QStringLiteral("savedAt"), QStringLiteral("settings")};
    if (*version == 2)
        expected << QStringLiteral("backup");
    expected.sort();
    // keys() comes sorted, so one comparison finds both missing and extra keys. For version 2 the
    // list reads backup, format, id, name, savedAt, settings, version. Checking the version
    // earlier lets a document of a later version with other keys be reported as unsupported, not
    // invalid.
    if (document.keys() != expected)
        refuse();
    // 8.
    NimboConfigurationProfile profile;
    const QVariant idText = document.value(QStringLiteral("id"));
    if (idText.typeId() != QMetaType::QString)
        refuse();
    profile.id = QUuid::fromString(idText.toString());
    if (profile.id.isNull() || idText.toString().size() != 36)
        refuse();
    // 9.
    const QVariant name = document.value(QStringLiteral("name"));
    if (name.typeId() != QMetaType::QString)
        refuse();
    // Trimmed before the check, so outer spaces do not count toward the limits, and a blank name
    // becomes empty and is refused.
    profile.name = name.toString().trimmed();
    if (!isValidName(profile.name))
        refuse();
    // 10.
    const std::optional<double> savedAt = SettingRule::number(document.value(QStringLiteral("savedAt")));
    if (!savedAt || !isDocumentDate(*savedAt))
        refuse();
    profile.savedAt = *savedAt;
    // 11.
    std::optional<NimboConfigurationBackup> backup;
    if (*version == 2) {
        const QVariant text = document.value(QStringLiteral("backup"));
        if (text.typeId() != QMetaType::QString)
            refuse();
        const auto bytes =
            QByteArray::fromBase64Encoding(text.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The decoder takes text whose padding was left off, so the length is checked as well:
        // "QUI=" passes, while "QUI" decodes to the same two bytes but is refused for its 3
        // characters.
        if (!bytes || text.toString().size() % 4 != 0)
            refuse();
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(*bytes, &error);
        if (error.error != QJsonParseError::NoError || !json.isObject())
            refuse();
        backup = NimboConfigurationBackup::fromJson(json.object());
    }
    // 12.
    profile.configuration = NimboConfiguration::decode(document.value(QStringLiteral("settings")), backup);
    // 13.
    return profile;
}

void NimboConfigurationProfile::exportTo(const QString &path) const
{
    // 1.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        refuse();
    // 2.
    struct stat info {};
    // A failing lstat() does not stop the export, as a new file does not exist yet; an existing
    // link is refused rather than written through or replaced.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        refuse();
    // 3.
    const QByteArray bytes = encoded();
    // encoded() has thrown by now if the profile is refused, so the write is not reached in that
    // case. Mode 0600 gives access to the owner alone.
    QString error;
    if (!AtomicFile::write(path, bytes, 0600, &error))
        throw NimboConfigurationError(Code::system, error);
}

NimboConfigurationProfile NimboConfigurationProfile::importFile(const QString &path)
{
    // 1.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        refuse();
    // 2.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        throw NimboConfigurationError(Code::system, systemText(errno));
    // 3.
    if (!S_ISREG(info.st_mode))
        refuse();
    // 4.
    if (info.st_size > kMaximumBytes)
        refuse(Code::fileTooLarge);
    // 5. The descriptor is checked again: the file may have been swapped meanwhile.
    const AtomicFile::ReadResult read = AtomicFile::read(path, kMaximumBytes);
    // The file can vanish between lstat() and this read; ENOENT is named outright instead of
    // relying on what errno holds by now.
    if (!read.exists)
        throw NimboConfigurationError(Code::system, systemText(ENOENT));
    if (read.tooLarge)
        refuse(Code::fileTooLarge);
    // The cause is told apart by AtomicFile's message texts; if those change, these two cases fall
    // through to the system error below.
    if (read.error == QLatin1String("not a regular file") || read.error.contains(QLatin1String("symbolic link")))
        refuse();
    if (!read.error.isEmpty())
        throw NimboConfigurationError(Code::system, read.error);
    // 6.
    return decode(read.data);
}

// The wording depends on whether a backup is carried: with one, it also speaks of styles and modes
// and adds a paragraph on display assignments, which a backup from another computer does not bring
// along.
QString NimboConfigurationProfile::applicationDetail() const
{
    if (!configuration.backup)
        return L("配置中的偏好和默认样式将更新。提醒事项和恢复验证设置会保留。");
    return L("配置中的偏好将更新。对应的样式和模式会被覆盖，仅本机有的项目会保留。提醒事项和恢复验证设置会保留。")
           + QStringLiteral("\n\n") + L("换用另一台 Mac 时，请检查导入模式的显示器分配。");
}
