// Every control of a settings window or sheet lies inside it and shows
// whole, in every interface language. The suite runs once on a screen of
// 96 dots per inch and once at 192 (see CMakeLists.txt).
#include "main/restore/NimboPINField.h"
#include "main/restore/NimboPINSetupSheet.h"
#include "main/settings/HealthReminderEditor.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/NimboRestoreProtectionOptions.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsTabBar.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/LayoutFit.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const char *const kLanguages[] = {"en", "de", "fr", "ja", "ko", "zh-Hans", "zh-Hant"};

struct SettingsLayout : ::testing::Test
{
    SettingsLayout() : defaults(TestSupport::freshDefaults())
    {
        previousResources = Localization::resourcesDirectory();
        Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    }
    ~SettingsLayout() override
    {
        UserDefaults::standard().remove(QStringLiteral("appLanguage"));
        Localization::setResourcesDirectory(previousResources);
    }
    static void choose(const char *language)
    {
        UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    static std::string dpi()
    {
        return std::to_string(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    }

    // A new custom reminder (once, delivered as a screen overlay) as it
    // opens on a window.
    HealthReminderEditor *openNewReminder(QWidget &host)
    {
        host.resize(900, 600);
        host.show();
        HealthReminder reminder = HealthReminder::newCustomReminder(Clock::referenceSeconds(clock.now()));
        auto *editor = new HealthReminderEditor(clock, reminder, NimboReminderDelivery::screenOverlay, true, false, false);
        editor->present(&host, {});
        settle();
        return editor;
    }

    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults;
    QString previousResources;
};

} // namespace

// The check itself: rows squeezed below their text's height inside a short
// window, and a row cut by the bottom of a scroll area in a window that
// could still grow, are each reported; scrolling to them excuses only the
// second, and only by default.
TEST_F(SettingsLayout, TheCheckSeesRowsCutInHeight)
{
    QWidget squeezed;
    auto *rows = new QVBoxLayout(&squeezed);
    for (const char *text : {"First row", "Second row", "Third row"})
        rows->addWidget(new QLineEdit(QString::fromLatin1(text), &squeezed));
    squeezed.setFixedSize(300, 30);
    squeezed.show();
    settle();
    const QStringList short_ = LayoutFit::problems(&squeezed);
    EXPECT_EQ(short_.filter(QStringLiteral(" tall, needs ")).size(), 3) << short_.join(QLatin1Char('\n')).toStdString();

    QWidget sheet;
    auto *panel = new QVBoxLayout(&sheet);
    auto *scroll = new QScrollArea(&sheet);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget;
    auto *formRows = new QVBoxLayout(form);
    for (int i = 0; i < 12; ++i)
        formRows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), form));
    scroll->setWidget(form);
    panel->addWidget(scroll);
    sheet.resize(300, 120);
    sheet.show();
    settle();
    EXPECT_EQ(LayoutFit::problems(&sheet), QStringList());
    const QStringList cut = LayoutFit::problems(&sheet, LayoutFit::Scrolling::none);
    EXPECT_FALSE(cut.filter(QStringLiteral("cut by the bottom of a scroll area")).isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(cut.filter(QStringLiteral("\"Row 11\" at")).isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}

// A new reminder switched to "By Interval" shows its longer rows whole: the
// sheet grows to them, without scrolling where the screen has the room.
TEST_F(SettingsLayout, NewReminderByIntervalShowsEveryControl)
{
    for (const char *language : kLanguages) {
        SCOPED_TRACE(std::string(language) + " at " + dpi() + " dpi");
        choose(language);
        QWidget host;
        HealthReminderEditor *editor = openNewReminder(host);
        QComboBox *schedule = editor->schedule();
        schedule->setCurrentIndex(schedule->findData(QStringLiteral("interval")));
        emit schedule->activated(schedule->currentIndex());
        settle();
        const QStringList problems = LayoutFit::problems(editor, LayoutFit::Scrolling::none);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        SettingsSheet::end(editor, 0);
        settle();
    }
}

// A new reminder as it first opens: the delivery choices draw their names
// themselves, and each shows whole; so does the last row, which the
// taller lines of Chinese and Japanese text once pushed half below the
// sheet's bottom.
TEST_F(SettingsLayout, NewReminderAsFirstOpenedShowsEveryControl)
{
    for (const char *language : kLanguages) {
        SCOPED_TRACE(std::string(language) + " at " + dpi() + " dpi");
        choose(language);
        QWidget host;
        HealthReminderEditor *editor = openNewReminder(host);
        const QStringList problems = LayoutFit::problems(editor, LayoutFit::Scrolling::none);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        SettingsSheet::end(editor, 0);
        settle();
    }
}

// The configuration page with a connected folder and a synchronised
// configuration: the hint wraps, and every button shows.
TEST_F(SettingsLayout, ConfigurationPageWithAFolderShowsEveryControl)
{
    NimboConfigurationProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("Büro am Nachmittag");
    profile.savedAt = Clock::referenceSeconds(clock.now());
    for (const char *language : kLanguages) {
        SCOPED_TRACE(std::string(language) + " at " + dpi() + " dpi");
        choose(language);
        NimbrellaSettings settings(clock, displays, *defaults);
        settings.configurationFolderName = QStringLiteral("Nimbrella-Konfigurationen");
        settings.configurationProfiles = {profile};
        settings.synchronizedConfigurationIDs = {profile.id};
        settings.synchronizedConfigurationBookmark = QByteArray("folder");
        settings.window()->show();
        settings.openConfigurationPane();
        settle();
        const QStringList problems = LayoutFit::problems(settings.window());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        settings.window()->hide();
    }
}

// The keyboard protection rows, with the session's keyboard hold offered or
// not: the status beside "Keyboard Grab" reads on one line where the row has
// room for it, and every control shows whole, at every width the window may
// take on a small or scaled output.
TEST_F(SettingsLayout, KeyboardProtectionStatusReadsOnOneLine)
{
    for (const char *language : kLanguages) {
        choose(language);
        // Offered, not offered, and refused by the user in the desktop.
        for (const auto &[offered, refused] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}}) {
            for (const int width : {1100, 760}) {
                SCOPED_TRACE(std::string(language) + (refused ? ", refused" : offered ? ", offered" : ", not offered") + ", "
                             + std::to_string(width) + " wide at " + dpi() + " dpi");
                NimbrellaSettings settings(clock, displays, *defaults);
                settings.window()->show();
                settings.selectGeneral();
                settings.syncKeyboardProtection(true, offered, refused);
                settings.window()->resize(width, 800);
                settle();
                const QLabel *status = settings.restoreProtection->keyboardAccessStatus;
                ASSERT_TRUE(status->isVisibleTo(settings.window()));
                EXPECT_LT(status->height(), 2 * status->fontMetrics().height()) << status->text().toStdString() << " wraps";
                EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()));
                const QStringList problems = LayoutFit::problems(settings.window());
                EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
                settings.window()->hide();
            }
        }
    }
}

