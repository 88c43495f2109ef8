/*
 * Resolves the interface language from the "appLanguage" setting or, when that is absent, unknown
 * or "system", from the system's preferred languages. The string folder and first weekday follow
 * from the language value. current() yields a concrete language, while displayLocale() reads the
 * setting itself, because following the system means keeping the system's whole locale.
 * applyDisplayLocale() hands both results to Qt, so a changed setting reaches Qt's defaults only
 * when it is called again.
 */
#include "main/shell/AppLanguage.h"

#include "main/shell/Localization.h"
#include "main/shell/QtTranslations.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {
// Indexed by the enum's value, so the order must match that of Value: German, 3, gives "de".
constexpr const char *kRawValues[] = {"system", "en", "ja", "de", "fr", "ko", "zh-Hans", "zh-Hant"};

// Qt counts Monday as 1 up to Sunday as 7; the remainder turns Sunday into 1 and Monday into 2.
int sundayBasedWeekday(Qt::DayOfWeek day) { return int(day) % 7 + 1; }
} // namespace

QList<AppLanguage> AppLanguage::allCases()
{
    return {System, English, Japanese, German, French, Korean, SimplifiedChinese, TraditionalChinese};
}

std::optional<AppLanguage> AppLanguage::fromRawValue(const QString &raw)
{
    for (AppLanguage language : allCases())
        if (language.rawValue() == raw)
            return language;
    return std::nullopt;
}

QString AppLanguage::rawValue() const { return QString::fromLatin1(kRawValues[m_value]); }

AppLanguage AppLanguage::preferredLanguage(const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        // Every text looked up asks this: no regular expression to compile each time.
        const QStringList parts = identifier.toLower().replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        // A script outranks a region: "zh-Hans-HK" is Simplified although it names Hong Kong,
        // "zh_TW" is Traditional, and a bare "zh" is Simplified.
        if (parts.first() == QLatin1String("zh")) {
            if (parts.contains(QLatin1String("hant")))
                return TraditionalChinese;
            if (parts.contains(QLatin1String("hans")))
                return SimplifiedChinese;
            if (parts.contains(QLatin1String("tw")) || parts.contains(QLatin1String("hk")) || parts.contains(QLatin1String("mo")))
                return TraditionalChinese;
            return SimplifiedChinese;
        }
        static const QList<std::pair<QString, Value>> simple = {
            {QStringLiteral("en"), English}, {QStringLiteral("ja"), Japanese}, {QStringLiteral("de"), German},
            {QStringLiteral("fr"), French},  {QStringLiteral("ko"), Korean}};
        // A language not listed falls through to the next identifier, so "pt-BR" followed by
        // "de-DE" gives German; English is left for when none matches.
        for (const auto &[code, language] : simple)
            if (parts.first() == code)
                return language;
    }
    return English;
}

QStringList AppLanguage::systemPreferredLanguages() { return QLocale::system().uiLanguages(); }

AppLanguage AppLanguage::current()
{
    const auto chosen = fromRawValue(UserDefaults::standard().stringValue(QStringLiteral("appLanguage")));
    if (!chosen || *chosen == System)
        return preferredLanguage(systemPreferredLanguages());
    return *chosen;
}

QString AppLanguage::localizationDirectory() const
{
    if (m_value == System)
        return {};
    const QString dir = Localization::resourcesDirectory() + QLatin1Char('/') + rawValue() + QStringLiteral(".lproj");
    return QFileInfo(dir).isDir() ? dir : QString();
}

int AppLanguage::firstWeekday() const
{
    switch (m_value) {
    case Japanese: return sundayBasedWeekday(QLocale(QStringLiteral("ja")).firstDayOfWeek());
    case German: return sundayBasedWeekday(QLocale(QStringLiteral("de")).firstDayOfWeek());
    case French: return sundayBasedWeekday(QLocale(QStringLiteral("fr")).firstDayOfWeek());
    case Korean: return sundayBasedWeekday(QLocale(QStringLiteral("ko")).firstDayOfWeek());
    case SimplifiedChinese:
    // Monday, whatever the system's region says.
    case TraditionalChinese: return 2;
    case System:
    case English: break;
    }
    return sundayBasedWeekday(QLocale::system().firstDayOfWeek());
}

QLocale AppLanguage::displayLocale()
{
    const auto chosen = fromRawValue(UserDefaults::standard().stringValue(QStringLiteral("appLanguage")));
    if (!chosen || *chosen == System)
        return QLocale::system();
    const QLocale language(chosen->rawValue());
    // The region stays the system's where the language is written there
    // (English in Germany keeps German dates' order and the 24-hour clock);
    // elsewhere the language's own region.
    const QLocale regional(language.language(), language.script(), QLocale::system().territory());
    // Qt substitutes another locale when it has no data for a combination, so language and script
    // are compared before the regional one is accepted.
    return regional.language() == language.language() && regional.script() == language.script() ? regional : language;
}

void AppLanguage::applyDisplayLocale()
{
    QLocale::setDefault(displayLocale());
    QtTranslations::load(current());
}
