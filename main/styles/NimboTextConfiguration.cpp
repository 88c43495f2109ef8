/*
 * Converts the cover text settings between the struct and the map they are stored as. fromSaved()
 * and saved() are a pair and must use the same keys; optional fields are left out of the map when
 * unset, so they come back unset. setText() applies the same length limit as fromSaved(), and
 * text() picks the words to display.
 */
#include "main/styles/NimboTextConfiguration.h"

#include "main/shell/Localization.h"
#include "main/styles/StyleValues.h"

namespace {

// A missing key, a value that yields no string and a name unknown to E all end in the fallback, so
// one bad entry does not affect the other fields.
template<typename E>
E enumOf(const QVariantMap &saved, const QString &key, E fallback)
{
    const auto s = StyleValues::string(saved.value(key));
    return s ? NimboEnum::fromRawValue<E>(*s).value_or(fallback) : fallback;
}

using StyleValues::boolOf;

} // namespace

NimboTextConfiguration NimboTextConfiguration::fromSaved(const QVariantMap &saved)
{
    using namespace StyleValues;
    // The default passed to each read below repeats the member's initial value in the header.
    // Change both together, or an empty map and a default-constructed struct will differ.
    NimboTextConfiguration t;
    t.enabled = boolOf(saved, QStringLiteral("enabled"), false);
    t.usesBusyMacMessage = boolOf(saved, QStringLiteral("usesBusyMacMessage"), false);
    // Without a stored text customText stays unset, which differs from an empty text: unset makes
    // text() use a built-in message.
    if (const auto text = string(saved.value(QStringLiteral("text"))))
        t.customText = prefixCharacters(*text, kMaxTextCharacters);
    t.position = enumOf(saved, QStringLiteral("position"), NimboTextPosition::automatic);
    t.customPosition = QPointF(clamped(saved, QStringLiteral("positionX"), 0, 1, 0.5),
                               clamped(saved, QStringLiteral("positionY"), 0, 1, 0.5));
    t.letterSpacing = clamped(saved, QStringLiteral("letterSpacing"), 0, 24, 0);
    t.lineSpacing = clamped(saved, QStringLiteral("lineSpacing"), 0, 24, 7);
    // An empty optional compares unequal to the string, so a missing or unknown orientation reads
    // as horizontal.
    t.orientation = string(saved.value(QStringLiteral("orientation"))) == QStringLiteral("vertical")
                        ? NimboTextOrientation::vertical
                        : NimboTextOrientation::horizontal;
    t.fontFamily = string(saved.value(QStringLiteral("fontFamily")));
    // A colour that cannot be read keeps the one t was constructed with, so the default is written
    // in the header alone.
    t.color = NimboColor::fromPropertyList(saved.value(QStringLiteral("color"))).value_or(t.color);
    t.size = clamped(saved, QStringLiteral("size"), 12, 160, 40);
    t.weight = enumOf(saved, QStringLiteral("weight"), NimboTextWeight::regular);
    t.italic = boolOf(saved, QStringLiteral("italic"), false);
    t.underlined = boolOf(saved, QStringLiteral("underlined"), false);
    t.struckThrough = boolOf(saved, QStringLiteral("struckThrough"), false);
    t.shadowEnabled = boolOf(saved, QStringLiteral("shadowEnabled"), true);
    t.shadowAngle = clamped(saved, QStringLiteral("shadowAngle"), 0, 360, 90);
    t.shadowColor = NimboColor::fromPropertyList(saved.value(QStringLiteral("shadowColor"))).value_or(t.shadowColor);
    t.opacity = clamped(saved, QStringLiteral("opacity"), 0, 1, 1);
    t.effect = enumOf(saved, QStringLiteral("effect"), NimboTextEffect::fixed);
    t.typewriterSpeed = enumOf(saved, QStringLiteral("typewriterSpeed"), NimboTypewriterSpeed::standard);
    t.typewriterLoops = boolOf(saved, QStringLiteral("typewriterLoops"), false);
    t.typewriterLoopInterval = clamped(saved, QStringLiteral("typewriterLoopInterval"), 1, 10, 5);
    return t;
}

QVariantMap NimboTextConfiguration::saved() const
{
    QVariantMap s;
    s.insert(QStringLiteral("enabled"), enabled);
    // Left out when false, since fromSaved() reads a missing key as false.
    if (usesBusyMacMessage)
        s.insert(QStringLiteral("usesBusyMacMessage"), true);
    // Tests for presence, not length: an empty text is stored as an empty string and survives the
    // round trip.
    if (customText)
        s.insert(QStringLiteral("text"), *customText);
    s.insert(QStringLiteral("position"), NimboEnum::rawValue(position));
    s.insert(QStringLiteral("positionX"), customPosition.x());
    s.insert(QStringLiteral("positionY"), customPosition.y());
    s.insert(QStringLiteral("letterSpacing"), letterSpacing);
    s.insert(QStringLiteral("lineSpacing"), lineSpacing);
    s.insert(QStringLiteral("orientation"), NimboEnum::rawValue(orientation));
    if (fontFamily)
        s.insert(QStringLiteral("fontFamily"), *fontFamily);
    s.insert(QStringLiteral("color"), color.propertyList());
    s.insert(QStringLiteral("size"), size);
    s.insert(QStringLiteral("weight"), NimboEnum::rawValue(weight));
    s.insert(QStringLiteral("italic"), italic);
    s.insert(QStringLiteral("underlined"), underlined);
    s.insert(QStringLiteral("struckThrough"), struckThrough);
    s.insert(QStringLiteral("shadowEnabled"), shadowEnabled);
    s.insert(QStringLiteral("shadowAngle"), shadowAngle);
    s.insert(QStringLiteral("shadowColor"), shadowColor.propertyList());
    s.insert(QStringLiteral("opacity"), opacity);
    s.insert(QStringLiteral("effect"), NimboEnum::rawValue(effect));
    s.insert(QStringLiteral("typewriterSpeed"), NimboEnum::rawValue(typewriterSpeed));
    s.insert(QStringLiteral("typewriterLoops"), typewriterLoops);
    s.insert(QStringLiteral("typewriterLoopInterval"), typewriterLoopInterval);
    return s;
}

// customText wins over usesBusyMacMessage even when it is empty. The built-in messages are looked
// up on each call and not stored.
QString NimboTextConfiguration::text() const
{
    if (customText)
        return *customText;
    return usesBusyMacMessage ? L("电脑正在忙") : L("遮罩默认文字");
}

// customText is set whatever is passed, so this method cannot bring the built-in message back.
void NimboTextConfiguration::setText(const QString &text)
{
    customText = StyleValues::prefixCharacters(text, kMaxTextCharacters);
}