// Set PIN as it opens: every digit box whole and every row at its text's
// height, in the taller lines of Chinese, Japanese and Korean too.
TEST_F(SettingsLayout, SetPINShowsEveryDigitBoxWhole)
{
    for (const char *language : kLanguages) {
        SCOPED_TRACE(std::string(language) + " at " + dpi() + " dpi");
        choose(language);
        QWidget host;
        host.resize(900, 600);
        host.show();
        auto *sheet = new NimboPINSetupSheet(6, false, [](const QString &, int) { return true; });
        SettingsSheet::begin(&host, sheet, [](int) {});
        settle();
        for (const NimboPINField *field : sheet->findChildren<NimboPINField *>())
            EXPECT_GE(field->width(), field->sizeHint().width()) << field->accessibleName().toStdString();
        const QStringList problems = LayoutFit::problems(sheet, LayoutFit::Scrolling::none);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        SettingsSheet::end(sheet, 0);
        settle();
    }
}

// The style editor's text section, its advanced settings folded and open:
// their title whole in every language, the font box asking no more than its
// fixed width.
TEST_F(SettingsLayout, StyleEditorTextSectionShowsEveryControl)
{
    for (const char *language : kLanguages) {
        SCOPED_TRACE(std::string(language) + " at " + dpi() + " dpi");
        choose(language);
        QMainWindow host;
        host.resize(900, 600);
        host.show();
        auto editor = std::make_unique<NimboDisplayStyleEditor>(clock, *defaults, NimboDisplayStyle(QStringLiteral("Look")), false, true);
        editor->present(&host, [] {});
        settle();
        editor->selectSection(NimboDisplayStyleEditor::Section::text);
        settle();
        editor->textVisible()->click();
        settle();
        QDialog *sheet = SettingsSheet::attachedSheet(&host);
        ASSERT_TRUE(sheet);
        QStringList problems = LayoutFit::problems(sheet);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        for (SettingsDisclosure *disclosure : sheet->findChildren<SettingsDisclosure *>())
            if (disclosure->isVisibleTo(sheet))
                disclosure->toggle()->click();
        settle();
        problems = LayoutFit::problems(sheet);
        EXPECT_TRUE(problems.isEmpty()) << "expanded: " << problems.join(QLatin1Char('\n')).toStdString();
        sheet->done(0);
        settle();
    }
}

