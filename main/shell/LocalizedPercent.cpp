#include "main/shell/LocalizedPercent.h"

#include "main/shell/AppLanguage.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <memory>

QString localizedPercent(int percent)
{
    static QString formatterLanguage;
    static std::unique_ptr<icu::NumberFormat> formatter;
    const AppLanguage language = AppLanguage::current();
    const QString tag = language == AppLanguage::System ? QLocale::system().bcp47Name() : language.rawValue();
    if (!formatter || tag != formatterLanguage) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
        status = U_ZERO_ERROR;
        formatter.reset(icu::NumberFormat::createPercentInstance(locale, status));
        if (U_FAILURE(status))
            formatter.reset();
        else
            formatter->setMaximumFractionDigits(0);
        formatterLanguage = tag;
    }
    if (!formatter)
        return QLocale().toString(percent) + QLocale().percent();
    icu::UnicodeString out;
    formatter->format(percent / 100.0, out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}
