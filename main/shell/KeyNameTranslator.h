#pragma once

#include <QTranslator>

// Qt names the logo key "Meta" in the shortcuts it shows (menus, key
// sequences); the Linux desktops call it "Super", as the program does. The
// other modifiers take Qt's name in the interface language ("Strg" in
// German), as the desktops do, and so do the program's own shortcut texts.
class KeyNameTranslator : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
