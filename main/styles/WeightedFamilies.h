#pragma once

#include <QFontDatabase>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

// Families that carry a face of the weight a clock asks for, where the
// family the system font resolves to has none: the CJK faces many systems
// carry come in regular and bold only, so a thin clock would draw its
// digits, or its day period, regular.
class WeightedFamilies
{
public:
    // What is installed: the usable families (not private, not fixed-pitch)
    // of a writing system, and the weights of a family's faces.
    struct Catalogue
    {
        std::function<QStringList(QFontDatabase::WritingSystem)> families;
        std::function<QList<int>(const QString &)> weights;
    };
    static Catalogue installed();

    explicit WeightedFamilies(Catalogue catalogue = installed());

    // The families to draw with, in order, ending with `resolved`: for the
    // digits, a sans-serif family with such a face when `resolved` has none;
    // for the other characters in `locale`'s writing system (a CJK day
    // period), such a family of that script, the locale's regional design
    // first ("… TC" for Traditional Chinese); nothing where none is installed.
    QStringList families(const QString &resolved, int weight, const QLocale &locale) const;
    // A sans-serif Latin family with a face near `weight` when `family` has
    // none; empty when it has one or no family does.
    QString digitsFamily(const QString &family, int weight) const;
    bool hasFaceNear(const QString &family, int weight) const;

private:
    Catalogue m_catalogue;
};
