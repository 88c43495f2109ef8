/*
 * Formats a whole percentage for a language, by two routes. Plain numbers in a known language get
 * a fixed suffix, while the rest goes to an ICU formatter that is built on first need and kept for
 * the last language tag used. The one-argument overload only picks the tag, then hands over to the
 * other.
 */
#include "main/shell/LocalizedPercent.h"

#include "main/shell/AppLanguage.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <memory>
#include <optional>

namespace {

// How the shipped languages write a whole percentage below 1000, as ICU's
// number formatter does: the formatter brings in its whole machinery and the
// locale data behind it (2.5 MB resident from the first menu on) for a number
// and a sign.
QString shippedLanguageSuffix(const QString &tag)
{
    const std::optional<AppLanguage> language = AppLanguage::fromRawValue(tag);
    if (!language)
        return {};
    switch (*language) {
    case AppLanguage::German:
    case AppLanguage::French:
        return QStringLiteral("\u00a0%");
    case AppLanguage::English:
    case AppLanguage::Japanese:
    case AppLanguage::Korean:
    case AppLanguage::SimplifiedChinese:
    case AppLanguage::TraditionalChinese:
        return QStringLiteral("%");
    case AppLanguage::System:
        break;
    }
    // An empty suffix tells the caller to use the ICU formatter.
    return {};
}

} // namespace

QString localizedPercent(int percent)
{
    const AppLanguage current = AppLanguage::current();
    return localizedPercent(percent, current == AppLanguage::System ? QLocale::system().bcp47Name() : current.rawValue());
}

QString localizedPercent(int percent, const QString &languageTag)
{
    // From 1000 on a grouping separator may be needed, and negative numbers need a localized minus
    // sign, so both go to ICU.
    if (percent >= 0 && percent < 1000)
        if (const QString suffix = shippedLanguageSuffix(languageTag); !suffix.isEmpty())
            return QString::number(percent) + suffix;
    static QString formatterLanguage;
    static std::unique_ptr<icu::NumberFormat> formatter;
    if (!formatter || languageTag != formatterLanguage) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(languageTag.toStdString(), status);
        // ICU calls do nothing when handed a failed status, so a malformed tag would otherwise
        // stop the formatter from being created.
        status = U_ZERO_ERROR;
        formatter.reset(icu::NumberFormat::createPercentInstance(locale, status));
        if (U_FAILURE(status))
            formatter.reset();
        else
            formatter->setMaximumFractionDigits(0);
        formatterLanguage = languageTag;
    }
    if (!formatter)
        return QLocale().toString(percent) + QLocale().percent();
    // The percent style multiplies by 100, hence the division: 1250 goes in as 12.5 and comes out
    // as "1,250%" in English.
    icu::UnicodeString out;
    formatter->format(percent / 100.0, out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}
