#pragma once

#include <QString>
#include <QStringList>

// Every visible text is written in Simplified Chinese and used as its own key.
// L looks the key up in the interface language's string table. A key missing
// from the Simplified Chinese table gives the key itself; missing from another
// language's table, empty, or without a table, it gives the English text. The
// installed English table's missing entries are filled from the English texts
// built into the program; only without any English folder is the key shown.
// With arguments, "%@" placeholders are replaced in turn ("%n$@" by position,
// "%%" is a percent sign).
QString L(const QString &key);
QString L(const QString &key, const QStringList &arguments);

template<typename... Args>
    requires(sizeof...(Args) > 0)
QString L(const QString &key, const Args &...arguments)
{
    return L(key, QStringList{QString(arguments)...});
}

// A text that counts something: the table's entry "<key>#<category>" for the
// count's plural category in the table's language ("one", "few", "other"...),
// else the key's own entry. The arguments fill it as with L.
QString Lcount(const QString &key, qint64 count, const QStringList &arguments);

namespace Localization {
// Where the "<lang>.lproj" folders are; tests point it elsewhere.
QString resourcesDirectory();
void setResourcesDirectory(const QString &path);
// Replaces "%@" placeholders; never passes the text to printf.
QString format(const QString &text, const QStringList &arguments);
// CLDR's plural category ("one", "many", "other"...) of a count in a language.
QString pluralCategory(const QString &languageTag, qint64 count);
} // namespace Localization
