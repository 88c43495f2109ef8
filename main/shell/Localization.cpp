#include "main/shell/Localization.h"

#include "main/shell/AppLanguage.h"
#include "main/shell/EveryLanguageTexts.h"
#include "main/shell/StringsFile.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <memory>
#include <optional>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

namespace {

struct Tables
{
    QMutex mutex;
    QString directory;
    // Loaded once per language folder; absent when the folder has no table.
    QHash<QString, std::optional<QHash<QString, QString>>> byFolder;
};

Tables &tables()
{
    static Tables t;
    return t;
}

// The English texts built into the program, for an installation whose own
// English table is missing or damaged: the keys are the Chinese texts.
QByteArray builtInEnglish()
{
    QFile file(QStringLiteral(":/nimbrella/en.lproj/Localizable.strings"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QHash<QString, QString> loadTable(const QString &path, bool english)
{
    QString error;
    bool unread = false;
    QByteArray bytes;
    const QHash<QString, QString> table = StringsFile::load(path, &error, &unread, &bytes);
    // An English table may also be short without a fault to name (cut off at
    // an entry's end, or a stray comment opener swallowing the entries up to
    // the next comment's close): the built-in texts fill whatever it lacks,
    // so that no Chinese key shows through. The installed table is mostly
    // the built-in one; reading that a second time would slow every start.
    QHash<QString, QString> merged;
    if (english) {
        if (const QByteArray builtIn = builtInEnglish(); bytes != builtIn)
            merged = StringsFile::parse(QString::fromUtf8(builtIn));
    }
    qsizetype missing = 0;
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        missing += !table.contains(it.key());
    const char *instead = english ? "the built-in English texts are shown instead" : "English is shown instead";
    if (unread)
        qWarning("String table %s cannot be read (%s); %s", qPrintable(path), qPrintable(error), instead);
    else if (!error.isEmpty() && QFileInfo::exists(path))
        // A table that stops early leaves its later texts untranslated: say where.
        qWarning("String table %s: %s; the entries after it are not read%s", qPrintable(path), qPrintable(error),
                 english ? qPrintable(QStringLiteral(" (the built-in English texts stand in for the %1 missing)").arg(missing))
                         : "");
    else if (!QFileInfo::exists(path))
        qWarning("String table %s is missing; %s", qPrintable(path), instead);
    else if (table.isEmpty())
        qWarning("String table %s holds no texts; %s", qPrintable(path), instead);
    else if (missing > 0)
        qWarning("String table %s lacks %lld of the %lld built-in English texts; the built-in texts stand in for them",
                 qPrintable(path), qlonglong(missing), qlonglong(merged.size()));
    if (merged.isEmpty())
        return table;
    merged.insert(table);
    return merged;
}

// The table of the folder, or nothing when the folder does not exist (an
// installation without the language's folder shows the source texts); an
// English table lacking texts (damaged, cut short) has them filled from the
// built-in ones.
std::optional<QHash<QString, QString>> tableFor(const QString &folder, bool english = false)
{
    if (folder.isEmpty())
        return std::nullopt;
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    auto it = t.byFolder.find(folder);
    if (it == t.byFolder.end())
        it = t.byFolder.insert(folder, loadTable(folder + QStringLiteral("/Localizable.strings"), english));
    return *it;
}

} // namespace

namespace Localization {

QString resourcesDirectory()
{
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    if (t.directory.isEmpty())
        t.directory = AppPaths::resources();
    return t.directory;
}

void setResourcesDirectory(const QString &path)
{
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    t.directory = path;
    t.byFolder.clear();
}

QString format(const QString &text, const QStringList &arguments)
{
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('%') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        if (text[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        if (text[i + 1] == QLatin1Char('@')) {
            out += next < arguments.size() ? arguments[next] : QString();
            ++next;
            ++i;
            continue;
        }
        // Positional "%n$@".
        qsizetype j = i + 1;
        int position = 0;
        while (j < text.size() && text[j].isDigit())
            position = position * 10 + text[j++].digitValue();
        if (j + 1 < text.size() && j > i + 1 && text[j] == QLatin1Char('$') && text[j + 1] == QLatin1Char('@')) {
            out += position >= 1 && position <= arguments.size() ? arguments[position - 1] : QString();
            i = j + 1;
            continue;
        }
        out += c;
    }
    return out;
}

QHash<QString, QStringList> textsInEveryLanguage(const QStringList &keys)
{
    QHash<QString, QStringList> texts;
    for (const QString &key : keys)
        texts.insert(key, {key});
    for (const AppLanguage language : AppLanguage::allCases()) {
        const QString folder = language.localizationDirectory();
        if (folder.isEmpty())
            continue;
        const QHash<QString, QString> table = StringsFile::load(folder + QStringLiteral("/Localizable.strings"));
        for (const QString &key : keys)
            if (const QString text = table.value(key); !text.isEmpty() && !texts[key].contains(text))
                texts[key] << text;
    }
    return texts;
}

} // namespace Localization

namespace {

// The key's text and the language whose rules it follows; `found` tells
// whether a table had the key at all.
QString tableText(const QString &key, bool *found, QString *languageTag)
{
    const AppLanguage language = AppLanguage::current();
    QString text;
    if (const auto table = tableFor(language.localizationDirectory(), language == AppLanguage::English)) {
        *found = table->contains(key);
        *languageTag = language.rawValue();
        // The keys are the Simplified Chinese texts; any other language
        // whose table lacks one (damaged, emptied) shows English instead.
        text = table->value(key, language == AppLanguage::SimplifiedChinese ? key : QString());
    }
    if (text.isEmpty()) {
        const auto english = tableFor(AppLanguage(AppLanguage::English).localizationDirectory(), true);
        *found = english && english->contains(key);
        *languageTag = QStringLiteral("en");
        text = english ? english->value(key, key) : key;
    }
    return text;
}

// CLDR's categories of whole counts in the languages the program ships,
// so that counted texts shown at start need not load ICU's plural data.
std::optional<QString> shippedPluralCategory(const QString &languageTag, qint64 count)
{
    const double n = std::fabs(double(count)); // read as ICU reads the count
    if (languageTag == QLatin1String("en") || languageTag == QLatin1String("de"))
        return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
    if (languageTag == QLatin1String("fr")) {
        if (n < 2)
            return QStringLiteral("one");
        return std::fmod(n, 1e6) == 0 ? QStringLiteral("many") : QStringLiteral("other");
    }
    if (languageTag == QLatin1String("ja") || languageTag == QLatin1String("ko")
        || languageTag == QLatin1String("zh-Hans") || languageTag == QLatin1String("zh-Hant"))
        return QStringLiteral("other");
    return std::nullopt;
}

} // namespace

QString Localization::pluralCategory(const QString &languageTag, qint64 count)
{
    if (const auto category = shippedPluralCategory(languageTag, count))
        return *category;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(languageTag.toStdString(), status);
    std::unique_ptr<icu::PluralRules> rules(U_SUCCESS(status) ? icu::PluralRules::forLocale(locale, status) : nullptr);
    if (U_FAILURE(status) || !rules)
        return QStringLiteral("other");
    const icu::UnicodeString keyword = rules->select(double(count));
    return QString(reinterpret_cast<const QChar *>(keyword.getBuffer()), keyword.length());
}

QString L(const QString &key) { return L(key, QStringList()); }

QString L(const QString &key, const QStringList &arguments)
{
    bool found = false;
    QString language;
    const QString text = tableText(key, &found, &language);
    if (arguments.isEmpty())
        return text;
    return Localization::format(text, arguments);
}

QString Lcount(const QString &key, qint64 count, const QStringList &arguments)
{
    bool found = false;
    QString language;
    QString text = tableText(key, &found, &language);
    const QString variant = key + QLatin1Char('#') + Localization::pluralCategory(language, count);
    QString variantLanguage;
    const QString form = tableText(variant, &found, &variantLanguage);
    if (found && variantLanguage == language)
        text = form;
    return Localization::format(text, arguments);
}
