/*
 * Drives the style settings pane through its own calls and checks the outcome in the style
 * library, the sheet attached to the window and the recorded previews. Each test starts from fresh
 * defaults, fills the library, puts a pane into the main window and then calls the methods behind
 * its buttons and menus directly. Much of the work is deferred: closing a sheet, rebuilding a page
 * and deleting widgets finish only once posted events have run, so tests call settle() before
 * looking at the result. Pickers and the handed-in section are checked on the display page,
 * reached by setting section index 1 and then calling changeSection().
 */
#include "main/media/NimboMediaAsset.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/SettingsSubsectionBar.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboDisplaySettingsRow.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/style-editor/NimboStyleNameEditor.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Shared setup for the pane tests. A test adds its styles first and calls makePane() afterwards,
// so the pane is built on a filled library; tests that look at sheets also show the window.
class StyleLibraryPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_unique<NimboDisplayStyleLibrary>(*defaults);
        window.resize(760, 600);
    }
    void TearDown() override
    {
        // A test may end with a sheet still up, such as an alert or a file panel. It is finished
        // here, and the deferred deletes are run while the library, clock and defaults still
        // exist.
        if (QDialog *sheet = SettingsSheet::attachedSheet(&window))
            sheet->done(0);
        settle();
    }

    // The window takes ownership of the pane, so callers must not keep the pointer past a second
    // makePane() call: setCentralWidget() schedules the earlier pane for deletion. Previews land
    // in the previews list instead of on a screen.
    NimboDisplayStyleSettings *makePane(const NimboDisplayStyleSettings::Displays &displays = {})
    {
        auto *pane = new NimboDisplayStyleSettings(
            *library, displays,
            [this](const NimboDisplayStyle &style, const std::optional<QString> &display, bool samples) {
                // A preview without a display is recorded with an empty display string, so the
                // record needs no optional.
                previews.append({style.name, display.value_or(QString()), samples});
            },
            clock, *defaults);
        window.setCentralWidget(pane);
        return pane;
    }

    // Saves a style and returns the local copy, whose id the tests use for defaults, assignments,
    // moves and comparisons.
    NimboDisplayStyle addStyle(const QString &name, NimboStyle kind = NimboStyle::frosted)
    {
        NimboDisplayStyle style(name);
        style.background = kind;
        library->save(style);
        return style;
    }

    // Runs pending work to its end without an event loop. Outside a running loop processEvents()
    // does not deliver deleteLater() requests, so these are sent explicitly first. Handling one
    // event can post another, for example a closed sheet that then deletes itself, hence three
    // rounds instead of one.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    struct Preview
    {
        QString name, display;
        bool samples;
    };

    // Declaration order matters here. Members are destroyed in reverse, so the window and the pane
    // inside it go before the clock, the library and the defaults that the pane was given.
    std::unique_ptr<UserDefaults> defaults = TestSupport::freshDefaults();
    std::unique_ptr<NimboDisplayStyleLibrary> library;
    FakeClock clock;
    QMainWindow window;
    QList<Preview> previews;
};

TEST_F(StyleLibraryPaneTest, DetailLinesNameKindDefaultDisplaysAndAbsentAssignments)
{
    const NimboDisplayStyle unused = addStyle(QStringLiteral("Unused"), NimboStyle::solid);
    const NimboDisplayStyle main = addStyle(QStringLiteral("Main"), NimboStyle::ribbed);
    library->setDefault(main.id);
    // This display is not among those handed to the pane below, so it has to appear as not
    // connected instead of being dropped from the line.
    library->assign(main.id, QStringLiteral("GONE"));
    NimboDisplayStyleSettings *pane = makePane({{QStringLiteral("A"), QStringLiteral("Left")},
                                                {QStringLiteral("B"), QStringLiteral("Right")}});
    EXPECT_EQ(pane->libraryDetail(unused), L("纯色遮罩") + QStringLiteral(" · ") + L("未分配"));
    // Neither connected display has an assignment, so both follow the default style and count as
    // its displays: 2, Left and Right. The assignment to GONE adds the last part with a count of
    // 1.
    EXPECT_EQ(pane->libraryDetail(main), QStringList({L("竖纹玻璃"), L("默认样式"),
                                                      L("%@ 台显示器 · %@", {QStringLiteral("2"), QStringLiteral("Left, Right")}),
                                                      Lcount("%@ 台显示器未连接", 1, {QStringLiteral("1")})})
                                             .join(QStringLiteral(" · ")));
}

