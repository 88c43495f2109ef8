/*
 * Asks ICU for the locale's own time and date patterns, widens lone hour and day fields to two
 * digits, and keeps one ready formatter for each piece of the clock. configure() builds them all
 * and has to run before the text accessors return anything, because they read what it stored. A
 * formatter that ICU could not create stays null and yields an empty string, so callers see
 * missing text rather than an error. Changes to locale, zone or language take effect at the next
 * configure().
 */
#include "main/styles/views/NimboClockFormatters.h"

#include "main/shell/AppLanguage.h"
#include "platform/UserDefaults.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

// Both libraries store UTF-16, so the code units are copied as they are; the explicit length means
// no terminator is needed.
icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// A tag that ICU rejects falls back to the root locale, so callers always have a usable locale.
icu::Locale icuLocale(const QString &bcp47)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(bcp47.toStdString(), status);
    return U_SUCCESS(status) ? locale : icu::Locale::getRoot();
}

// A skeleton names only the wanted fields; ICU picks their order and separators. The "j" in the
// time skeletons stands for the locale's preferred hour cycle. Failure gives an empty pattern.
QString bestPattern(const icu::Locale &locale, const char *skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    return U_SUCCESS(status) ? fromIcu(pattern) : QString();
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const QString &pattern, const icu::Locale &locale, const icu::TimeZone &zone)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // setTimeZone() clones the zone, so the caller's object need not outlive the formatter.
    format->setTimeZone(zone);
    return format;
}

QString format(const icu::SimpleDateFormat *format, const QDateTime &date)
{
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace

struct NimboClockFormatters::Icu
{
    std::unique_ptr<icu::SimpleDateFormat> time, date, period;
    std::unique_ptr<icu::NumberFormat> number;
};

// The holder exists from construction on, so the accessors test only the formatters inside it,
// never m_icu itself.
NimboClockFormatters::NimboClockFormatters() : m_icu(std::make_unique<Icu>()) {}
NimboClockFormatters::~NimboClockFormatters() = default;

namespace {

// Doubles each letter `field` accepts that stands alone: neither neighbour is
// a letter `joins` accepts. Scanned by hand: a regular expression would bring
// PCRE2's pages into every rest's first clock.
template <typename Field, typename Joins>
QString doubledLone(const QString &pattern, Field field, Joins joins)
{
    QString out;
    out.reserve(pattern.size() + 2);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        out += c;
        // Neighbours are read from the input, not from the output being built: "h:mm" becomes
        // "hh:mm", while "HH:mm" stays as it is.
        if (field(c) && (i == 0 || !joins(pattern.at(i - 1))) && (i + 1 == pattern.size() || !joins(pattern.at(i + 1))))
            out += c;
    }
    return out;
}

bool isHour(QChar c) { return c == u'h' || c == u'H' || c == u'k' || c == u'K'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

} // namespace

QString NimboClockFormatters::doubledHours(const QString &pattern)
{
    // Counting the quote as a neighbour leaves a one-letter literal alone: "H 'h' mm" becomes "HH
    // 'h' mm".
    return doubledLone(pattern, isHour, [](QChar c) { return isHour(c) || c == u'\''; });
}

QString NimboClockFormatters::twoDigitDay(const QString &pattern)
{
    // Any adjoining ASCII letter or quote blocks the doubling, so "d 'de' MMM" becomes "dd 'de'
    // MMM" with the word untouched.
    return doubledLone(pattern, [](QChar c) { return c == u'd'; }, [](QChar c) { return isAsciiLetter(c) || c == u'\''; });
}

void NimboClockFormatters::configure(bool showsSeconds)
{
    // 1. The current locale and time zone.
    const icu::Locale locale = icuLocale(QLocale().bcp47Name());
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(QTimeZone::systemTimeZoneId()))));
    // 2. The date line speaks the chosen interface language.
    icu::Locale dateLocale = locale;
    const auto chosen = AppLanguage::fromRawValue(UserDefaults::standard().stringValue(QStringLiteral("appLanguage")));
    // With no stored choice, or with System, the date keeps the current locale. Time, period and
    // digits use that locale in either case.
    if (chosen && *chosen != AppLanguage::System)
        dateLocale = icuLocale(chosen->rawValue());
    // 3. Time.
    m_timePattern = doubledHours(bestPattern(locale, showsSeconds ? "jms" : "jm"));
    m_icu->time = makeFormat(m_timePattern, locale, *zone);
    // 4. Date.
    m_datePattern = twoDigitDay(bestPattern(dateLocale, "EEEdMMM"));
    m_icu->date = makeFormat(m_datePattern, dateLocale, *zone);
    // 5. Period.
    m_icu->period = makeFormat(QStringLiteral("a"), locale, *zone);
    // 6. Twelve-hour clock.
    m_twelveHour = m_timePattern.contains(QLatin1Char('h')) || m_timePattern.contains(QLatin1Char('K'));
    // 7. Two-digit groups.
    UErrorCode status = U_ZERO_ERROR;
    m_icu->number.reset(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status))
        m_icu->number.reset();
    if (m_icu->number) {
        // 7 is written as "07", in the locale's own digits.
        m_icu->number->setMinimumIntegerDigits(2);
        m_icu->number->setGroupingUsed(false);
        m_icu->number->setMaximumFractionDigits(0);
    }
}

QString NimboClockFormatters::time(const QDateTime &date) const { return format(m_icu->time.get(), date); }
QString NimboClockFormatters::date(const QDateTime &date) const { return format(m_icu->date.get(), date); }
QString NimboClockFormatters::period(const QDateTime &date) const { return format(m_icu->period.get(), date); }

QString NimboClockFormatters::number(int value) const
{
    // The empty result lets the caller supply its own zero-padded digits.
    if (!m_icu->number)
        return {};
    icu::UnicodeString out;
    m_icu->number->format(int32_t(value), out);
    return fromIcu(out);
}
