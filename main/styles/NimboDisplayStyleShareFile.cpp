// The share file and profile forms of a display style.
#include "main/styles/NimboDisplayStyle.h"

#include "platform/PropertyList.h"
#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"

#include <QFileInfo>

namespace {

const QString kKind = QStringLiteral("kind");
const QString kVersion = QStringLiteral("version");
const QString kStyle = QStringLiteral("style");
const QString kShareKind = QStringLiteral("NimbrellaStyle");
const QString kAppearance = QStringLiteral("appearance");
const QString kBundledMedia = QStringLiteral("bundledMedia");

// A style nests five levels deep (file, style, clock, styles, options); a
// deeper document is no style and is refused before it is walked.
constexpr int kMaxShareDepth = 8;
// A style has a few hundred objects; a 64 KiB file written out in full has
// at most some ten thousand.
constexpr qsizetype kMaxShareNodes = 20000;

using FormError = NimboDisplayStyle::FormError;

void fail(FormError *error, FormError::Kind kind, const QString &detail = QString())
{
    if (error)
        *error = FormError{kind, detail};
}

bool isBuiltInPicture(const std::optional<NimboMediaAsset> &asset)
{
    return asset && asset->bundledLake.value_or(false);
}


// Outside bytes: the size is checked before the parser sees them, and the
// parser is bounded in depth and expanded objects.
// `invalid` is what a file that does not parse is to the user: the parser's
// own words ("empty property list", "text contains U+0000", a depth limit
// read as "too large") stay in the detail.
std::optional<QVariant> parseUntrusted(const QByteArray &data, FormError::Kind tooLarge, FormError::Kind invalid,
                                       FormError *error)
{
    constexpr qsizetype maxBytes = NimboDisplayStyle::kMaxShareFileBytes;
    if (data.size() > maxBytes) {
        fail(error, tooLarge);
        return std::nullopt;
    }
    const PropertyList::DecodeResult parsed = PropertyList::decode(data, maxBytes, kMaxShareDepth, kMaxShareNodes);
    if (!parsed.ok()) {
        fail(error, invalid, parsed.error);
        return std::nullopt;
    }
    return parsed.value;
}

} // namespace

QString NimboDisplayStyle::FormError::localizedDescription() const
{
    switch (kind) {
    case Kind::invalidFile: return L("不是有效的 Nimbrella 样式文件。");
    case Kind::unsupportedVersion: return L("此样式文件版本不受支持。");
    case Kind::fileTooLarge: return L("样式文件过大。");
    case Kind::invalidDocument: return L("不是有效的 Nimbrella 配置。");
    case Kind::system: return detail;
    }
    return detail;
}

QVariantMap NimboDisplayStyle::portableSettings(const QVariantMap &settings)
{
    // 1. Only the look, not the identity.
    QVariantMap portable;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        if (savedStyleKeys().contains(it.key()))
            portable.insert(it.key(), it.value());

    // 2. No media of the user's own.
    QVariantMap appearance = StyleValues::dictionaryOf(portable, kAppearance);
    const QVariant stored = appearance.value(NimboAppearance::kMediaAssetKey);
    const bool builtIn = stored.typeId() == QMetaType::QByteArray
                         && isBuiltInPicture(NimboMediaAsset::load(stored.toByteArray()));
    appearance.remove(NimboAppearance::kMediaAssetKey);

    // 3. The built-in picture travels as the current one.
    if (builtIn) {
        if (const auto stars = NimboMediaAsset::rockyMountainStars()) {
            const QByteArray data = stars->encoded();
            if (!data.isEmpty())
                appearance.insert(NimboAppearance::kMediaAssetKey, data);
        }
    }

    // 4.
    portable.insert(kAppearance, appearance);

    // 5. A media style without its media shows a solid colour.
    if (StyleValues::string(portable.value(QStringLiteral("background"))) == QStringLiteral("media") && !builtIn)
        portable.insert(QStringLiteral("background"), QStringLiteral("solid"));

    // 6. The custom text stays behind; its formatting goes along.
    QVariantMap text = StyleValues::dictionaryOf(portable, QStringLiteral("text"));
    text.remove(QStringLiteral("text"));
    portable.insert(QStringLiteral("text"), text);
    return portable;
}

QByteArray NimboDisplayStyle::shareData(FormError *error) const
{
    const QVariantMap file{{kKind, kShareKind}, {kVersion, qint64(1)}, {kStyle, portableSettings(saved())}};
    QString encodeError;
    const QByteArray data = PropertyList::encode(file, PropertyList::Format::Xml, &encodeError);
    if (data.isEmpty()) {
        fail(error, FormError::Kind::system, encodeError);
        return {};
    }
    if (data.size() > kMaxShareFileBytes) {
        fail(error, FormError::Kind::fileTooLarge);
        return {};
    }
    return data;
}