TEST_F(StyleLibraryPaneTest, StaleAssignmentCountsAsNoAssignmentEverywhere)
{
    const NimboDisplayStyle main = addStyle(QStringLiteral("Main"));
    library->setDefault(main.id);
    // An assignment to a style that no longer exists, as an older or edited
    // settings file may hold it.
    const QString key = QString::fromLatin1(NimboDisplayStyleLibrary::kDefaultsKey);
    // Only the assignments are replaced in the stored document, so the saved style and the default
    // choice stay as the library wrote them.
    QVariantMap document = defaults->dictionaryValue(key);
    document.insert(QStringLiteral("displays"),
                    QVariantMap{{QStringLiteral("A"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}});
    defaults->setValue(key, document);
    // Built anew so that the edited document is what gets read. This has to come before
    // makePane(), which hands the current library object to the pane.
    library = std::make_unique<NimboDisplayStyleLibrary>(*defaults);
    NimboDisplayStyleSettings *pane = makePane({{QStringLiteral("A"), QStringLiteral("Left")}});
    pane->section()->setSelectedIndex(1);
    pane->changeSection();
    QComboBox *picker = pane->stylePickers().value(QStringLiteral("A"));
    ASSERT_TRUE(picker);
    // Index 0 is what a display without an assignment shows, so the unknown id must not leave the
    // picker blank or on some other style.
    EXPECT_EQ(picker->currentIndex(), 0);
    pane->previewDisplay(QStringLiteral("A"));
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0].name, QStringLiteral("Main"));
    // The covers follow the default style too.
    ASSERT_TRUE(library->style(QStringLiteral("A")));
    EXPECT_EQ(library->style(QStringLiteral("A"))->id, main.id);
    EXPECT_EQ(pane->libraryDetail(main), L("透明磨砂") + QStringLiteral(" · ") + L("默认样式") + QStringLiteral(" · ")
                                             + Lcount("%@ 台显示器 · %@", 1, {QStringLiteral("1"), QStringLiteral("Left")}));
}

TEST_F(StyleLibraryPaneTest, NewStyleStartsFromTheBaseLookOfItsKind)
{
    NimboDisplayStyle current(QStringLiteral("Now"));
    current.background = NimboStyle::ribbed;
    current.appearance.ribbedWidth = 12;
    current.text.enabled = false;
    current.text.customText = QStringLiteral("words");
    // The draft keeps the kind of the current style but none of its adjustments: a ribbed width of
    // 12 goes back to the base value 34, and the custom text is dropped.
    NimboDisplayStyle draft = NimboDisplayStyleSettings::newStyleDraft(current);
    EXPECT_EQ(draft.appearance.ribbedWidth, 34);
    EXPECT_TRUE(draft.appearance.ribbedCondensation);
    EXPECT_DOUBLE_EQ(draft.appearance.ribbedTransparency, 0.1);
    EXPECT_FALSE(draft.text.customText.has_value());

    current.background = NimboStyle::media;
    draft = NimboDisplayStyleSettings::newStyleDraft(current);
    EXPECT_EQ(draft.appearance.mediaAsset, NimboMediaAsset::rockyMountainStars());
    current.background = NimboStyle::solid;
    EXPECT_EQ(NimboDisplayStyleSettings::newStyleDraft(current).appearance.color, (NimboColor{0.048, 0.054, 0.066}));
}

TEST_F(StyleLibraryPaneTest, ExportFileNames)
{
    // Slashes and colons become spaces and blanks at the ends are removed, so "Day/Night" gives
    // "Day Night". The third name has nothing left after that and falls back to the fixed name.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Day/Night"), QStringLiteral("Day Night.nimbrellastyle")},
        {QStringLiteral("a:b"), QStringLiteral("a b.nimbrellastyle")},
        {QStringLiteral(" / : "), QStringLiteral("Nimbrella.nimbrellastyle")},
        {QStringLiteral("Calm"), QStringLiteral("Calm.nimbrellastyle")},
    };
    for (const auto &[name, file] : cases)
        EXPECT_EQ(NimboDisplayStyleSettings::exportFileName(name), file) << name.toStdString();
}

