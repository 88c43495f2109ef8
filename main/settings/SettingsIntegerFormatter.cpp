/*
 * Checks and converts digit-only text. Validation and conversion share isPartialStringValid, so
 * what a field accepts can also be converted.
 */
#include "main/settings/SettingsIntegerFormatter.h"

#include <limits>

namespace {
bool isDecimalDigit(char32_t scalar) { return QChar::category(scalar) == QChar::Number_DecimalDigit; }
} // namespace

std::optional<QString> SettingsIntegerFormatter::stringFor(const QVariant &object)
{
    switch (object.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return object.toString();
    default:
        return std::nullopt;
    }
}

bool SettingsIntegerFormatter::isPartialStringValid(const QString &partial)
{
    // Whole code points are tested, so a digit stored as a surrogate pair counts as one. A minus
    // sign fails; the empty text passes.
    for (char32_t scalar : partial.toUcs4())
        if (!isDecimalDigit(scalar))
            return false;
    return true;
}

bool SettingsIntegerFormatter::getObjectValue(std::optional<qint64> &object, const QString &text)
{
    // 1.
    if (!isPartialStringValid(text))
        return false;
    // 2.
    if (text.isEmpty()) {
        object.reset();
        return true;
    }
    // 3.
    QString ascii;
    // Digits of other scripts become ASCII ones: Arabic-Indic four and two give "42".
    for (char32_t scalar : text.toUcs4())
        ascii += QChar(u'0' + QChar::digitValue(scalar));
    bool ok = false;
    const qint64 value = ascii.toLongLong(&ok);
    // With digits alone, conversion fails just on overflow: 9223372036854775808 becomes
    // 9223372036854775807.
    object = ok ? value : std::numeric_limits<qint64>::max();
    return true;
}

QValidator::State SettingsIntegerFormatter::validate(QString &input, int &) const
{
    // The empty text is acceptable, so an emptied line edit can still report the end of editing.
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