std::optional<NimboDisplayStyle> NimboDisplayStyle::readShareFile(const QUrl &location, FormError *error)
{
    // 1.-2. Only a regular local file.
    if (!location.isLocalFile()) {
        fail(error, FormError::Kind::invalidFile);
        return std::nullopt;
    }
    const QString path = location.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) {
        fail(error, FormError::Kind::system, QStringLiteral("No such file: %1").arg(path));
        return std::nullopt;
    }
    if (!info.isFile()) {
        fail(error, FormError::Kind::invalidFile);
        return std::nullopt;
    }
    // 3. Read one byte past the limit, enough to tell a file that is too large.
    const AtomicFile::ReadResult read = AtomicFile::read(info.canonicalFilePath(), kMaxShareFileBytes);
    if (!read.error.isEmpty()) {
        fail(error, FormError::Kind::system, read.error);
        return std::nullopt;
    }
    if (read.tooLarge) {
        fail(error, FormError::Kind::fileTooLarge);
        return std::nullopt;
    }
    return decodeShareData(read.data, error);
}

std::optional<NimboDisplayStyle> NimboDisplayStyle::decodeShareData(const QByteArray &data, FormError *error)
{
    // 1, 2. Size before parsing, then parse.
    const std::optional<QVariant> parsed = parseUntrusted(data, FormError::Kind::fileTooLarge, FormError::Kind::invalidFile, error);
    if (!parsed)
        return std::nullopt;
    // 3. Shape, before the version's value is looked at.
    const auto top = StyleValues::dictionary(*parsed);
    const auto style = top ? StyleValues::dictionary(top->value(kStyle)) : std::nullopt;
    const auto version = top ? StyleValues::number(top->value(kVersion)) : std::nullopt;
    const auto name = style ? StyleValues::string(style->value(QStringLiteral("name"))) : std::nullopt;
    if (!top || StyleValues::string(top->value(kKind)) != kShareKind || !version || !style || !name) {
        fail(error, FormError::Kind::invalidFile);
        return std::nullopt;
    }
    // 4.
    if (*version != 1) {
        fail(error, FormError::Kind::unsupportedVersion);
        return std::nullopt;
    }
    // 5.
    const QString trimmedName = StyleValues::trimmed(*name);
    if (trimmedName.isEmpty() || StyleValues::characterCount(trimmedName) > kMaxShareNameCharacters) {
        fail(error, FormError::Kind::invalidFile);
        return std::nullopt;
    }
    // 6. Always a new style.
    QVariantMap portable = portableSettings(*style);
    portable.insert(QStringLiteral("name"), trimmedName);
    portable.insert(QStringLiteral("id"), StyleValues::uuidText(QUuid::createUuid()));
    const auto imported = fromSaved(portable);
    if (!imported) {
        fail(error, FormError::Kind::invalidFile);
        return std::nullopt;
    }
    // 7.
    return imported;
}

QByteArray NimboDisplayStyle::configurationData(FormError *error) const
{
    // 1. Everything but the media file; the built-in picture is marked.
    QVariantMap dictionary = saved();
    QVariantMap appearanceDictionary = StyleValues::dictionaryOf(dictionary, kAppearance);
    appearanceDictionary.remove(NimboAppearance::kMediaAssetKey);
    dictionary.insert(kAppearance, appearanceDictionary);
    dictionary.insert(kBundledMedia, isBuiltInPicture(appearance.mediaAsset));
    // 2.
    QString encodeError;
    const QByteArray data = PropertyList::encode(dictionary, PropertyList::Format::Binary, &encodeError);
    if (data.isEmpty())
        fail(error, FormError::Kind::system, encodeError);
    return data;
}

std::optional<NimboDisplayStyle> NimboDisplayStyle::decodeConfigurationData(const QByteArray &data, FormError *error)
{
    // 1.
    const std::optional<QVariant> parsed = parseUntrusted(data, FormError::Kind::invalidDocument, FormError::Kind::invalidDocument, error);
    if (!parsed)
        return std::nullopt;
    const auto incoming = StyleValues::dictionary(*parsed);
    if (!incoming) {
        fail(error, FormError::Kind::invalidDocument);
        return std::nullopt;
    }
    // 2. The look, then the identity.
    QVariantMap dictionary;
    for (auto it = incoming->cbegin(); it != incoming->cend(); ++it)
        if (savedStyleKeys().contains(it.key()))
            dictionary.insert(it.key(), it.value());
    for (const QString &key : {QStringLiteral("id"), QStringLiteral("usesLegacyRandomBackground")})
        if (incoming->contains(key))
            dictionary.insert(key, incoming->value(key));
    // 3. Media files never come from a profile.
    QVariantMap appearanceDictionary = StyleValues::dictionaryOf(dictionary, kAppearance);
    appearanceDictionary.remove(NimboAppearance::kMediaAssetKey);
    dictionary.insert(kAppearance, appearanceDictionary);
    // 4.
    auto style = fromSaved(dictionary);
    if (!style) {
        fail(error, FormError::Kind::invalidDocument);
        return std::nullopt;
    }
    // 5.
    if (StyleValues::boolean(incoming->value(kBundledMedia)) == true)
        style->appearance.mediaAsset = NimboMediaAsset::rockyMountainStars();
    // 6.
    return style;
}