TEST_F(StyleLibraryPaneTest, EditorOpensOnceAndCancelLeavesTheLibraryUnchanged)
{
    const NimboDisplayStyle main = addStyle(QStringLiteral("Main"));
    NimboDisplayStyleSettings *pane = makePane();
    window.show();
    // The whole list is kept, so the comparison at the end would catch a changed, reordered or
    // added style alike.
    const QList<NimboDisplayStyle> before = library->styles();
    pane->duplicateStyle(main.id);
    ASSERT_TRUE(pane->editor());
    EXPECT_EQ(pane->editor()->draft().name, L("%@ 副本", {QStringLiteral("Main")}));
    // A duplicate needs an id of its own, otherwise saving it would stand for the original style.
    EXPECT_NE(pane->editor()->draft().id, main.id);
    NimboDisplayStyleEditor *first = pane->editor();
    pane->newStyle(); // refused while an editor is open
    EXPECT_EQ(pane->editor(), first);
    first->close();
    // The pane forgets its editor only after the close has been worked through, so editor() is
    // checked after this.
    settle();
    EXPECT_FALSE(pane->editor());
    EXPECT_EQ(library->styles(), before);
}

TEST_F(StyleLibraryPaneTest, SavingAnEditorForADisplayAddsAndAssignsTheStyle)
{
    NimboDisplayStyleSettings *pane = makePane({{QStringLiteral("A"), QStringLiteral("Left")}});
    window.show();
    // Whoever held things back while the sheet was up hears when it has gone.
    QList<bool> sheetGoneWhenClosed;
    pane->onEditorClosed = [&] {
        // Records true only if no sheet is attached and no modal widget is left at the moment of
        // the call. The later comparison with a list of one true also proves that the callback ran
        // exactly once.
        sheetGoneWhenClosed << (!SettingsSheet::attachedSheet(&window) && !QApplication::activeModalWidget());
    };
    // The library is still empty, so this also covers a display that has no saved style to copy.
    // The draft takes its name from the display's label, not from its key.
    pane->duplicateForDisplay(QStringLiteral("A"));
    ASSERT_TRUE(pane->editor());
    EXPECT_EQ(pane->editor()->draft().name, L("%@ 的样式", {QStringLiteral("Left")}));
    const QUuid id = pane->editor()->draft().id;
    pane->editor()->save();
    settle();
    EXPECT_EQ(sheetGoneWhenClosed, QList<bool>{true});
    ASSERT_EQ(library->styles().size(), 1);
    EXPECT_EQ(library->styles().first().id, id);
    // Saving did two things: it added the draft under the id it already had, and it assigned that
    // id to the display the editor was opened for.
    EXPECT_EQ(library->assignments().value(QStringLiteral("A")), id);
}

TEST_F(StyleLibraryPaneTest, MoveRenameAndDelete)
{
    const NimboDisplayStyle a = addStyle(QStringLiteral("A"));
    const NimboDisplayStyle b = addStyle(QStringLiteral("B"));
    library->setDefault(a.id);
    NimboDisplayStyleSettings *pane = makePane();
    window.show();
    // The order was A, B and is now B, A. The later checks rely on this when they look for the
    // renamed style at the end of the list.
    pane->moveStyle(b.id, int(NimboDisplayStyleLibrary::Move::top));
    EXPECT_EQ(library->styles().first().id, b.id);
    pane->moveStyle(b.id, int(NimboDisplayStyleLibrary::Move::up)); // already first: nothing
    EXPECT_EQ(library->styles().first().id, b.id);

    pane->renameStyle(a.id);
    auto *rename = qobject_cast<NimboStyleNameEditor *>(SettingsSheet::attachedSheet(&window));
    ASSERT_TRUE(rename);
    // A name of nothing but white space counts as empty and cannot be saved, while blanks around a
    // real name are cut off when saving.
    rename->nameField()->setText(QStringLiteral("   \n"));
    EXPECT_FALSE(rename->saveButton()->isEnabled());
    rename->nameField()->setText(QStringLiteral("  Renamed  "));
    rename->saveName();
    settle();
    EXPECT_EQ(library->styles().last().name, QStringLiteral("Renamed"));
    // Renaming changes neither the id nor the place in the list, so assignments and the default
    // choice still point to the same style.
    EXPECT_EQ(library->styles().last().id, a.id);

    pane->deleteStyle(a.id); // the default: asks with the detail line
    auto *confirm = SettingsSheet::attachedSheet(&window);
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->findChildren<QLabel *>().size() >= 2);
    // Code 0 is QDialog::Rejected, the same as cancelling, so both styles must still be there
    // afterwards.
    confirm->done(0);
    settle();
    EXPECT_EQ(library->styles().size(), 2);
}

