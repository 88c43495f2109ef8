// The custom mode editor: its form, the Save rules, what it returns, and the
// entry-script card with its limits and test runs.
#include "main/rest/NimboRestSceneEditor.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsCard.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeScriptProcesses.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "main/shell/Localization.h"

#include <gtest/gtest.h>

namespace {

using Kind = NimboModeScript::Result::Kind;

// Drives a real editor through its own widgets, while script processes and time come from fakes. A
// test takes a request, changes it, hands it to make(), works the controls and then checks their
// state or what result() and configuredScript() return. The style ids, the process fake and the
// clock belong to the fixture, so editors built in one test share them and the next test starts
// with new ones.
class RestSceneEditor : public ::testing::Test
{
protected:
    // Display 0 starts with the dark style and the others with none, so request(2) gives "Display
    // 0" covered and "Display 1" uncovered. The request is returned by value, which lets a test
    // spoil one field before it builds the editor.
    NimboRestSceneEditorRequest request(int displayCount = 2)
    {
        NimboRestSceneEditorRequest r;
        r.title = L("编辑模式");
        r.name = "Focus";
        r.styles = {{calm, "Calm"}, {dark, "Dark"}};
        for (int i = 0; i < displayCount; ++i)
            r.displays.append({QString("D%1").arg(i), QString("Display %1").arg(i), i == 0 ? std::optional(dark) : std::nullopt, true});
        return r;
    }
    std::unique_ptr<NimboRestSceneEditor> make(const NimboRestSceneEditorRequest &r)
    {
        return std::make_unique<NimboRestSceneEditor>(r, processes, clock);
    }
    const QUuid calm = QUuid::createUuid(), dark = QUuid::createUuid();
    FakeScriptProcesses processes;
    FakeClock clock;
};

} // namespace

TEST_F(RestSceneEditor, ReturnsTheFormAsAMode)
{
    NimboRestSceneEditorRequest r = request();
    r.policy.pausesReminders = true;
    r.icon = NimboRestScene::Icon::reading;
    auto editor = make(r);
    EXPECT_EQ(editor->iconPicker->currentIndex(), NimboRestScene::allIcons().indexOf(NimboRestScene::Icon::reading));
    EXPECT_TRUE(editor->pauseReminders->isChecked());
    // Entry 0 of a selector means uncovered, and the styles follow in request order: Calm is 1 and
    // Dark is 2.
    EXPECT_EQ(editor->selectors.at(0)->currentIndex(), 2); // Dark
    EXPECT_EQ(editor->selectors.at(1)->currentIndex(), 0); // stays uncovered

    // The blanks must go before the cut: 2 blanks, 85 letters and 2 blanks trim to 85 letters,
    // then shorten to 80. Cutting first would keep the two leading blanks and leave only 78
    // letters.
    editor->nameField->setText(QString("  ") + QString(85, QChar('n')) + "  ");
    editor->selectors.at(1)->setCurrentIndex(1);
    editor->keepMacAwake->setChecked(true);
    editor->pauseSystemPlans->setChecked(true);
    const auto result = editor->result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, QString(80, QChar('n')));
    ASSERT_EQ(result->displays.size(), 2);
    EXPECT_EQ(result->displays.at(0).styleID, std::optional(dark));
    EXPECT_EQ(result->displays.at(1).styleID, std::optional(calm));
    EXPECT_TRUE(result->policy.pausesReminders);
    EXPECT_TRUE(result->policy.keepsMacAwake);
    EXPECT_EQ(result->policy.systemPlans, NimboRestScene::Policy::SystemPlans::paused);
    EXPECT_EQ(result->icon, NimboRestScene::Icon::reading);

    // The cut counts characters as the user sees them, never half of one.
    const QString n79(79, QChar('n'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");        // two UTF-16 units
    const QString accented = QString::fromUtf8("e\xCC\x81");            // e + combining acute
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // joined pair
    // Each sample is the 80th visible character after 79 letters, but in UTF-16 units the name is
    // then 81, 81 or 84 long. A plain cut at 80 units would split the sample, and "tail" makes
    // sure there is something to remove.
    for (const QString &last : {emoji, accented, family}) {
        editor->nameField->setText(n79 + last + "tail");
        const auto cut = editor->result();
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->name, n79 + last) << cut->name.toStdString();
    }

    // A name of blanks keeps Save off.
    editor->nameField->setText("   ");
    EXPECT_FALSE(editor->save->isEnabled());
    EXPECT_FALSE(editor->result());
}

