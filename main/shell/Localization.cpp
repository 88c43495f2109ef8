#include "main/shell/Localization.h"

#include "main/shell/AppLanguage.h"
#include "main/shell/StringsFile.h"
#include "platform/AppPaths.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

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

QHash<QString, QString> loadTable(const QString &path)
{
    QString error;
    QHash<QString, QString> table = StringsFile::load(path, &error);
    // A table that stops early leaves its later texts untranslated: say where.
    if (!error.isEmpty() && QFileInfo::exists(path))
        qWarning("String table %s: %s; the entries after it are not read", qPrintable(path), qPrintable(error));
    return table;
}

// The table of the folder, or nothing when the folder does not exist.
std::optional<QHash<QString, QString>> tableFor(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    auto it = t.byFolder.find(folder);
    if (it == t.byFolder.end())
        it = t.byFolder.insert(folder, loadTable(folder + QStringLiteral("/Localizable.strings")));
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

} // namespace Localization

QString L(const QString &key) { return L(key, QStringList()); }

QString L(const QString &key, const QStringList &arguments)
{
    const AppLanguage language = AppLanguage::current();
    QString text;
    if (const auto table = tableFor(language.localizationDirectory()))
        text = table->value(key, key);
    if (text.isEmpty()) {
        const auto english = tableFor(AppLanguage(AppLanguage::English).localizationDirectory());
        text = english ? english->value(key, key) : key;
    }
    if (arguments.isEmpty())
        return text;
    return Localization::format(text, arguments);
}