TEST_F(StyleLibraryPaneTest, ImportOpensTheEditorAndBadFilesShowTheError)
{
    NimboDisplayStyleSettings *pane = makePane();
    window.show();
    const QString folder = TestSupport::scratchDirectory();
    NimboDisplayStyle shared(QStringLiteral("Shared"));
    const QString good = folder + QStringLiteral("/good.nimbrellastyle");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shared.shareData());
    file.close();
    pane->importStyleFile(good);
    settle();
    ASSERT_TRUE(pane->editor());
    // The draft gets a new id instead of the one in the file, so importing a style that is already
    // in the library cannot replace it.
    EXPECT_NE(pane->editor()->draft().id, shared.id);
    EXPECT_EQ(pane->editor()->saveButton()->text(), L("导入样式"));
    pane->editor()->close();
    settle();

    const QString big = folder + QStringLiteral("/big.nimbrellastyle");
    QFile large(big);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // These bytes are no style either, yet the message expected below is the one about size, so
    // the size is judged before the content.
    large.write(QByteArray(70000, 'x'));
    large.close();
    pane->importStyleFile(big);
    settle();
    auto *alert = qobject_cast<QMessageBox *>(SettingsSheet::attachedSheet(&window));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), L("无法导入样式"));
    EXPECT_EQ(alert->informativeText(), L("样式文件过大。"));
    // Wide enough for its title, which a window manager would cut otherwise.
    QFont bold = alert->font();
    // Measured in bold, the wider case, because title bars often draw the title that way.
    bold.setBold(true);
    EXPECT_GT(alert->sizeHint().width(), QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + 150);
    // A second failure while the first alert shows adds no sheet.
    pane->importStyleFile(big);
    settle();
    // The same pointer shows that the first alert stayed up and was not swapped for a new one.
    EXPECT_EQ(SettingsSheet::attachedSheet(&window), alert);
}

TEST_F(StyleLibraryPaneTest, ExportWritesAShareFileThatReadsBack)
{
    const NimboDisplayStyle a = addStyle(QStringLiteral("Export Me"), NimboStyle::solid);
    NimboDisplayStyleSettings *pane = makePane();
    const QString path = TestSupport::scratchDirectory() + QStringLiteral("/out.nimbrellastyle");
    // With a path the file is written at once and the result tells whether that worked. Without
    // one, as further below, the call opens a save panel first.
    ASSERT_TRUE(pane->exportStyle(a.id, path));
    const std::optional<NimboDisplayStyle> read = NimboDisplayStyle::readShareFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, QStringLiteral("Export Me"));
    EXPECT_EQ(read->background, NimboStyle::solid);

    // The save panel proposes the file in the home folder, as the import
    // panel opens there, not in whatever folder the program was started from.
    window.show();
    pane->exportStyle(a.id);
    settle();
    auto *panel = qobject_cast<QFileDialog *>(SettingsSheet::attachedSheet(&window));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->directory().absolutePath(), QDir::home().absolutePath());
    // first() must not be called on an empty list, so the test stops here if the panel proposes no
    // file.
    ASSERT_FALSE(panel->selectedFiles().isEmpty());
    EXPECT_EQ(panel->selectedFiles().first(), QDir::home().filePath(QStringLiteral("Export Me.nimbrellastyle")));
}

