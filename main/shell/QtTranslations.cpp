#include "main/shell/QtTranslations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
QTranslator &translator()
{
    static QTranslator shared;
    return shared;
}
} // namespace

void QtTranslations::install()
{
    if (QCoreApplication::instance())
        QCoreApplication::installTranslator(&translator());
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
