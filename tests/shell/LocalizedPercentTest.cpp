/*
 * Checks localizedPercent against a reference string built straight from ICU, for each interface
 * language but the System case and for four tags given by hand. Two literals at the end pin the
 * result itself, so an error shared by both sides would still show.
 */
#include "main/shell/AppLanguage.h"
#include "main/shell/LocalizedPercent.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString formatted(int percent, const QString &tag)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    // Drops what the tag lookup reported: ICU calls return at once when handed a failing status,
    // so no format would be made.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    format->setMaximumFractionDigits(0);
    icu::UnicodeString out;
    // The percent style multiplies by 100, so 25 goes in as 0.25 and comes out as 25 with its
    // sign.
    format->format(percent / 100.0, out);
    // Both string types hold UTF-16, so the units are copied as they are, by explicit length.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace

// Every interface language writes a percentage as ICU's number formatter
// writes it in that language, with its own space before the sign; grouped,
// negative and other languages' percentages are the formatter's own.
TEST(LocalizedPercent, ReadsAsTheNumberFormatterWritesIt)
{
    for (const AppLanguage language : AppLanguage::allCases()) {
        if (language == AppLanguage::System)
            continue;
        const QString tag = language.rawValue();
        for (int percent = 0; percent <= 100; ++percent)
            EXPECT_EQ(localizedPercent(percent, tag), formatted(percent, tag)) << tag.toStdString() << " " << percent;
        for (const int percent : {999, 1000, 12345, -5})
            EXPECT_EQ(localizedPercent(percent, tag), formatted(percent, tag)) << tag.toStdString() << " " << percent;
    }
    for (const char *tag : {"tr", "eu", "ar", "sv"})
        EXPECT_EQ(localizedPercent(25, QString::fromLatin1(tag)), formatted(25, QString::fromLatin1(tag))) << tag;
    EXPECT_EQ(localizedPercent(25, QStringLiteral("de")), QStringLiteral("25\u00a0%"));
    EXPECT_EQ(localizedPercent(25, QStringLiteral("tr")), QStringLiteral("%25"));
}
