#pragma once

#include <QTranslator>

// Qt names the logo key "Meta" in the shortcuts it shows (menus, key
// sequences); the Linux desktops call it "Super", as the program does. The
// modifiers keep the names the program's own shortcut texts use in every
// language, so a menu and the Shortcuts page never name one key two ways
// (Qt's German table would say "Strg" beside the page's "Ctrl").
class KeyNameTranslator : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