TEST_F(RestSceneEditor, DeletedStyleBlocksSaveUntilAnotherIsChosen)
{
    NimboRestSceneEditorRequest r = request();
    // A fresh id matches neither style in the request, which is how a deleted style looks to the
    // editor.
    r.displays[1].styleID = QUuid::createUuid();
    // Even a display that is not connected holds Save back while its style is gone.
    r.displays[1].isConnected = false;
    auto editor = make(r);
    EXPECT_EQ(editor->selectors.at(1)->currentText(), L("样式已删除，请重新选择"));
    EXPECT_FALSE(editor->hint->isHidden());
    EXPECT_FALSE(editor->save->isEnabled());
    // Giving up the missing style for entry 0 is enough; the user does not have to pick a real
    // style to be able to save.
    editor->selectors.at(1)->setCurrentIndex(0);
    EXPECT_TRUE(editor->hint->isHidden());
    EXPECT_TRUE(editor->save->isEnabled());
}

TEST_F(RestSceneEditor, DisplayListScrollsPastFiveDisplays)
{
    auto none = make(request(0));
    // With no displays the list widget is not created at all, so displayList must be checked for
    // null before use. Such a mode can still be saved.
    EXPECT_FALSE(none->displayList);
    EXPECT_TRUE(none->save->isEnabled());
    for (int count : {5, 6}) {
        auto editor = make(request(count));
        EXPECT_EQ(editor->displayList->height(), 180) << count;
        // Both sides are booleans: at 5 the scroll bar must be switched off, at 6 it must not be.
        // The height stays at 180 in both cases, so the sixth row is reached by scrolling.
        EXPECT_EQ(editor->displayList->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, count > 5) << count;
    }
}

TEST_F(RestSceneEditor, ScriptCardEnablesSaveAndTestOnlyWithSomethingToRun)
{
    auto editor = make(request());
    EXPECT_EQ(editor->scriptStatus->text(), L("输入脚本后可测试"));
    // Switching the script on while its text is empty makes the form incomplete, so Save goes off
    // although the name and displays are valid.
    editor->scriptToggle->click();
    EXPECT_FALSE(editor->scriptFields->isHidden());
    EXPECT_FALSE(editor->save->isEnabled());
    EXPECT_FALSE(editor->scriptTest->isEnabled());
    editor->scriptText->setPlainText("echo hi");
    EXPECT_EQ(editor->scriptStatus->text(), L("尚未测试"));
    EXPECT_TRUE(editor->save->isEnabled());
    EXPECT_TRUE(editor->scriptTest->isEnabled());
    // The one-second item stands for every delay not offered.
    for (std::optional<int> stored : {std::optional<int>(), std::optional(1), std::optional(2)}) {
        // No stored delay, 1 and 2 all come back as 1, so opening and saving a mode with a delay
        // of 2 changes it to 1.
        NimboRestSceneEditorRequest r = request();
        r.script.delaySeconds = stored;
        EXPECT_EQ(make(r)->configuredScript().delaySeconds, std::optional(1));
    }
    // Only the shell runs here, so a new script is offered nothing else.
    EXPECT_EQ(editor->scriptLanguage->count(), 1);
    EXPECT_EQ(editor->scriptLanguage->itemText(0), QStringLiteral("Shell (zsh)"));
    EXPECT_EQ(editor->configuredScript().language, NimboModeScript::Language::shell);
    EXPECT_TRUE(editor->languageNote->isHidden());
}

// A stored AppleScript is shown as unable to run, cannot be test-run, and is
// kept on Save unless the shell is chosen instead.
TEST_F(RestSceneEditor, StoredAppleScriptIsKeptButNotRun)
{
    NimboRestSceneEditorRequest r = request();
    r.script.enabled = true;
    r.script.language = NimboModeScript::Language::appleScript;
    r.script.source = "display dialog \"hi\"";
    auto editor = make(r);
    EXPECT_EQ(editor->scriptLanguage->currentText(), QStringLiteral("AppleScript"));
    EXPECT_FALSE(editor->languageNote->isHidden());
    EXPECT_FALSE(editor->scriptTest->isEnabled());
    // The button is disabled, so testScript() is called directly. An unchanged status shows that
    // the method itself also declines to run this language.
    const QString status = editor->scriptStatus->text();
    editor->testScript();
    EXPECT_EQ(editor->scriptStatus->text(), status);
    // Stops here if Save is off, because the next lines dereference result(), which is empty for a
    // form that cannot be saved.
    ASSERT_TRUE(editor->save->isEnabled());
    EXPECT_EQ(editor->result()->script.language, NimboModeScript::Language::appleScript);
    EXPECT_EQ(editor->result()->script.source, r.script.source);

    // The entry is looked up by its text because a stored AppleScript adds a second language to
    // the list, so the position of the shell is not assumed.
    editor->scriptLanguage->setCurrentIndex(editor->scriptLanguage->findText(QStringLiteral("Shell (zsh)")));
    EXPECT_TRUE(editor->languageNote->isHidden());
    EXPECT_TRUE(editor->scriptTest->isEnabled());
    EXPECT_EQ(editor->result()->script.language, NimboModeScript::Language::shell);
}

