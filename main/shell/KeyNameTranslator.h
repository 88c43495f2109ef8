#pragma once

#include <QTranslator>

// Qt names the logo key "Meta" in the shortcuts it shows (menus, key
// sequences); the Linux desktops call it "Super", as the program does.
class KeyNameTranslator : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
