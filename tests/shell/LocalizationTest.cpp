/*
 * Checks how the stored language choice becomes the texts, dates, key names and plural forms on
 * screen, and whether the shipped translation tables fit the sources. The first part writes small
 * tables into a scratch folder, points Localization at it, stores a language under appLanguage and
 * compares what L and Lcount return, with ExpectWarning counting log lines. The second part lexes
 * the program's sources for keys and holds them against the shipped tables. The resources folder,
 * the stored language and the default QLocale belong to the whole process, so tests that change
 * them put them back.
 */
#include "main/settings/ShortcutKeys.h"
#include "main/shell/AppLanguage.h"
#include "main/shell/KeyNameTranslator.h"
#include "main/shell/Localization.h"
#include "main/shell/QtTranslations.h"
#include "main/shell/StringsFile.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

#include <QSet>

#include <functional>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes <root>/<language>.lproj/Localizable.strings, creating the folder if needed and replacing
// an earlier table completely. A file already at that path is opened as it is, so a link or pipe
// there has to be removed first.
void writeTable(const QString &root, const QString &language, const QByteArray &content)
{
    QDir().mkpath(root + QLatin1Char('/') + language + QStringLiteral(".lproj"));
    QFile f(root + QLatin1Char('/') + language + QStringLiteral(".lproj/Localizable.strings"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Three tables with gaps on purpose: French lacks one of the English texts and has another one
// empty, Korean has a single text, and the other languages have no table. Each gap leads to a
// different fallback.
class LocalizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestSupport::scratchDirectory();
        writeTable(root, QStringLiteral("en"), "\"休息\" = \"Rest\";\n\"空法语\" = \"Empty in French\";\n\"%@ 台显示器\" = \"%@ displays\";\n");
        writeTable(root, QStringLiteral("fr"), "/* partial */\n\"休息\" = \"Pause\";\n\"空法语\" = \"\";\n");
        writeTable(root, QStringLiteral("ko"), "\"休息\" = \"휴식\";\n");
        // Called once the tables are in place. Tests that change the English table afterwards call
        // it again, so that lookups use the new file and not the one read before.
        Localization::setResourcesDirectory(root);
    }
    // The stored language and the resources folder outlive the fixture; left as they are, later
    // tests would look into this test's scratch folder.
    void TearDown() override
    {
        UserDefaults::standard().remove(QStringLiteral("appLanguage"));
        Localization::setResourcesDirectory(QString());
    }
    // Stores the choice under the key that the program itself reads, so no other call is needed
    // before the next L().
    void choose(const char *language) { UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language)); }

    QString root;
    // The English tables written here are short on purpose.
    TestSupport::ExpectWarning shortEnglish{QStringLiteral("en\\.lproj/Localizable\\.strings lacks \\d+ of the")};
};

} // namespace

TEST(AppLanguage, PreferredLanguageFromIdentifiers)
{
    using A = AppLanguage;
    // Region or script decides between the two Chinese variants, with "_" and "-" read alike. An
    // identifier without a supported language passes the choice on: "pt-BR" then "de-AT" gives
    // German. When nothing is left, as for "pt-BR" alone or an empty list, it is English.
    const struct { QStringList ids; A::Value expected; } cases[] = {
        {{QStringLiteral("zh-Hant-TW")}, A::TraditionalChinese},
        {{QStringLiteral("zh-HK")}, A::TraditionalChinese},
        {{QStringLiteral("zh_MO")}, A::TraditionalChinese},
        {{QStringLiteral("zh-Hans-CN")}, A::SimplifiedChinese},
        {{QStringLiteral("zh")}, A::SimplifiedChinese},
        {{QStringLiteral("zh-SG")}, A::SimplifiedChinese},
        {{QStringLiteral("pt-BR"), QStringLiteral("de-AT")}, A::German},
        {{QStringLiteral("pt-BR")}, A::English},
        {{QStringLiteral("en_GB")}, A::English},
        {{QStringLiteral("--"), QStringLiteral("ko-KR")}, A::Korean},
        {{QStringLiteral("jav"), QStringLiteral("ja")}, A::Japanese},
        {{}, A::English},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppLanguage::preferredLanguage(c.ids), c.expected) << c.ids.join(QLatin1Char(',')).toStdString();
}

