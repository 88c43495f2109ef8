#include "main/shell/QtTranslations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
QTranslator &translator()
{
    static QTranslator shared;
    return shared;
}

// Qt's own English is American; the program's English spells "colour" as
// its own texts do, in Qt's colour panel too. Asked before Qt's file, it
// answers only while the language is English.
class BritishSpelling : public QTranslator
{
public:
    bool english = false;
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!english || qstrcmp(context, "QColorDialog") != 0)
            return {};
        static const QHash<QByteArray, QString> texts{
            {"&Basic colors", QStringLiteral("&Basic colours")},
            {"&Custom colors", QStringLiteral("&Custom colours")},
            {"&Add to Custom Colors", QStringLiteral("&Add to Custom Colours")},
            {"&Pick Screen Color", QStringLiteral("&Pick Screen Colour")},
            {"Select Color", QStringLiteral("Select Colour")},
        };
        return texts.value(QByteArray(sourceText));
    }
    bool isEmpty() const override { return !english; }
};

BritishSpelling &britishSpelling()
{
    static BritishSpelling shared;
    return shared;
}
} // namespace

void QtTranslations::install()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::installTranslator(&translator());
    QCoreApplication::installTranslator(&britishSpelling());
}

QString QtTranslations::fileName(AppLanguage language)
{
    switch (language) {
    case AppLanguage::SimplifiedChinese: return QStringLiteral("qtbase_zh_CN");
    case AppLanguage::TraditionalChinese: return QStringLiteral("qtbase_zh_TW");
    case AppLanguage::Japanese:
    case AppLanguage::German:
    case AppLanguage::French:
    case AppLanguage::Korean: return QStringLiteral("qtbase_") + language.rawValue();
    case AppLanguage::System:
    case AppLanguage::English: break;
    }
    return {};
}

bool QtTranslations::load(AppLanguage language)
{
    const QString name = fileName(language);
    britishSpelling().english = language == AppLanguage::English;
    // Loading in place keeps the translator's place among the installed
    // ones; a failed load leaves it empty, which is what English needs.
    const bool loaded = translator().load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Loading in place tells no window, as installing would: Qt's own windows
    // that stay (the colour panel) would keep the texts of before.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(application, &change);
    }
    return loaded || name.isEmpty();
}
