// Which families a thin or light clock draws with, over what is installed:
// the CJK faces with only regular and bold, or with the lighter weights too.
#include "main/styles/StyleEnumerations.h"
#include "main/styles/WeightedFamilies.h"

#include <QFont>
#include <QGlyphRun>
#include <QMap>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

const QList<int> kRegularBold{QFont::Normal, QFont::Bold};
const QList<int> kAllWeights{QFont::Thin, QFont::Light, 350, QFont::Normal, QFont::Medium, QFont::Bold, QFont::Black};

// Families by writing system and their faces' weights, as a test sets them.
WeightedFamilies::Catalogue catalogue(const QMap<QString, QList<int>> &weights,
                                      const QMap<QFontDatabase::WritingSystem, QStringList> &families)
{
    return {[families](QFontDatabase::WritingSystem system) { return families.value(system); },
            [weights](const QString &family) { return weights.value(family); }};
}

} // namespace

TEST(WeightedFamilies, ThinClockTakesFacesThatHaveTheWeight)
{
    const QString dejavu = QStringLiteral("DejaVu Sans"), tc = QStringLiteral("Noto Sans CJK TC"),
                  sc = QStringLiteral("Noto Sans CJK SC"), jp = QStringLiteral("Noto Sans CJK JP"),
                  kr = QStringLiteral("Noto Sans CJK KR"), serif = QStringLiteral("Noto Serif CJK TC");
    const QStringList cjk{jp, kr, sc, tc, serif};
    const QMap<QFontDatabase::WritingSystem, QStringList> scripts{
        {QFontDatabase::Latin, QStringList{dejavu} + cjk},
        {QFontDatabase::TraditionalChinese, cjk},
        {QFontDatabase::SimplifiedChinese, cjk},
        {QFontDatabase::Korean, cjk},
        {QFontDatabase::Japanese, cjk}};
    // Regular and bold only, as fonts-noto-cjk alone installs them.
    const QMap<QString, QList<int>> regularBold{{dejavu, {200, QFont::Normal, QFont::Bold}}, {tc, kRegularBold},
                                                {sc, kRegularBold}, {jp, kRegularBold}, {kr, kRegularBold},
                                                {serif, kRegularBold}};
    // With the lighter weights (fonts-noto-cjk-extra) too.
    QMap<QString, QList<int>> allWeights = regularBold;
    for (const QString &family : {tc, sc, jp, kr, serif})
        allWeights[family] = kAllWeights;
    // Only the serif design has a light face.
    QMap<QString, QList<int>> serifLight = regularBold;
    serifLight[serif] = kAllWeights;

    struct Case {
        const char *what;
        QMap<QString, QList<int>> weights;
        QString resolved;
        int weight;
        const char *locale;
        QStringList expected;
    };
    const QList<Case> cases{
        // The CJK family has the weight: left as it is.
        {"zh-Hant, weight installed", allWeights, tc, QFont::Thin, "zh_TW", {}},
        {"ko, weight installed", allWeights, kr, QFont::Light, "ko_KR", {}},
        // Not installed: the digits from a Latin family, the day period stays regular.
        {"zh-Hant, weight absent", regularBold, tc, QFont::Thin, "zh_TW", {dejavu, tc}},
        {"ko, weight absent", regularBold, kr, QFont::Light, "ko_KR", {dejavu, kr}},
        // The system family is Latin: its digits, the day period from the
        // language's regional design with the weight.
        {"zh-Hant on a Latin system font", allWeights, dejavu, QFont::Thin, "zh_TW", {dejavu, tc}},
        {"zh-Hans on a Latin system font", allWeights, dejavu, QFont::Thin, "zh_CN", {dejavu, sc}},
        {"ja on a Latin system font", allWeights, dejavu, QFont::Light, "ja_JP", {dejavu, jp}},
        {"zh-Hant, only regular CJK faces", regularBold, dejavu, QFont::Thin, "zh_TW", {}},
        // Another CJK family with the weight serves the day period.
        {"zh-Hant, another family has it", serifLight, tc, QFont::Thin, "zh_TW", {dejavu, serif, tc}},
        // Regular and bold need nothing; nor a language without CJK text.
        {"regular", regularBold, tc, QFont::Normal, "zh_TW", {}},
        {"bold", regularBold, kr, QFont::Bold, "ko_KR", {}},
        {"English", allWeights, dejavu, QFont::Thin, "en_US", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const WeightedFamilies picker(catalogue(c.weights, scripts));
        EXPECT_EQ(picker.families(c.resolved, c.weight, QLocale(QString::fromLatin1(c.locale))), c.expected);
    }
}

// With the faces installed (scripts/packages.txt), a thin or light clock
// draws its day period at its own weight in every CJK interface language,
// as its digits: in Korean "오전" and in Traditional Chinese "上午" were
// drawn regular beside thin digits.
TEST(WeightedFamilies, InstalledFacesDrawTheDayPeriodAtTheClocksWeight)
{
    const QLocale before;
    const struct
    {
        const char *locale;
        QString dayPeriod;
    } languages[] = {
        {"ko_KR", QStringLiteral("오전 10:08")},
        {"zh_TW", QStringLiteral("上午 10:08")},
        {"zh_CN", QStringLiteral("上午 10:08")},
        {"ja_JP", QStringLiteral("午前 10:08")},
    };
    for (const auto &language : languages) {
        for (const QFont::Weight weight : {QFont::Thin, QFont::Light}) {
            SCOPED_TRACE(std::string(language.locale) + (weight == QFont::Thin ? ", thin" : ", light"));
            QLocale::setDefault(QLocale(QString::fromLatin1(language.locale)));
            const QFont clock = font(NimboClockTypeface::system, 40, weight);
            QTextLayout layout(language.dayPeriod, clock);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            ASSERT_FALSE(runs.isEmpty());
            for (const QGlyphRun &run : runs)
                EXPECT_LE(run.rawFont().weight(), int(QFont::Light))
                    << run.rawFont().familyName().toStdString() << " " << run.rawFont().styleName().toStdString()
                    << " draws " << run.glyphIndexes().size() << " glyphs";
        }
    }
    QLocale::setDefault(before);
}
