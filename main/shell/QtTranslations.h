#pragma once

#include "main/shell/AppLanguage.h"

#include <QString>

// Qt's own texts (standard buttons, file dialogs, edit menus, key names) in
// the interface language, from Qt's installed translations.
class QtTranslations
{
public:
    // Installs the one translator the languages swap into. Translators
    // installed after it are asked first, so the program's own key names
    // go in after this.
    static void install();
    // Loads Qt's texts for the language into the installed translator, or
    // empties it for English; false when the language's file is missing.
    static bool load(AppLanguage language);
    // The translation file for the language ("qtbase_de"), empty for English.
    static QString fileName(AppLanguage language);
};