// With the desktop's text half as large again (15 points where it is
// usually 10), every page of Settings, in its fixed size, shows its controls
// whole, scrolling where a page is longer than the window.
TEST_F(SettingsLayout, EveryPageShowsEveryControlWithALargeDesktopFont)
{
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    QFont large = before;
    large.setPointSizeF(15);
    QApplication::setFont(large);
    for (const char *language : {"en", "de"}) {
        choose(language);
        NimbrellaSettings settings(clock, displays, *defaults);
        settings.window()->show();
        for (QAction *tab : settings.toolbar()->actions()) {
            if (tab->isSeparator() || !tab->isVisible())
                continue;
            tab->trigger();
            settle();
            const QStringList problems = LayoutFit::problems(settings.window());
            EXPECT_TRUE(problems.isEmpty()) << language << " at " << dpi() << " dpi, " << tab->text().toStdString() << ":\n"
                                            << problems.join(QLatin1Char('\n')).toStdString();
        }
        settings.window()->hide();
    }
}

// Every tab of Settings shows whole in the window, at the usual desktop font
// and one half as large again, in every language: none is left to the
// toolbar's overflow button.
TEST_F(SettingsLayout, EveryTabShowsWholeInTheWindow)
{
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    for (const qreal points : {10.0, 15.0}) {
        QFont desktop = before;
        desktop.setPointSizeF(points);
        QApplication::setFont(desktop);
        for (const char *language : kLanguages) {
            SCOPED_TRACE(std::string(language) + " at " + dpi() + " dpi, " + std::to_string(int(points)) + " pt");
            choose(language);
            NimbrellaSettings settings(clock, displays, *defaults);
            settings.window()->show();
            settle();
            const QRect inside = settings.window()->rect();
            const auto *extension = settings.toolbar()->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
            EXPECT_FALSE(extension && extension->isVisible()) << "tabs behind the overflow button";
            for (QAction *tab : settings.toolbar()->actions()) {
                const QWidget *button = settings.toolbar()->widgetForAction(tab);
                ASSERT_NE(button, nullptr);
                const QRect at(button->mapTo(settings.window(), QPoint()), button->size());
                EXPECT_TRUE(button->isVisible() && inside.contains(at))
                    << tab->text().toStdString() << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
                    << at.height() << (button->isVisible() ? "" : " hidden");
                const QFontMetrics metrics(button->font());
                for (const QString &line : static_cast<const QToolButton *>(button)->text().split(QLatin1Char('\n')))
                    EXPECT_LE(metrics.horizontalAdvance(line), at.width()) << line.toStdString() << " cut";
            }
            settings.window()->hide();
        }
    }
}
