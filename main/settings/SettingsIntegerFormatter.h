#pragma once

#include <QValidator>
#include <QVariant>

#include <optional>

// The formatter of the settings pages' whole-number fields: only decimal
// digits (of any script) may be typed; the text turns into a 64-bit number,
// too large a number into the largest one. Ranges are the fields' owners'.
class SettingsIntegerFormatter : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    // The plain text of a number; nothing for anything else.
    static std::optional<QString> stringFor(const QVariant &object);
    // Text to number; false (object untouched) when the text holds a
    // non-digit; the empty text gives no number.
    static bool getObjectValue(std::optional<qint64> &object, const QString &text);
    static bool isPartialStringValid(const QString &partial);

    State validate(QString &input, int &pos) const override;
};