TEST_F(StyleLibraryPaneTest, DisplayNumbersAndFailedNumberChange)
{
    NimboDisplayStyleSettings *pane = makePane({{QStringLiteral("A"), QStringLiteral("Left")},
                                                {QStringLiteral("B"), QStringLiteral("Right")}});
    window.show();
    QList<std::pair<QString, int>> asked;
    // Stands in for the owner, which decides about numbers. A returned text means the change was
    // refused and is the message to show; this one refuses every request.
    pane->onDisplayNumberChange = [&asked](const QString &key, int number) -> std::optional<QString> {
        asked.append({key, number});
        return QStringLiteral("taken");
    };
    // Only the first display gets a number, so the picker of the second must fall back to the item
    // for no number.
    pane->syncDisplayNumbers({{QStringLiteral("A"), 1}}, {}, true);
    pane->section()->setSelectedIndex(1);
    pane->changeSection();
    QComboBox *b = pane->numberPickers().value(QStringLiteral("B"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->itemText(0), L("未编号"));
    EXPECT_EQ(b->currentIndex(), 0);
    pane->changeDisplayNumber(QStringLiteral("A"), 3);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].second, 3);
    // The request for 3 was refused, so the picker has to show the number still in force, 1, and
    // not the one the user chose.
    EXPECT_EQ(pane->numberPickers().value(QStringLiteral("A"))->currentData().toInt(), 1);
    auto *alert = qobject_cast<QMessageBox *>(SettingsSheet::attachedSheet(&window));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("taken"));
    pane->changeDisplayNumber(QStringLiteral("A"), 0); // the "no number" item: nothing
    // Still one request: choosing 0 never reaches the owner.
    EXPECT_EQ(asked.size(), 1);
}

// Translations longer than the designed widths are shown whole: the number
// column is as wide as its heading, and a display card stacks its controls
// under the name where name and status do not fit beside them.
TEST_F(StyleLibraryPaneTest, DisplayCardTextsAreNotCut)
{
    NimboDisplayStyleSettings *pane = makePane({{QStringLiteral("A"), QStringLiteral("Left")},
                                                {QStringLiteral("B"), QStringLiteral("Right")}});
    pane->syncDisplayNumbers({{QStringLiteral("A"), 1}},
                             {{QStringLiteral("A"), QStringLiteral("Takes part · Super+Alt+Shift+1 and more words")}},
                             true);
    pane->section()->setSelectedIndex(1);
    pane->changeSection();
    window.show();
    // Widths are final only after the layouts have run, so this comes before the heading and the
    // picker are compared.
    settle();
    QLabel *heading = nullptr;
    for (QLabel *label : pane->findChildren<QLabel *>())
        if (label->text() == L("快捷键编号"))
            heading = label;
    ASSERT_TRUE(heading);
    EXPECT_GE(pane->numberPickers().value(QStringLiteral("A"))->width(), heading->sizeHint().width());

    // Sixty wide letters make the status far wider than the room a row reserves for name and
    // status.
    auto *status = new QLabel(QString(60, QLatin1Char('W')));
    auto *controls = new QLabel(QStringLiteral("controls"));
    NimboDisplaySettingsRow row(status, controls);
    const int controlsWidth = int(row.actionWidth());
    // Leaves the controls their full width and the reserved room plus 20 pixels. A row that looked
    // only at that fixed room would stay side by side here and cut the status; it has to measure
    // the text.
    row.resize(controlsWidth + NimboDisplaySettingsRow::kIdentityRoom + 20, 40);
    row.show();
    settle();
    EXPECT_FALSE(row.isWide()) << "the status would be cut beside the controls";
    // Now the full status fits beside the controls with 40 pixels to spare, so the row must go
    // back to one line.
    row.resize(controlsWidth + status->sizeHint().width() + 40, 40);
    settle();
    EXPECT_TRUE(row.isWide());
}

