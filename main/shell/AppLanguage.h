#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The interface language: chosen in the settings ("appLanguage") or
// following the system's preferred languages.
class AppLanguage
{
public:
    enum Value { System, English, Japanese, German, French, Korean, SimplifiedChinese, TraditionalChinese };

    constexpr AppLanguage(Value v = System) : m_value(v) {}
    constexpr operator Value() const { return m_value; }

    static QList<AppLanguage> allCases();
    static std::optional<AppLanguage> fromRawValue(const QString &raw);
    QString rawValue() const;

    // Maps preferred language identifiers (most preferred first) to a
    // concrete language; never System.
    static AppLanguage preferredLanguage(const QStringList &identifiers);
    // The system's preferred language identifiers.
    static QStringList systemPreferredLanguages();
    // The "appLanguage" setting of the standard settings, resolved.
    static AppLanguage current();

    // Folder of this language's string table, empty when there is none.
    QString localizationDirectory() const;

    // First day of the week, 1 = Sunday ... 7 = Saturday.
    int firstWeekday() const;

    // The locale dates, times and numbers are shown in: the chosen
    // language with the system's region, or the system's own locale.
    static QLocale displayLocale();
    // Makes displayLocale() the default of every QLocale() the program
    // makes, and has Qt's own texts follow the interface language.
    static void applyDisplayLocale();

private:
    Value m_value;
};