// Shell scripts run with zsh; where it is not installed the card says so
// before the user writes a script that could only end as "could not start".
TEST_F(RestSceneEditor, TheScriptCardSaysWhenTheShellIsMissing)
{
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        // The process fake outlives each pass, so the set is emptied first. It is then filled
        // before the editor is built, as a machine without the shell would be from the start.
        processes.missingPrograms.clear();
        if (!installed)
            processes.missingPrograms.insert(QString::fromLatin1(NimboModeScript::kShell));
        auto editor = make(request());
        editor->scriptToggle->click();
        EXPECT_EQ(editor->configuredScript().language, NimboModeScript::Language::shell);
        // The two values are compared directly: the note is hidden when the shell is installed and
        // visible when it is not. The chosen language stays shell either way.
        EXPECT_EQ(editor->shellNote->isHidden(), installed);
        EXPECT_TRUE(editor->languageNote->isHidden());
    }
}

TEST_F(RestSceneEditor, EditsPastTheLimitOrWithANulAreRefused)
{
    auto editor = make(request());
    editor->scriptToggle->click();
    editor->scriptText->setPlainText("echo");
    // Appending adds a line break and then the full limit, so the text would be the limit plus 5
    // bytes with "echo". The whole edit is undone rather than cut to fit.
    editor->scriptText->appendPlainText(QString(NimboModeScript::kMaximumBytes, QChar('x')));
    EXPECT_EQ(editor->scriptText->toPlainText(), "echo");
    EXPECT_EQ(editor->scriptStatus->text(), L("脚本最多 64 KB，且不能包含空字符。"));
    editor->scriptText->insertPlainText(QString(QChar(0)));
    EXPECT_EQ(editor->scriptText->toPlainText(), "echo");
    // A valid edit after two refusals must still go through, so the guard may not leave the field
    // stuck on its last accepted text.
    editor->scriptText->setPlainText("ec");
    EXPECT_EQ(editor->scriptText->toPlainText(), "ec");
}

TEST_F(RestSceneEditor, TestRunShowsItsResultUnlessTheScriptChanged)
{
    NimboRestSceneEditorRequest r = request();
    r.script.enabled = true;
    r.script.source = "exit 2";
    // The result of an earlier run is passed in with the request and decides the first status
    // text, before any test run in this editor.
    r.lastScriptRun = NimboModeScript::Result{Kind::permissionRequired};
    auto editor = make(r);
    EXPECT_EQ(editor->scriptStatus->text(), L("请先在「测试运行」中完成系统授权，再使用延迟执行。"));

    // One test run starts two processes, and the fake hands out its queued exit codes in order.
    // The check must get 0 for the run to follow, and the run then ends with 2.
    processes.queue({0});           // the syntax check
    processes.queue({2});           // the run
    editor->testScript();
    EXPECT_FALSE(editor->scriptTest->isEnabled());
    // Waits with the event loop turning so the fake processes can report back; 5000 ms is only the
    // upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isTestRunning(); }, 5000));
    EXPECT_EQ(editor->scriptStatus->text(), L("脚本运行失败（退出码 %@）", "2"));

    // An edit during the run makes its result stale.
    processes.queue({0});
    processes.queue({std::nullopt}); // runs until killed
    editor->testScript();
    // The text changes while the test is in progress. The status goes on showing the run instead
    // of falling back to the untested text.
    editor->scriptText->setPlainText("exit 3");
    EXPECT_EQ(editor->scriptStatus->text(), L("正在运行脚本…"));
    // Closing the editor proves nothing unless a process is alive at that moment, so the test
    // waits for one first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.runningCount() == 1; }, 5000));
    editor.reset(); // closing the editor kills the test's process group
    // The editor is gone from here on, so the remaining checks can only ask the fixture's process
    // fake.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.runningCount() == 0; }, 5000));
    EXPECT_FALSE(processes.killedGroups().isEmpty());
}