TEST(AppLanguage, RawValuesAndWeekStart)
{
    QStringList raw;
    for (AppLanguage l : AppLanguage::allCases())
        raw << l.rawValue();
    // The order counts as well as the names: the language picker's index follows it. The names are
    // what gets stored under appLanguage, so a changed one would orphan a stored choice.
    EXPECT_EQ(raw, QStringList({QStringLiteral("system"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("de"),
                                QStringLiteral("fr"), QStringLiteral("ko"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant")}));
    // Matching is exact; "EN" is no language although "en" is.
    EXPECT_FALSE(AppLanguage::fromRawValue(QStringLiteral("EN")).has_value());
    EXPECT_EQ(AppLanguage(AppLanguage::SimplifiedChinese).firstWeekday(), 2);
    EXPECT_EQ(AppLanguage(AppLanguage::TraditionalChinese).firstWeekday(), 2);
    EXPECT_EQ(AppLanguage(AppLanguage::German).firstWeekday(), 2);
}

// Dates and numbers follow the chosen language; "system" and an unknown
// value leave them to the system.
TEST_F(LocalizationTest, DisplayLocaleSpeaksTheChosenLanguage)
{
    // Both Chinese variants have the language QLocale::Chinese, so only the script column tells
    // them apart.
    const struct { const char *raw; QLocale::Language language; QLocale::Script script; } cases[] = {
        {"en", QLocale::English, QLocale::LatinScript},
        {"ja", QLocale::Japanese, QLocale::JapaneseScript},
        {"de", QLocale::German, QLocale::LatinScript},
        {"fr", QLocale::French, QLocale::LatinScript},
        {"ko", QLocale::Korean, QLocale::KoreanScript},
        {"zh-Hans", QLocale::Chinese, QLocale::SimplifiedHanScript},
        {"zh-Hant", QLocale::Chinese, QLocale::TraditionalHanScript},
    };
    for (const auto &c : cases) {
        choose(c.raw);
        const QLocale locale = AppLanguage::displayLocale();
        EXPECT_EQ(locale.language(), c.language) << c.raw;
        EXPECT_EQ(locale.script(), c.script) << c.raw;
    }
    for (const char *raw : {"system", "xx"}) {
        choose(raw);
        EXPECT_EQ(AppLanguage::displayLocale(), QLocale::system()) << raw;
    }

    // A default-constructed QLocale is a copy of the current default, kept here to be put back at
    // the end.
    const QLocale before;
    choose("ko");
    AppLanguage::applyDisplayLocale();
    // The month name is asked of a fresh QLocale(), which shows that the process-wide default
    // changed and not merely one object.
    EXPECT_EQ(QLocale().toString(QDate(2025, 3, 2), QStringLiteral("MMMM")), QStringLiteral("3월"));
    QLocale::setDefault(before);
}

// Qt's own texts (standard buttons, edit menus, key names) change with the
// interface language, while the logo key keeps the desktop's name.
TEST_F(LocalizationTest, QtOwnTextsFollowTheInterfaceLanguage)
{
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt's translations come from the Qt installation and not from this program, so a machine
    // without them skips the test instead of failing it.
    if (!QFileInfo::exists(translations + QStringLiteral("/") + QtTranslations::fileName(AppLanguage::German) + QStringLiteral(".qm")))
        GTEST_SKIP() << "Qt's German translations are not installed in " << qPrintable(translations);
    QtTranslations::install();
    KeyNameTranslator keyNames;
    // Put in after QtTranslations::install(), because Qt asks the translator installed last first.
    QCoreApplication::installTranslator(&keyNames);
    const QLocale before;
    struct Texts
    {
        QString cancel, undo, shortcut;
    };
    // Builds new widgets on each call, so the texts are those of the language in force at that
    // moment. They are returned as strings and stay valid after the widgets are gone.
    const auto texts = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QLineEdit edit;
        // Qt leaves the menu to the caller to delete, hence the unique_ptr. Its first action is
        // Undo, whose text carries the shortcut after a tab.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // On Linux, Qt's MetaModifier is the logo key, the one whose name must not be translated.
        const QKeySequence keys(Qt::MetaModifier | Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_K);
        return Texts{box.button(QDialogButtonBox::Cancel)->text(), menu->actions().value(0)->text(),
                     keys.toString(QKeySequence::NativeText)};
    };

    // A Qt window that stays open across the changes (the colour panel): in
    // every language its texts are the language's, none Qt's American ones;
    // in English spelt as the program's own texts are.
    choose("en");
    AppLanguage::applyDisplayLocale();
    // Made once, before the loop, so that the texts checked there come from an open window that
    // was told of each change, not from a newly built one.
    QColorDialog panel;
    // A native dialog would have no Qt labels or buttons for findChildren() to find.
    panel.setOption(QColorDialog::DontUseNativeDialog);
    // This pointer is kept across the language changes: the same label has to read "Grundfar&ben"
    // later on.
    QLabel *basicColours = nullptr;
    for (QLabel *label : panel.findChildren<QLabel *>())
        if (label->text() == QLatin1String("&Basic colours"))
            basicColours = label;
    ASSERT_TRUE(basicColours) << "the English colour panel spells \"colour\" as the program does";
    // Gathers the title, the labels and the buttons anew each time, as the texts change while the
    // widgets stay.
    const auto panelTexts = [&panel] {
        QStringList shown{panel.windowTitle()};
        for (const QLabel *label : panel.findChildren<QLabel *>())
            shown << label->text();
        for (const QPushButton *button : panel.findChildren<QPushButton *>())
            shown << button->text();
        return shown;
    };
    for (const char *language : {"en", "zh-Hans", "zh-Hant", "ja", "ko", "de", "fr"}) {
        choose(language);
        AppLanguage::applyDisplayLocale();
        // Lets language-change events that are still queued reach the open panel before its texts
        // are read.
        QApplication::processEvents();
        const QStringList shown = panelTexts();
        // These are the source texts in Qt's code, so one of them on screen means that a text went
        // untranslated.
        for (const char *american : {"&Basic colors", "&Custom colors", "&Add to Custom Colors", "&Pick Screen Color"})
            EXPECT_FALSE(shown.contains(QLatin1String(american))) << language << ": " << american;
    }
    // French comes last in the loop, so its texts are still showing here.
    EXPECT_TRUE(panelTexts().contains(QStringLiteral("&Ajouter aux couleurs personnalisées"))) << panelTexts().join(" | ").toStdString();

    choose("de");
    AppLanguage::applyDisplayLocale();
    QApplication::processEvents();
    EXPECT_EQ(basicColours->text(), QStringLiteral("Grundfar&ben"));
    const Texts german = texts();
    EXPECT_EQ(german.cancel, QStringLiteral("Abbrechen"));
    // Keys take the German desktops' names, the logo key stays "Super", and
    // the program's own shortcut texts name them the same way.
    EXPECT_EQ(german.undo, QStringLiteral("&Rückgängig\tStrg+Z"));
    // Only "Super" is the same as in the English result below; Ctrl and Shift take their German
    // names.
    EXPECT_EQ(german.shortcut, QStringLiteral("Super+Strg+Umschalt+K"));
    // The program keeps shortcuts as a key number and modifier bits, here 40 with 0x1300 in all.
    // Their description has to read exactly like Qt's sequence of Meta, Ctrl, Shift and K.
    EXPECT_EQ(shortcutDescription(40, 0x1000 | 0x200 | 0x100), german.shortcut);

    choose("en");
    AppLanguage::applyDisplayLocale();
    const Texts english = texts();
    EXPECT_EQ(english.cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(english.undo, QStringLiteral("&Undo\tCtrl+Z"));
    EXPECT_EQ(english.shortcut, QStringLiteral("Super+Ctrl+Shift+K"));
    EXPECT_EQ(shortcutDescription(40, 0x1000 | 0x200 | 0x100), english.shortcut);

    // Takes the extra translator out before it is destroyed, and then restores the locale, so that
    // later tests see Qt's texts as before.
    QCoreApplication::removeTranslator(&keyNames);
    QLocale::setDefault(before);
}

TEST_F(LocalizationTest, ChosenLanguageTableWithItsFallbacks)
{
    choose("fr");
    EXPECT_EQ(L("休息"), QStringLiteral("Pause"));
    // Missing from an existing table: English, not the Chinese key.
    EXPECT_EQ(L("%@ 台显示器", QStringLiteral("2")), QStringLiteral("2 displays"));
    // Empty translation: English.
    EXPECT_EQ(L("空法语"), QStringLiteral("Empty in French"));

    choose("ko");
    EXPECT_EQ(L("休息"), QStringLiteral("휴식"));
    // A language without a table uses English, then the key.
    choose("ja");
    // The scratch folder has no Japanese table, so the lookup goes on to the English one; a key
    // that is missing there too comes back unchanged.
    EXPECT_EQ(L("休息"), QStringLiteral("Rest"));
    EXPECT_EQ(L("没有"), QStringLiteral("没有"));
    // Unrecognised and "system" follow the system languages (English in tests).
    choose("xx");
    EXPECT_EQ(L("休息"), QStringLiteral("Rest"));
    choose("system");
    // The argument fills the "%@" of whichever text was found, here the English one.
    EXPECT_EQ(L("%@ 台显示器", QStringLiteral("3")), QStringLiteral("3 displays"));
}

// Counted texts take the form of their count's plural category where the
// table has one; a language without forms uses the key's own text.
TEST_F(LocalizationTest, CountedTextsTakeTheFormOfTheirCount)
{
    // Rewrites the English table with an extra entry, the key plus "#one", beside the plain key
    // that serves the other counts.
    writeTable(root, QStringLiteral("en"), "\"%@ 台显示器\" = \"%@ displays\";\n\"%@ 台显示器#one\" = \"%@ display\";\n");
    Localization::setResourcesDirectory(root);
    choose("en");
    // For 1 the category is "one", so "%@ 台显示器#one" is found and gives "1 display". The counts 0,
    // 2 and 21 are "other" in English and use the plain entry; 21 guards against a rule that looks
    // only at the last digit.
    for (const auto &[count, text] : {std::pair{0, "0 displays"}, std::pair{1, "1 display"}, std::pair{2, "2 displays"},
                                      std::pair{21, "21 displays"}})
        EXPECT_EQ(Lcount("%@ 台显示器", count, {QString::number(count)}), QString::fromLatin1(text)) << count;
    choose("fr"); // a table without the text: English, with its forms
    EXPECT_EQ(Lcount("%@ 台显示器", 1, {QStringLiteral("1")}), QStringLiteral("1 display"));

    // From here on the shipped tables are used instead of the scratch ones.
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    choose("en");
    EXPECT_EQ(Lcount("上次休息期间有 %@ 条提醒", 1, {QStringLiteral("1")}), QStringLiteral("1 reminder during your last break"));
    EXPECT_EQ(Lcount("休息期间共有 %@ 条提醒。", 1, {QStringLiteral("1")}),
              QStringLiteral("1 reminder came due during your break."));
    EXPECT_EQ(Lcount("休息期间共有 %@ 条提醒。", 3, {QStringLiteral("3")}),
              QStringLiteral("3 reminders came due during your break."));
    choose("zh-Hans");
    // Simplified Chinese has no separate form for 1, so the plain text comes back with its number
    // filled in.
    EXPECT_EQ(Lcount("上次休息期间有 %@ 条提醒", 1, {QStringLiteral("1")}), QStringLiteral("上次休息期间有 1 条提醒"));
}

// The shipped languages' categories are known without ICU: they must be
// the ones ICU's CLDR data gives, for every kind of count.
TEST(Localization, PluralCategoriesFollowCldr)
{
    // Small counts on both sides of zero, -25 to 125, take in the rules that look at the last one
    // or two digits.
    QList<qint64> counts;
    for (qint64 n = -25; n <= 125; ++n)
        counts << n;
    // Powers of ten from 1000 to 10^17, since some languages have a category for round large
    // numbers. The largest product, 7 * 10^17, still fits into qint64, and so does the 10^18 that
    // ends the loop.
    for (qint64 power = 1000; power < qint64(1e18); power *= 10)
        counts << power << power + 1 << 7 * power << -power;
    // The smallest qint64 has no positive counterpart, so a rule that simply negated the count
    // would overflow on it.
    counts << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min();
    for (const AppLanguage language : AppLanguage::allCases()) {
        // "system" is a reference to another setting and no language tag, so there are no rules to
        // compare.
        if (language == AppLanguage::System)
            continue;
        const QString tag = language.rawValue();
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
        const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
        // One check is enough for both calls: ICU functions do nothing when the status they are
        // given already holds an error.
        ASSERT_TRUE(U_SUCCESS(status)) << qPrintable(tag);
        for (const qint64 count : counts) {
            std::string expected;
            // ICU is asked with a double, which cannot hold every integer above 2^53: 10^16 + 1
            // arrives as 10^16. The expected category is then the one of the rounded number.
            rules->select(double(count)).toUTF8String(expected);
            EXPECT_EQ(Localization::pluralCategory(tag, count).toStdString(), expected) << qPrintable(tag) << " " << count;
        }
    }
    // Any other language still gets its own categories.
    EXPECT_EQ(Localization::pluralCategory(QStringLiteral("ru"), 3), QStringLiteral("few"));
    EXPECT_EQ(Localization::pluralCategory(QStringLiteral("ar"), 0), QStringLiteral("zero"));
    // An unusable tag gives "other" even for 1; it does not borrow the English rule.
    EXPECT_EQ(Localization::pluralCategory(QStringLiteral("not a language"), 1), QStringLiteral("other"));
}

TEST(Localization, FormatReplacesPlaceholdersWithoutPrintf)
{
    using Localization::format;
    // Without arguments a "%" in front of ordinary text stays as it is.
    EXPECT_EQ(L("100% 完成"), QStringLiteral("100% 完成"));
    EXPECT_EQ(format(QStringLiteral("%@ 和 %@"), {QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a 和 b"));
    // Numbered placeholders pick their argument by position, which lets a translation change the
    // order.
    EXPECT_EQ(format(QStringLiteral("%2$@ %1$@"), {QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("b a"));
    // "%%" becomes one "%", and an inserted argument is not searched for placeholders again, so
    // "%n%s" comes out as it went in.
    EXPECT_EQ(format(QStringLiteral("50%% %@"), {QStringLiteral("%n%s")}), QStringLiteral("50% %n%s"));
    // A placeholder without an argument becomes empty; the space before it stays, hence the
    // trailing blank.
    EXPECT_EQ(format(QStringLiteral("%@ %@"), {QStringLiteral("only")}), QStringLiteral("only "));
    // "%d" is no placeholder here and keeps its place, as does a "%" at the very end.
    EXPECT_EQ(format(QStringLiteral("%d 结尾%"), {QStringLiteral("x")}), QStringLiteral("%d 结尾%"));
}

TEST(StringsFile, ParsesEscapesAndCommentsAndStopsAtMalformedEntries)
{
    QString error;
    // Five lines of input: a line comment, an entry with escaped quote and newline, an entry after
    // a block comment whose key is written as a \U code, an entry without "=", and a good one
    // behind it.
    const auto table = StringsFile::parse(QStringLiteral("// c\n\"a\\\"b\" = \"x\\ny\";\n/* c */ \"\\U4F11\" = \"rest\";\n\"bad\" \"no equals\";\n\"after\" = \"lost\";"), &error);
    EXPECT_EQ(table.value(QStringLiteral("a\"b")), QStringLiteral("x\ny"));
    EXPECT_EQ(table.value(QStringLiteral("休")), QStringLiteral("rest"));
    EXPECT_FALSE(table.contains(QStringLiteral("after")));
    EXPECT_EQ(error, QStringLiteral("line 4: malformed entry"));
}

// A table that stops early says where, once, and keeps what came before.
TEST_F(LocalizationTest, MalformedTableNamesTheLineWhereItStopped)
{
    writeTable(root, QStringLiteral("de"), "/* first */\n\"休息\" = \"Pause\";\n\n\"空法语\" = \"unfinished;\n\"%@ 台显示器\" = \"%@ Bildschirme\";\n");
    choose("de");
    // The pattern is a regular expression, hence the escaped dots. It is set up before the first
    // lookup, since that is when the table is read and the warning comes.
    TestSupport::ExpectWarning warning(QStringLiteral("de\\.lproj/Localizable\\.strings: line 4: malformed value"));
    EXPECT_EQ(L("休息"), QStringLiteral("Pause"));
    EXPECT_EQ(L("休息"), QStringLiteral("Pause"));
    // The German text stands in the file, but behind the fault, so the English one is shown.
    EXPECT_EQ(L("%@ 台显示器", QStringLiteral("2")), QStringLiteral("2 displays"));
    // Three lookups, one warning: the table is not reported again each time a text is asked for.
    EXPECT_EQ(warning.matches(), 1);
}

// An emptied or missing table shows English, and says so once; the source
// language shows its keys.
TEST_F(LocalizationTest, EmptyOrMissingTableShowsEnglish)
{
    // An empty file and, for Japanese, a folder without a file are different cases with different
    // messages, though both show English.
    writeTable(root, QStringLiteral("de"), "");
    QDir().mkpath(root + QStringLiteral("/ja.lproj"));
    writeTable(root, QStringLiteral("zh-Hans"), "\"休息\" = \"休息一下\";\n");
    Localization::setResourcesDirectory(root);
    choose("de");
    {
        TestSupport::ExpectWarning warning(QStringLiteral("de\\.lproj/Localizable\\.strings holds no texts"));
        EXPECT_EQ(L("休息"), QStringLiteral("Rest"));
        EXPECT_EQ(L("%@ 台显示器", QStringLiteral("2")), QStringLiteral("2 displays"));
        // Counted after two lookups, so this also checks that the message is not repeated.
        EXPECT_EQ(warning.matches(), 1);
    }
    choose("ja");
    {
        TestSupport::ExpectWarning warning(QStringLiteral("ja\\.lproj/Localizable\\.strings is missing; English is shown instead"));
        EXPECT_EQ(L("休息"), QStringLiteral("Rest"));
        EXPECT_EQ(warning.matches(), 1);
    }
    // Without an English table of its own the built-in one stands in.
    QFile::remove(root + QStringLiteral("/en.lproj/Localizable.strings"));
    // Set again so that the English table read earlier is dropped and the missing file is noticed.
    Localization::setResourcesDirectory(root);
    choose("en");
    {
        TestSupport::ExpectWarning warning(QStringLiteral("en\\.lproj/Localizable\\.strings is missing; the built-in English "
                                                          "texts are shown instead"));
        // The scratch table said "Rest" and the built-in one says "Break", so the word itself
        // shows which of them answered.
        EXPECT_EQ(L("休息"), QStringLiteral("Break"));
        EXPECT_EQ(warning.matches(), 1);
    }
    choose("zh-Hans");
    EXPECT_EQ(L("休息"), QStringLiteral("休息一下"));
    // This key is missing from the Simplified Chinese table; the key itself is already the right
    // text, so English is not consulted.
    EXPECT_EQ(L("%@ 台显示器", QStringLiteral("2")), QStringLiteral("2 台显示器"));
}

// A damaged English table of an installation shows the English texts built
// into the program, never the Chinese keys, and the log says what happened
// to the file.
TEST_F(LocalizationTest, DamagedEnglishTableShowsTheBuiltInTexts)
{
    const QString table = root + QStringLiteral("/en.lproj/Localizable.strings");
    // The file name as bytes for symlink() and mkfifo(). The lambdas below hold it by reference,
    // so it has to live as long as the table of cases.
    const QByteArray path = QFile::encodeName(table);
    // Each case makes one kind of damage and names the log line it must cause. The oversized table
    // is 5 << 20 = 5,242,880 blanks. Reading through the link to /dev/zero would never reach an
    // end, and opening a pipe without a writer would block, so a test that hangs here means the
    // file was opened without the checks.
    const struct
    {
        const char *name;
        std::function<void()> make;
        const char *said;
    } cases[] = {
        {"garbage", [&] { writeTable(root, QStringLiteral("en"), "\x01\x02 garbage"); },
         "Localizable\\.strings: line 1: malformed entry; the entries after it are not read \\(the built-in English"},
        {"too large", [&] { writeTable(root, QStringLiteral("en"), QByteArray(5 << 20, ' ')); },
         "Localizable\\.strings cannot be read \\(file too large\\); the built-in English texts are shown instead"},
        {"a link to an endless file", [&] { ASSERT_EQ(::symlink("/dev/zero", path.constData()), 0); },
         "Localizable\\.strings cannot be read \\(open: a symbolic link, not followed\\); the built-in English"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); },
         "Localizable\\.strings cannot be read \\(not a regular file\\); the built-in English"},
        {"a comment never closed", [&] { writeTable(root, QStringLiteral("en"), "\"休息\" = \"Rest\";\n/* \"设置\" = \"x\";\n"); },
         "Localizable\\.strings: line 2: comment never closed; the entries after it are not read"},
    };
    choose("en");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // symlink() and mkfifo() fail on an existing path, and writeTable() would otherwise write
        // into the pipe left by the case before.
        QFile::remove(table);
        c.make();
        // After the damage is done, so that the table is read anew for each case.
        Localization::setResourcesDirectory(root);
        TestSupport::ExpectWarning warning(QString::fromUtf8(c.said));
        EXPECT_EQ(L("休息"), QByteArray(c.name) == "a comment never closed" ? QStringLiteral("Rest") : QStringLiteral("Break"));
        // A Chinese character in the result would mean that the key was shown instead of a text.
        EXPECT_EQ(L("%@ 台显示器", QStringLiteral("2")).contains(QStringLiteral("台")), false);
        EXPECT_EQ(warning.matches(), 1);
    }
    QFile::remove(table);
}

// An English table that reads cleanly but lacks entries (cut off at an
// entry's end, or a stray comment opener swallowing entries up to the next
// comment's close) is filled from the built-in texts, its own texts first;
// one log line counts what was missing.
TEST(LocalizationTables, ShortEnglishTableIsFilledFromTheBuiltInTexts)
{
    // The English table compiled into the program as a Qt resource, from which the damaged copies
    // below are made.
    QFile builtIn(QStringLiteral(":/nimbrella/en.lproj/Localizable.strings"));
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    const QString full = QString::fromUtf8(builtIn.readAll());
    const QHash<QString, QString> texts = StringsFile::parse(full);
    QStringList lines = full.split(QLatin1Char('\n'));
    // Looks for the whole line, exactly as it stands in the table; a reworded entry gives -1 and
    // stops the test at the next check.
    const qsizetype paused = lines.indexOf(QStringLiteral("\"定时休息已暂停\" = \"Scheduled rests are paused\";"));
    // The entry has to stand behind the first 400 lines, so that the cut at 400 is sure to remove
    // it.
    ASSERT_GT(paused, 400);
    QStringList stray = lines;
    stray.insert(paused, QStringLiteral("/*"));
    // The same cut, but with an entry of its own that differs from the built-in text, to show
    // which one wins.
    QStringList changed = lines.mid(0, 400);
    changed << QStringLiteral("\"休息\" = \"Pause for now\";");
    const struct
    {
        const char *name;
        QString table;
    } cases[] = {
        {"cut at an entry's end", lines.mid(0, 400).join(QLatin1Char('\n'))},
        {"a stray comment opener", stray.join(QLatin1Char('\n'))},
        {"cut, with a text of its own", changed.join(QLatin1Char('\n'))},
        {"whole", full},
    };
    const QString root = TestSupport::scratchDirectory();
    UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeTable(root, QStringLiteral("en"), c.table.toUtf8());
        // Counts the built-in keys that the damaged table lacks, using the program's own parser,
        // so the expected number follows the table as it grows.
        qsizetype missing = 0;
        const QHash<QString, QString> installed = StringsFile::parse(c.table);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            missing += !installed.contains(it.key());
        Localization::setResourcesDirectory(root);
        // Made for the whole table too, where nothing is missing and the warning must not come.
        TestSupport::ExpectWarning counted(
            QStringLiteral("en\\.lproj/Localizable\\.strings lacks %1 of the %2 built-in English texts; the built-in texts stand in")
                .arg(missing)
                .arg(texts.size()));
        EXPECT_EQ(L("定时休息已暂停"), QStringLiteral("Scheduled rests are paused"));
        // A text in the installed table goes first; only a key it lacks takes the built-in text.
        EXPECT_EQ(L("休息"), installed.value(QStringLiteral("休息"), texts.value(QStringLiteral("休息"))));
        // A key that neither table knows is still shown as it is.
        EXPECT_EQ(L("没有这条"), QStringLiteral("没有这条"));
        // Other languages fall back to the filled English table too.
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("ja"));
        EXPECT_EQ(L("定时休息已暂停"), QStringLiteral("Scheduled rests are paused"));
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        // The English and the Japanese lookups together cause one line, or none for the whole
        // table.
        EXPECT_EQ(counted.matches(), missing > 0 ? 1 : 0);
    }
    // This test has no fixture to clean up after it, so it resets both settings itself.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}

namespace {

// The keys the sources hand to L and Lcount: every literal passed to them
// directly, and every literal with Chinese text, since keys kept in tables
// and passed on later are Chinese as well. Comments are skipped. Found by
// lexing rather than one pattern, so that L(QStringLiteral("…")), keys in
// char arrays and literals holding "//" are all seen.
struct SourceKeys
{
    // Maps each key to the name of a file it was found in, for the failure message. A key used in
    // several files keeps the one scanned last.
    QHash<QString, QString> fileOfKey;

    static SourceKeys scan()
    {
        SourceKeys keys;
        // The folders with the program's own code; tests are left out, as their made-up keys need
        // no translation.
        for (const char *folder : {"main", "platform", "wake-daemon"}) {
            QDirIterator it(QStringLiteral(NIMBRELLA_SOURCE_DIR "/") + QLatin1String(folder),
                            {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    keys.add(QString::fromUtf8(f.readAll()), QFileInfo(f.fileName()).fileName());
            }
        }
        return keys;
    }

    // Works in two passes. The first copies the code without comments and puts numbered markers in
    // place of literals; the second searches this copy. For example, L(QStringLiteral("x"))
    // becomes L(QStringLiteral(@0@)), the pattern captures 0, and literals[0] is the key "x".
    void add(const QString &text, const QString &file)
    {
        // The code with every literal replaced by "@n@", n indexing `literals`.
        QString code;
        QStringList literals;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                // Stops on the newline, which the loop's own step then passes. A comment that runs
                // to the end of the text has no newline and ends the scan.
                i = text.indexOf(QLatin1Char('\n'), i);
                if (i < 0)
                    break;
                code += QLatin1Char('\n');
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                i = text.indexOf(QLatin1String("*/"), i + 2);
                if (i < 0)
                    break;
                ++i;
                // A space takes the comment's place, so that the words on either side do not run
                // together.
                code += QLatin1Char(' ');
            } else if (c == QLatin1Char('\'')) {
                // A character literal ('"', '\'') must not open a string.
                qsizetype j = i + 1;
                // A backslash takes the next character with it, so the quote in '\'' does not end
                // the literal.
                while (j < text.size() && text[j] != QLatin1Char('\''))
                    j += text[j] == QLatin1Char('\\') ? 2 : 1;
                code += QLatin1String("' '");
                i = j;
            } else if (c == QLatin1Char('"') && i > 0 && text[i - 1] == QLatin1Char('R')) {
                // In a raw string the text between the quote and "(" is its delimiter. With the
                // delimiter re, the end mark is )re" and only that ends the literal; quotes and
                // backslashes inside are plain text.
                const qsizetype open = text.indexOf(QLatin1Char('('), i);
                const QString close = QLatin1Char(')') + text.mid(i + 1, open - i - 1) + QLatin1Char('"');
                const qsizetype end = text.indexOf(close, open);
                // The marker is written before the literal is appended, so that the size is the
                // index it is about to get.
                code += QStringLiteral("@%1@").arg(literals.size());
                literals << text.mid(open + 1, end - open - 1);
                // Leaves i on the closing quote; the loop's step moves past it.
                i = end + close.size() - 1;
            } else if (c == QLatin1Char('"')) {
                QString literal;
                qsizetype j = i + 1;
                for (; j < text.size() && text[j] != QLatin1Char('"'); ++j) {
                    // An escaped character is taken together with its backslash, so \" does not
                    // end the literal. \n becomes a real newline, as it is in the key at run time;
                    // other escapes give the character itself.
                    if (text[j] == QLatin1Char('\\') && j + 1 < text.size()) {
                        const QChar escaped = text[++j];
                        literal += escaped == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : escaped;
                    } else {
                        literal += text[j];
                    }
                }
                code += QStringLiteral("@%1@").arg(literals.size());
                literals << literal;
                i = j;
            } else {
                code += c;
            }
        }
        // Covers Han characters only; kana and Korean letters lie outside this range.
        static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9FFF}]"));
        // The lookbehind demands that L or Lcount is a whole name, so a function whose name merely
        // ends in L is not taken for it. The optional group lets the literal be wrapped in one of
        // three string helpers.
        static const QRegularExpression call(QStringLiteral(
            R"re((?<![A-Za-z0-9_])L(?:count)?\(\s*(?:QStringLiteral\(\s*|QString::fromUtf8\(\s*|QLatin1String\(\s*)?@(\d+)@)re"));
        // First the Chinese literals, wherever they stand, apart from those listed as data.
        for (const QString &literal : std::as_const(literals))
            if (han.match(literal).hasMatch() && !dataNotTexts().contains(literal))
                fileOfKey.insert(literal, file);
        // Then whatever is handed to L or Lcount directly, which also brings in keys without
        // Chinese characters.
        for (auto m = call.globalMatch(code); m.hasNext();)
            fileOfKey.insert(literals.at(m.next().captured(1).toInt()), file);
    }

    // Chinese literals that are stored data, not texts: the names under
    // which earlier versions saved styles, the languages' own names, shown
    // as they stand in every language, the cover text the self-check types
    // in as a person would, and the reminders and selections its reminder
    // checks write.
    static const QSet<QString> &dataNotTexts()
    {
        static const QSet<QString> names{QStringLiteral("原有休息样式"), QStringLiteral("原有休息樣式"), QStringLiteral("暮湖"),
                                         QStringLiteral("日本語"), QStringLiteral("简体中文"), QStringLiteral("繁體中文"),
                                         QStringLiteral("稍后回来\nBack soon"),
                                         QStringLiteral("项目资料"), QStringLiteral("打开文档，核对更新时间。\n提交前再确认一遍。"),
                                         QStringLiteral("  核对数据  "), QStringLiteral("核对数据"), QStringLiteral("会议事项"),
                                         QStringLiteral("会议事项\n"), QStringLiteral("第一行\n"), QStringLiteral("字"),
                                         QStringLiteral("保留这段正文"), QStringLiteral("周期检查")};
        return names;
    }
};

// A table entry "<key>#<plural category>" belongs to the key.
QString baseKey(const QString &entry)
{
    // Bound to the end and to the six category names, so "%@ 台显示器#one" becomes "%@ 台显示器" while
    // another "#" in a key stays.
    static const QRegularExpression plural(QStringLiteral("#(zero|one|two|few|many|other)$"));
    return QString(entry).remove(plural);
}

// The languages that must have a text for each key. English is the reference and Simplified
// Chinese may leave keys out, so tests that want those two add them.
const QStringList &translatedLanguages()
{
    static const QStringList languages{QStringLiteral("ja"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("ko"),
                                       QStringLiteral("zh-Hant")};
    return languages;
}

// Reads a table straight from the source tree and not through Localization, whose fallbacks would
// hide a missing entry.
QHash<QString, QString> shippedTable(const QString &language, QString *error = nullptr)
{
    return StringsFile::load(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources/") + language + QStringLiteral(".lproj/Localizable.strings"),
                             error);
}

} // namespace

// Every key the program passes to L has an English text.
TEST(Localization, EnglishTableCoversEveryKeyInTheSources)
{
    const auto english = shippedTable(QStringLiteral("en"));
    const SourceKeys sources = SourceKeys::scan();
    // The lexer sees the call forms a single pattern missed.
    EXPECT_TRUE(sources.fileOfKey.contains(QStringLiteral("请选择在线显示器及有效编号。")));
    EXPECT_TRUE(sources.fileOfKey.contains(QStringLiteral("月雾蓝")));
    QStringList missing;
    // The file name goes in front of the key, so that the sorted list groups the missing keys by
    // source file.
    for (auto it = sources.fileOfKey.cbegin(); it != sources.fileOfKey.cend(); ++it)
        if (!english.contains(it.key()))
            missing << QStringLiteral("%1: %2").arg(it.value(), it.key());
    // A hash has no fixed order; sorting keeps the message the same from run to run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "keys without English text (" << missing.size() << " of " << sources.fileOfKey.size()
                                   << "):\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
}

// Every language has a text for every key, with the placeholders the
// arguments fill; Simplified Chinese may leave a key to stand as its text.
TEST(Localization, EveryTableTranslatesEveryKeyWithItsPlaceholders)
{
    const SourceKeys sources = SourceKeys::scan();
    const auto english = shippedTable(QStringLiteral("en"));
    for (const QString &language : translatedLanguages() + QStringList{QStringLiteral("zh-Hans")}) {
        SCOPED_TRACE(language.toStdString());
        QString error;
        const auto table = shippedTable(language, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // A missing entry and an empty one both come back empty here, so one check finds either.
        if (language != QLatin1String("zh-Hans"))
            for (auto it = sources.fileOfKey.cbegin(); it != sources.fileOfKey.cend(); ++it)
                EXPECT_FALSE(table.value(it.key()).isEmpty()) << "no text: " << it.key().toStdString();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const QString key = baseKey(it.key());
            // Where English has no entry the key stands in as the reference, since it carries the
            // same placeholders.
            const QString reference = english.value(key, key);
            // Plural entries are checked by their base key: the English text for "%@ 台显示器" has one
            // "%@", so each form of it must have one too, or the number would be lost.
            EXPECT_EQ(it.value().count(QLatin1String("%@")), reference.count(QLatin1String("%@")))
                << it.key().toStdString() << " = " << it.value().toStdString();
        }
    }
}

// A table holds only keys some source still uses, so that a changed text
// leaves no stale translation behind.
TEST(Localization, TablesHoldOnlyKeysOfTheSources)
{
    // The opposite direction of the two tests before: from the tables back to the sources.
    const SourceKeys sources = SourceKeys::scan();
    for (const QString &language : translatedLanguages() + QStringList{QStringLiteral("en"), QStringLiteral("zh-Hans")}) {
        const auto table = shippedTable(language);
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            EXPECT_TRUE(sources.fileOfKey.contains(baseKey(it.key())))
                << language.toStdString() << ": not a key of the program: " << it.key().toStdString();
    }
}

// Choosing a language shows its table, and counted texts take the
// language's plural forms.
TEST(Localization, ChosenLanguageShowsItsTable)
{
    // Goes through Localization this time, as the program does, so the choice of table, its
    // reading and the plural forms are tested together.
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    const struct
    {
        const char *language;
        const char *settings;
        const char *oneDisplay;
        const char *twoDisplays;
    } cases[] = {
        {"en", "Settings…", "1 display", "2 displays"},
        {"ja", "設定…", "1 台のディスプレイ", "2 台のディスプレイ"},
        {"de", "Einstellungen …", "1 Bildschirm", "2 Bildschirme"},
        {"fr", "Réglages…", "1 écran", "2 écrans"},
        {"ko", "설정…", "디스플레이 1대", "디스플레이 2대"},
        {"zh-Hans", "设置…", "1 台显示器", "2 台显示器"},
        {"zh-Hant", "設定…", "1 台顯示器", "2 台顯示器"},
    };
    for (const auto &c : cases) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromUtf8(c.language));
        EXPECT_EQ(L("设置…"), QString::fromUtf8(c.settings)) << c.language;
        // English, German and French differ between 1 and 2, while the other four keep one wording
        // and only change the number.
        EXPECT_EQ(Lcount("%@ 台显示器", 1, {QStringLiteral("1")}), QString::fromUtf8(c.oneDisplay)) << c.language;
        EXPECT_EQ(Lcount("%@ 台显示器", 2, {QStringLiteral("2")}), QString::fromUtf8(c.twoDisplays)) << c.language;
    }
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}

// Row titles of the settings pages are in title case in English, as the
// rows around them are; the confirmation of a reset is named as its button.
TEST(Localization, EnglishRowTitlesAreInTitleCase)
{
    const auto english = shippedTable(QStringLiteral("en"));
    // Words that may be written small, though never as the first word of a title.
    static const QSet<QString> small{QStringLiteral("a"),  QStringLiteral("an"), QStringLiteral("and"),
                                     QStringLiteral("as"), QStringLiteral("at"), QStringLiteral("by"),
                                     QStringLiteral("for"), QStringLiteral("in"), QStringLiteral("of"),
                                     QStringLiteral("on"), QStringLiteral("or"), QStringLiteral("the"),
                                     QStringLiteral("to")};
    for (const char *key : {"稍后提醒间隔", "日程与提醒事项位置", "启用空闲切换", "空闲时长", "目标模式", "显示器场景", "事件类型"}) {
        // A key that is no longer in the table gives an empty title, which the check on the words
        // catches, so a renamed key cannot pass unnoticed.
        const QString title = english.value(QString::fromUtf8(key));
        const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_FALSE(words.isEmpty()) << key;
        // The first word must begin with a capital in any case; from the second on, a word from
        // the list above may be small.
        for (qsizetype i = 0; i < words.size(); ++i)
            EXPECT_TRUE(words[i].at(0).isUpper() || (i > 0 && small.contains(words[i])))
                << key << " = " << title.toStdString();
    }
    QString button = english.value(QStringLiteral("恢复初始设置…"));
    // Drops the ellipsis, which is a single character, so that "X…" on the button has to match
    // "X?" as the question.
    button.chop(1);
    EXPECT_EQ(english.value(QStringLiteral("恢复初始设置？")), button + QLatin1Char('?'));
}

// English texts name what a Linux desktop has, never another system's parts.
TEST(Localization, EnglishTextsSpeakOfThisSystem)
{
    const auto english = StringsFile::load(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources/en.lproj/Localizable.strings"));
    // The word boundaries keep words such as "Machine" from counting as a find.
    static const QRegularExpression foreign(QStringLiteral("macOS|\\bMacs?\\b|Finder|Night Shift|Touch ID"));
    // Only the texts are checked; the keys are not shown in English and may still hold such names.
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        EXPECT_FALSE(foreign.match(it.value()).hasMatch()) << it.key().toStdString() << " = " << it.value().toStdString();
    // English written straight into the sources (automation answers).
    static const QRegularExpression literal(QStringLiteral(R"re("([ -!#-~]*)")re"));
    // JSON files are read as well as the sources, as they too hold English texts in quotes.
    QDirIterator files(QStringLiteral(NIMBRELLA_SOURCE_DIR "/main"), {QStringLiteral("*.cpp"), QStringLiteral("*.json")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The pattern takes printable ASCII between two quotes, so literals with Chinese text are
        // passed over here.
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const QString found = m.next().captured(1);
            // A key of the diagnostics report's format, not a text.
            if (found == QLatin1String("macOSVersion"))
                continue;
            EXPECT_FALSE(foreign.match(found).hasMatch()) << QFileInfo(f.fileName()).fileName().toStdString() << ": "
                                                          << found.toStdString();
        }
    }
}

// "zh-Hans" gives the Chinese interface from the shipped tables: texts come
// back as their keys, keys that only name a text come back as that text,
// and nothing falls through to English.
TEST(Localization, SimplifiedChineseGivesTheChineseInterface)
{
    const QString resources = QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources");
    Localization::setResourcesDirectory(resources);
    UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QStringLiteral("zh-Hans"));
    // The English table serves as the list of keys; the Chinese one is read directly, to compare
    // with what L makes of it.
    const auto english = StringsFile::load(resources + QStringLiteral("/en.lproj/Localizable.strings"));
    QString error;
    const auto chinese = StringsFile::load(resources + QStringLiteral("/zh-Hans.lproj/Localizable.strings"), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    EXPECT_EQ(L("设置…"), QStringLiteral("设置…"));
    EXPECT_EQ(L("退出 Nimbrella"), QStringLiteral("退出 Nimbrella"));
    // From here on come keys that name a text instead of being one; the table must supply what
    // they stand for.
    EXPECT_EQ(L("品牌名称"), QStringLiteral("Nimbrella"));
    EXPECT_EQ(L("快捷键页签"), QStringLiteral("快捷键"));
    EXPECT_EQ(L("遮罩默认文字"), QStringLiteral("该让眼睛休息一下了"));
    // Texts that do end in "名称" or "按钮" (name fields' labels and a
    // message, a switch about the button), not keys that name a text.
    const QSet<QString> namingTexts{QStringLiteral("提醒名称"), QStringLiteral("请输入不超过 %@ 个字符的提醒名称"),
                                    QStringLiteral("自动隐藏恢复按钮"), QStringLiteral("样式名称"),
                                    QStringLiteral("文字按钮")};
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const QString shown = L(it.key());
        // The expected value is the table's text or else the key. If a lookup fell through to
        // English, the two would differ.
        EXPECT_EQ(shown, chinese.value(it.key(), it.key())) << it.key().toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("Mac"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("岚帷"))) << "the product is Nimbrella: " << shown.toStdString();
        // A result with one of these three endings is most likely a naming key without its text;
        // the set above lists the real texts that end so.
        if (!namingTexts.contains(shown))
            EXPECT_FALSE(shown.endsWith(QStringLiteral("页签")) || shown.endsWith(QStringLiteral("名称"))
                         || shown.endsWith(QStringLiteral("按钮")))
                << shown.toStdString();
    }
    // The other way round: an entry whose key English does not know would never be shown.
    for (auto it = chinese.cbegin(); it != chinese.cend(); ++it)
        EXPECT_TRUE(english.contains(it.key())) << "not a key of the program: " << it.key().toStdString();

    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}

// A text that sends the reader to another page names that tab, and the
// section in it, as they are titled, in every language.
TEST(Localization, PointersNameTabsAndSectionsAsTitled)
{
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    // Joins the translated tab and section titles in the form that the texts use, so a renamed
    // title fails here until the text that points to it follows.
    const auto arrow = [](const char *tab, const char *section) {
        return L(QString::fromUtf8(tab)) + QStringLiteral(" → ") + L(QString::fromUtf8(section));
    };
    for (const QString &language : translatedLanguages() + QStringList{QStringLiteral("en"), QStringLiteral("zh-Hans")}) {
        SCOPED_TRACE(language.toStdString());
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), language);
        // Built inside the loop, because L has to run again after each change of language. The
        // third text gets its titles as arguments, the other two have them written out in each
        // translation.
        const struct
        {
            QString pointer;
            QStringList names;
        } cases[] = {
            {L("「跟随全局」使用「设置 → 内容」中的休息画面全局设置。"), {L("跟随全局"), QStringLiteral("→ ") + L("内容来源")}},
            {L("关闭 Nimbrella 提醒时，休息期间的提醒会在结束休息后汇总。开启恢复验证时，内容按「通用 → 退出休息」设置显示。"),
             {arrow("通用", "退出休息")}},
            {L(QStringLiteral("在「%@ → %@」选择当前范围包含的显示器。"), L(QStringLiteral("屏幕遮罩")), L(QStringLiteral("显示器"))),
             {arrow("屏幕遮罩", "显示器")}},
        };
        for (const auto &c : cases)
            for (const QString &name : c.names)
                EXPECT_TRUE(c.pointer.contains(name)) << c.pointer.toStdString() << " does not name " << name.toStdString();
    }
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}

// The icon sits in the panel's tray: no language calls its place a menu bar.
TEST(Localization, TextsCallThePanelTrayByItsName)
{
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    // Supplies the keys only; the texts themselves come from L in the language being checked.
    const auto english = shippedTable(QStringLiteral("en"));
    // What each language would call a menu bar, the wording that must not appear.
    const QHash<QString, QString> menuBar{{QStringLiteral("en"), QStringLiteral("menu bar")},
                                          {QStringLiteral("de"), QStringLiteral("Menüleiste")},
                                          {QStringLiteral("fr"), QStringLiteral("barre des menus")},
                                          {QStringLiteral("ja"), QStringLiteral("メニューバー")},
                                          {QStringLiteral("ko"), QStringLiteral("메뉴 막대")},
                                          {QStringLiteral("zh-Hant"), QStringLiteral("選單列")},
                                          {QStringLiteral("zh-Hans"), QStringLiteral("菜单栏")}};
    for (auto language = menuBar.cbegin(); language != menuBar.cend(); ++language) {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), language.key());
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            // An entry with a plural suffix is asked for by its base key, since that is the key a
            // translation is sure to know.
            const QString shown = L(baseKey(it.key()));
            // Upper and lower case are treated alike, so the term is also found at the start of a
            // sentence or in a title.
            EXPECT_FALSE(shown.contains(language.value(), Qt::CaseInsensitive))
                << language.key().toStdString() << ": " << shown.toStdString();
        }
    }
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(QString());
}

// The mode editor's switches sit side by side: one capitalisation for all.
TEST(Localization, ModeSwitchesShareOneCapitalisation)
{
    const auto english = shippedTable(QStringLiteral("en"));
    for (const char *key : {"暂停提醒", "暂停定时休息", "暂停系统计划", "保持 Mac 唤醒"}) {
        const QString text = english.value(QString::fromUtf8(key));
        // A key without an English text would otherwise pass on to the word check with nothing to
        // compare.
        ASSERT_FALSE(text.isEmpty()) << key;
        // Stricter than the check of the row titles: no small words are excused here, each one has
        // to begin with a capital.
        for (const QString &word : text.split(QLatin1Char(' ')))
            EXPECT_TRUE(word.front().isUpper()) << text.toStdString();
    }
}