// Every text of both sections follows the desktop's font: with it half as
// large again, so is each label (one fixed in pixels stays as it was), and
// the two section titles stay one size.
TEST_F(StyleLibraryPaneTest, EveryTextFollowsTheDesktopFont)
{
    const NimboDisplayStyle main = addStyle(QStringLiteral("Main"));
    addStyle(QStringLiteral("Other"), NimboStyle::solid);
    library->setDefault(main.id);
    const NimboDisplayStyleSettings::Displays displays{{QStringLiteral("A"), QStringLiteral("Left")}};
    // Builds a new pane under the given desktop font and returns the pixel size of each visible
    // text label. Keys hold the section and the text, such as "0:" followed by a title, so that
    // the same label can be found again in the second run.
    const auto sizes = [&](qreal points) {
        QFont desktop = QApplication::font();
        desktop.setPointSizeF(points);
        QApplication::setFont(desktop);
        QMap<QString, int> pixels;
        NimboDisplayStyleSettings *pane = makePane(displays);
        window.show();
        for (const int section : {0, 1}) {
            pane->section()->setSelectedIndex(section);
            pane->changeSection();
            settle();
            // Hidden labels, empty ones and those showing a picture are left out, since their font
            // size says nothing about visible text.
            for (const QLabel *label : pane->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty() && label->pixmap().isNull())
                    pixels.insert(QString::number(section) + QLatin1Char(':') + label->text(),
                                  QFontInfo(label->font()).pixelSize());
        }
        window.hide();
        return pixels;
    };
    const QFont before = QApplication::font();
    const QMap<QString, int> usual = sizes(10);
    const QMap<QString, int> large = sizes(15);
    // The font belongs to the whole application, so it is restored before the first assertion that
    // could leave the test early and pass the large font on to other tests.
    QApplication::setFont(before);
    // Without this the loop below would pass even if no labels had been found.
    ASSERT_GT(usual.size(), 5);
    for (auto it = usual.cbegin(); it != usual.cend(); ++it) {
        if (!large.contains(it.key()))
            continue;
        // The points grow by 1.5, but pixel sizes are whole numbers, so 1.35 leaves room for
        // rounding. A label of 13 pixels needs at least 17.55, which about 20 meets, while one
        // fixed at 13 fails.
        EXPECT_GE(large.value(it.key()), it.value() * 1.35) << it.key().toStdString() << ": " << it.value() << " px at 10 pt, "
                                                          << large.value(it.key()) << " px at 15 pt";
    }
    EXPECT_EQ(large.value(QStringLiteral("0:") + L("默认样式")), large.value(QStringLiteral("0:") + L("样式库")));
}

// The owner's workplace section shows on the display page: it survives the
// pages built around it (the owner keeps syncing that one), and goes with the
// pane even when no page ever showed it.
TEST_F(StyleLibraryPaneTest, TheHandedInSectionOutlivesPageSwitchesAndGoesWithThePane)
{
    NimboDisplayStyleSettings *pane = makePane({{QStringLiteral("A"), QStringLiteral("Left")}});
    // A QPointer turns null when its widget is deleted, which lets the test ask about the widget's
    // life without touching freed memory.
    QPointer<QWidget> section = new QLabel(QStringLiteral("workplaces"));
    pane->workplaceSection = section;
    window.show();
    // Shows the display page three times with the other page in between. settle() runs the
    // deferred deletes of each replaced page, so a section still parented to that page would be
    // gone by the check.
    for (const int page : {1, 0, 1, 0, 1}) {
        pane->section()->setSelectedIndex(page);
        pane->changeSection();
        settle();
        ASSERT_TRUE(section) << "gone after showing page " << page;
        // isVisibleTo() asks whether the section would show inside the pane, so the answer does
        // not depend on the window being on screen.
        EXPECT_EQ(section->isVisibleTo(pane), page == 1) << page;
    }
    // A refresh while the display page is showing must keep the section in place as well.
    pane->refresh();
    settle();
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->isVisibleTo(pane));

    // Never shown: still the pane's to delete.
    QPointer<QWidget> unseen = new QLabel(QStringLiteral("never shown"));
    // This pane has no parent and changes no page, so the section is never placed in a layout that
    // would delete it; the pane itself has to do so.
    auto *other = new NimboDisplayStyleSettings(*library, {}, {}, clock, *defaults);
    other->workplaceSection = unseen;
    delete other;
    EXPECT_FALSE(unseen);
    // Here the section was on the current page, so it goes together with the pane.
    delete pane;
    EXPECT_FALSE(section);
}

} // namespace