TEST_F(RestSceneEditor, OpensAtItsContentsHeightCappedToTheScreen)
{
    // Text three times as large makes the form taller than the offscreen screen.
    struct Case
    {
        const char *name;
        int displays;
        bool missingStyle;
        qreal fontScale;
        bool capped;
    };
    // The application font is global, so the original is kept to scale from and to put back. Each
    // case starts from it, so the factors do not multiply.
    const QFont standard = QApplication::font();
    for (const Case &c : {Case{"one display", 1, false, 1, false}, Case{"a deleted style's hint", 2, true, 1, false},
                          Case{"large text", 7, false, 3, true}}) {
        QFont font = standard;
        font.setPointSizeF(standard.pointSizeF() * c.fontScale);
        QApplication::setFont(font);
        NimboRestSceneEditorRequest r = request(c.displays);
        if (c.missingStyle)
            r.displays[1].styleID = QUuid::createUuid();
        auto editor = make(r);
        // Put back before the first ASSERT, since a failed one leaves the test at once and would
        // pass the large font on to later tests.
        QApplication::setFont(standard);
        editor->show();
        // Delivers the pending layout requests now, so that the sizes read below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *form = editor->nameField->parentWidget();
        // A scroll area holds its content inside a viewport widget, so the area itself is two
        // parents above the form. The cast gives null if that nesting changes.
        auto *scroll = qobject_cast<QScrollArea *>(form->parentWidget()->parentWidget());
        ASSERT_TRUE(scroll) << c.name;
        EXPECT_LE(editor->height(), editor->screen()->availableGeometry().height()) << c.name;
        if (c.capped) {
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << c.name;
        } else {
            // All of the form shows, with no empty band below it.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << c.name;
            // Wrapped text makes the needed height depend on the width, so a form of that kind is
            // measured at the width it really has. Otherwise its size hint is enough.
            const int needed = form->hasHeightForWidth() ? form->heightForWidth(scroll->viewport()->width())
                                                         : form->sizeHint().height();
            // Allows 2 pixels of rounding: a form needing 400 may sit in a viewport of 402 but not
            // 403. A viewport that is too short is already caught by the scroll bar check.
            EXPECT_LE(scroll->viewport()->height() - needed, 2) << c.name;
        }
    }
}

TEST_F(RestSceneEditor, CardsAndHeadingsKeepOneRhythmAndOpenedScriptFieldsComeIntoView)
{
    auto editor = make(request(2));
    editor->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *form = editor->nameField->parentWidget();
    // Only direct children of the form are searched, so a label inside a card with the same text
    // is not taken for a heading. Gives null when nothing matches.
    auto heading = [&](const QString &text) -> QLabel * {
        for (QLabel *label : form->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (label->text() == text)
                return label;
        return nullptr;
    };
    // Picks the lowest card that ends above the given widget. With cards starting at 10 and 120
    // and a heading at 250, it returns the one at 120.
    auto cardAbove = [&](const QWidget *below) -> QWidget * {
        QWidget *nearest = nullptr;
        for (SettingsCard *card : form->findChildren<SettingsCard *>(Qt::FindDirectChildrenOnly))
            if (card->geometry().bottom() < below->y() && (!nearest || card->y() > nearest->y()))
                nearest = card;
        return nearest;
    };
    QLabel *displays = heading(L("显示器与样式"));
    QLabel *advanced = heading(L("高级功能"));
    ASSERT_TRUE(displays && advanced);
    QWidget *behaviour = cardAbove(displays), *displayCard = cardAbove(advanced);
    ASSERT_TRUE(behaviour && displayCard && behaviour != displayCard);
    // QRect::bottom() is one pixel less than top plus height, so each difference is one more than
    // the visible gap. The extra pixel is on both sides and cancels out.
    EXPECT_EQ(advanced->y() - displayCard->geometry().bottom(), displays->y() - behaviour->geometry().bottom());

    // The panel fits the folded form: the opened fields scroll into view,
    // down to the last one and the card's lower edge.
    auto *scroll = qobject_cast<QScrollArea *>(form->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    editor->scriptToggle->click();
    // The opened form must be taller than the viewport, or the visibility checks below would pass
    // without any scrolling. No events are processed after the click, so the scrolling has to
    // happen within it.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The test button stands for the last field, and the parent of the fields for the card with
    // its lower edge.
    for (QWidget *shown : {static_cast<QWidget *>(editor->scriptTest), editor->scriptFields->parentWidget()}) {
        // Converts to viewport coordinates, where the scroll position is already included, so the
        // rectangle must lie wholly inside the visible area.
        const QRect rect(shown->mapTo(scroll->viewport(), QPoint()), shown->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(rect))
            << qPrintable(shown->metaObject()->className()) << " " << rect.bottom() << " " << scroll->viewport()->height();
    }
}
