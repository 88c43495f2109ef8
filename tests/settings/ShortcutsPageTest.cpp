/*
 * Builds the shortcuts page from rows a test supplies and checks what it shows and what it stores,
 * against a fake clock, fake displays and fresh defaults. The fixture feeds rows in through one
 * callback and captures the combinations the page hands over through another. A test edits rows or
 * refusal, shows or refreshes the page, then reads labels, buttons and focus back from the widget
 * tree. Key presses go in as Qt events and end as a Stored entry, a feedback text or a cancelled
 * recording. The ShortcutKeyEvents test needs no page and checks the conversion from key events to
 * stored codes directly.
 */
#include "main/settings/NimbrellaSettings.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/settings/SettingsActionConfirmation.h"
#include "main/settings/SettingsSheet.h"
#include "main/settings/ShortcutKeys.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDisplaySystem.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// One call of onShortcut. Refused combinations are kept as well as accepted ones, so the list
// counts attempts rather than successes.
struct Stored
{
    QString id;
    quint32 code, modifiers;
};

// The defaults describe a usable row without a shortcut: a label of nullopt means no combination
// is set, which is not the same as one that is set but unavailable.
ShortcutSetting makeRow(const QString &id, const QString &title, ShortcutSetting::Target target,
                        std::optional<QString> label = std::nullopt, bool available = true, bool canRestore = false)
{
    ShortcutSetting row;
    row.id = id;
    row.title = title;
    row.target = target;
    row.label = label;
    row.available = available;
    row.canRestoreDefault = canRestore;
    // Only overlay rows derive their overlay from the id, so such an id has to be a raw value that
    // ShortcutOverlays knows. For the other targets the id is free text.
    if (target == ShortcutSetting::Target::overlay)
        row.overlay = ShortcutOverlays::fromRawValue(id);
    return row;
}

// Starts with two scope rows, one with a combination and one without, so that both states of a row
// are at hand. Member order matters: clock, displays and defaults are declared before settings
// because its constructor takes them, and so they also outlive it.
struct ShortcutsPage : ::testing::Test
{
    ShortcutsPage() : defaults(TestSupport::freshDefaults()), settings(clock, displays, *defaults)
    {
        rows = {makeRow(QStringLiteral("scope"), QStringLiteral("Scope"), ShortcutSetting::Target::scope,
                        QStringLiteral("Super+Ctrl+Alt+Z")),
                makeRow(QStringLiteral("allDisplays"), QStringLiteral("All"), ShortcutSetting::Target::scope)};
        // Reads rows anew at each call, so a test can edit them and have the page pick up the
        // change with refreshShortcutSettings.
        settings.shortcutSettings = [this] { return rows; };
        // The returned text is the reason for a refusal, and nullopt accepts the combination. The
        // attempt is noted before the answer is given, so stored grows either way.
        settings.onShortcut = [this](const QString &id, quint32 code, quint32 modifiers) -> std::optional<QString> {
            stored << Stored{id, code, modifiers};
            return refusal;
        };
    }
    ~ShortcutsPage() override
    {
        // rows, stored and refusal are declared after settings and so are destroyed before it.
        // Ending the recording and hiding the window here happens while the members the callbacks
        // use still exist.
        settings.stopRecording();
        settings.window()->hide();
    }

    // Makes the window the active one before choosing the pane, because registered combinations
    // are recorded only in an active window. The events are processed last, so that pending layout
    // and focus changes are done before a test measures or reads anything.
    void showShortcuts()
    {
        settings.window()->show();
        settings.window()->activateWindow();
        QApplication::setActiveWindow(settings.window());
        settings.selectShortcuts();
        QApplication::processEvents();
    }
    QWidget *content() const { return settings.shortcutsList->widget(); }
    // Index 0 is the button that starts or cancels recording, index 1 the one that clears or
    // restores. Gives null for a missing button. Look it up again after each refresh or recording
    // change instead of keeping the pointer, since the page may have rebuilt its rows.
    QToolButton *button(const QString &id, int index)
    {
        const QList<QAbstractButton *> buttons = NimbrellaSettings::shortcutButtons(content(), id);
        return buttons.size() > index ? qobject_cast<QToolButton *>(buttons[index]) : nullptr;
    }
    QStringList labelTexts() const
    {
        QStringList texts;
        for (QLabel *label : content()->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }
    // Gives the first feedback label's text and nullopt when there is none. With several
    // unavailable rows there are several such labels, so a test that counts them has to search for
    // itself.
    std::optional<QString> feedbackText() const
    {
        for (QLabel *label : content()->findChildren<QLabel *>(QStringLiteral("shortcutFeedback")))
            return label->text();
        return std::nullopt;
    }
    // A key press as the window system delivers it to the focused widget.
    void press(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false, QWidget *to = nullptr)
    {
        // sendEvent delivers before it returns, so the result can be checked on the next line. The
        // event carries no native key code, which leaves the Qt key and the keypad flag to decide
        // the stored code.
        QWidget *receiver = to ? to : settings.shortcutsList;
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(receiver, &event);
    }

    FakeClock clock;
    FakeDisplaySystem displays;
    std::unique_ptr<UserDefaults> defaults;
    NimbrellaSettings settings;
    QList<ShortcutSetting> rows;
    QList<Stored> stored;
    std::optional<QString> refusal;
};

} // namespace

TEST_F(ShortcutsPage, ScopeRowsAloneGiveOneCardWithItsHintAndRowsShowTheirCaps)
{
    showShortcuts();
    const QStringList texts = labelTexts();
    EXPECT_TRUE(texts.contains(L("批量控制")));
    // Both rows target scope, so no other section has anything to show and its title must be
    // missing too.
    for (const char *absent : {"单屏休息", "切换模式", "遮罩内容", "提醒", "应用程序"})
        EXPECT_FALSE(texts.contains(L(QString::fromUtf8(absent)))) << absent;
    EXPECT_TRUE(texts.contains(L("在「%@ → %@」选择当前范围包含的显示器。", L("屏幕遮罩"), L("显示器"))));
    auto *displaySettings = content()->findChild<QPushButton *>(QStringLiteral("openRestDisplaySettings"));
    ASSERT_TRUE(displaySettings);
    EXPECT_FALSE(displaySettings->isEnabled()) << "no style library pane yet";

    // The set combination is four caps; the unset one a single "未设置".
    for (const char *cap : {"Super", "Ctrl", "Alt", "Z"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(cap))) << cap;
    EXPECT_TRUE(texts.contains(L("未设置")));

    QToolButton *record = button(QStringLiteral("allDisplays"), 0);
    QToolButton *clear = button(QStringLiteral("allDisplays"), 1);
    ASSERT_TRUE(record && clear);
    EXPECT_EQ(record->text(), L("设置…"));
    EXPECT_EQ(record->toolTip(), L("更改 %@", QStringLiteral("All")));
    EXPECT_EQ(clear->text(), L("清空"));
    EXPECT_FALSE(clear->isEnabled()) << "nothing to clear and no default to restore";
    EXPECT_EQ(button(QStringLiteral("scope"), 0)->text(), L("更改…"));
    // This row has a combination to clear, which is enough to enable its second button even though
    // it has no default to restore.
    EXPECT_TRUE(button(QStringLiteral("scope"), 1)->isEnabled());
}

TEST_F(ShortcutsPage, RowsAreSortedIntoTheirSections)
{
    // Six section titles come from only four targets, so the overlay rows have to be divided
    // further by what they are. That is why four different overlays are added here.
    rows << makeRow(QStringLiteral("shortRest"), QStringLiteral("Short"), ShortcutSetting::Target::overlay)
         << makeRow(QStringLiteral("DISPLAY-1"), QStringLiteral("Left"), ShortcutSetting::Target::display)
         << makeRow(QStringLiteral("mode.meeting"), QStringLiteral("Meeting"), ShortcutSetting::Target::mode)
         << makeRow(QStringLiteral("overlayClock"), QStringLiteral("Clock"), ShortcutSetting::Target::overlay)
         << makeRow(QStringLiteral("overlayPauseReminders"), QStringLiteral("Pause"), ShortcutSetting::Target::overlay)
         << makeRow(QStringLiteral("openSettings"), QStringLiteral("Settings"), ShortcutSetting::Target::overlay);
    showShortcuts();
    const QStringList texts = labelTexts();
    for (const char *title : {"批量控制", "单屏休息", "切换模式", "遮罩内容", "提醒", "应用程序"})
        EXPECT_TRUE(texts.contains(L(QString::fromUtf8(title)))) << title;
    EXPECT_TRUE(texts.contains(L("按会议、黑屏或自定义模式的快捷键进入该模式，再按一次恢复日常模式。")));
    // The short rest sits with the scope rows, before the display section.
    auto index = [&](const QString &text) { return texts.indexOf(text); };
    // indexOf gives -1 for a missing text, so this comparison alone would also hold if Short were
    // not shown. The next one fails in that case, and the two together pin its place.
    EXPECT_LT(index(QStringLiteral("Short")), index(L("单屏休息")));
    EXPECT_GT(index(QStringLiteral("Short")), index(QStringLiteral("All")));
}

TEST_F(ShortcutsPage, RecordingOneRowLeavesTheOthersAlone)
{
    showShortcuts();
    settings.toggleRecording(QStringLiteral("allDisplays"));
    ASSERT_EQ(settings.recordingID, QStringLiteral("allDisplays"));
    EXPECT_EQ(button(QStringLiteral("allDisplays"), 0)->text(), QStringLiteral("Esc"));
    EXPECT_EQ(button(QStringLiteral("allDisplays"), 0)->toolTip(), L("取消录制快捷键"));
    // While a row records, its second button is disabled, so the combination cannot be cleared in
    // the middle of a recording. The other row keeps both of its buttons as they were.
    EXPECT_FALSE(button(QStringLiteral("allDisplays"), 1)->isEnabled());
    EXPECT_EQ(button(QStringLiteral("scope"), 0)->text(), L("更改…"));
    EXPECT_TRUE(button(QStringLiteral("scope"), 1)->isEnabled());
    EXPECT_EQ(feedbackText(), L("正在录制。按下新的组合键，或按 Esc 取消。"));

    // Starting another row stops the first; the same row again stops it.
    settings.toggleRecording(QStringLiteral("scope"));
    EXPECT_EQ(settings.recordingID, QStringLiteral("scope"));
    EXPECT_EQ(button(QStringLiteral("allDisplays"), 0)->text(), L("设置…"));
    settings.toggleRecording(QStringLiteral("scope"));
    EXPECT_FALSE(settings.recordingID);
    // The key monitor lives only as long as the recording. If it stayed behind, it could go on
    // taking keys after the row had stopped listening.
    EXPECT_FALSE(settings.keyMonitor);
    EXPECT_FALSE(feedbackText());
}

TEST_F(ShortcutsPage, KeyPressesFollowTheRecordingRules)
{
    // The presses below share one recording, so their order matters: each one up to the last must
    // leave the recording running for the next.
    showShortcuts();
    settings.toggleRecording(QStringLiteral("allDisplays"));

    // Shift alone does not make a combination, as Shift with A is ordinary typing. The press is
    // answered with a hint and the recording goes on.
    press(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(feedbackText(), L("请搭配 Control、Option 或 Command，避免影响日常输入。"));
    EXPECT_TRUE(settings.recordingID);

    // The modifier is fine here, but F13 has no stored code, so this is turned down for its key.
    // The empty list then shows that neither press reached onShortcut.
    press(Qt::Key_F13, Qt::ControlModifier);
    EXPECT_EQ(feedbackText(), L("请选择字母、数字或受支持的功能键。"));
    EXPECT_TRUE(stored.isEmpty());

    press(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(feedbackText(), L("请选择字母、数字或受支持的功能键。")) << "a modifier alone is no attempt";

    refusal = QStringLiteral("Taken by Scope.");
    press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, QStringLiteral("allDisplays"));
    EXPECT_EQ(stored[0].code, 0u);
    // Control is 0x1000 and Shift 0x200, together 0x1200. The code of 0 above is the A key, a real
    // value and not a sign of a missing key.
    EXPECT_EQ(stored[0].modifiers, 0x1200u);
    EXPECT_EQ(feedbackText(), QStringLiteral("Taken by Scope.")) << "the refusal is shown verbatim";
    EXPECT_TRUE(settings.recordingID) << "a refused combination keeps the recording";

    // The refusal has left the recording running, so this full combination would be stored as a
    // second attempt if the last argument did not mark it as an auto-repeat.
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, true);
    EXPECT_EQ(stored.size(), 1) << "a held key acts once";

    refusal.reset();
    // With the refusal gone the next combination is accepted, which ends the recording. Escape
    // cancels only when pressed without modifiers; with Control it is stored as code 53.
    press(Qt::Key_Escape, Qt::ControlModifier);
    ASSERT_EQ(stored.size(), 2) << "Control+Escape is a combination";
    EXPECT_EQ(stored[1].code, 53u);
    EXPECT_EQ(stored[1].modifiers, 0x1000u);
    EXPECT_FALSE(settings.recordingID);
    EXPECT_FALSE(settings.keyMonitor);
    EXPECT_EQ(feedbackText(), L("快捷键已更新。"));
}

TEST_F(ShortcutsPage, EscapeCancelsAndOtherWindowsKeepTheirKeys)
{
    showShortcuts();
    QLineEdit elsewhere;
    elsewhere.show();
    settings.toggleRecording(QStringLiteral("scope"));

    // Control with B would be a valid combination on the page, so an empty list shows that the
    // target window was checked and not just the key.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, QStringLiteral("b"));
    QApplication::sendEvent(&elsewhere, &typed);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_TRUE(settings.recordingID);

    // Plain Escape ends the recording without calling onShortcut, and it also takes the recording
    // hint away instead of replacing it with another text.
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(settings.recordingID);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_FALSE(feedbackText());
}

TEST_F(ShortcutsPage, RegisteredCombinationsAreRecordedOnlyWhileTheWindowIsKey)
{
    // The page is chosen without showing the window, so a recording can run while the window is
    // not active. The combination that follows must then be ignored, yet the recording must
    // survive until the window is shown.
    settings.selectShortcuts();
    settings.toggleRecording(QStringLiteral("allDisplays"));
    ASSERT_NE(QApplication::activeWindow(), settings.window());
    settings.recordRegisteredShortcut(6, 0x1900);
    EXPECT_TRUE(stored.isEmpty());

    showShortcuts();
    ASSERT_EQ(QApplication::activeWindow(), settings.window());
    ASSERT_TRUE(settings.recordingID);
    // 70000 is above 65535, the largest 16-bit value. Cut down to 16 bits it would become 4464 and
    // pass for another key, so it has to be rejected whole.
    settings.recordRegisteredShortcut(70000, 0x1900);
    EXPECT_TRUE(stored.isEmpty()) << "beyond 16 bits";
    settings.recordRegisteredShortcut(6, 0x1900);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].code, 6u);
    // 0x1900 is Control, 0x1000, plus 0x900 for Alt and Meta together, and arrives unchanged.
    EXPECT_EQ(stored[0].modifiers, 0x1900u);
}

TEST_F(ShortcutsPage, UnavailableRowsSayItUnlessFeedbackIsShown)
{
    rows[0].available = false;
    showShortcuts();
    EXPECT_EQ(feedbackText(), L("快捷键不可用"));
    // Where the desktop names who holds the key, the row says why.
    rows[0].heldBy = QStringLiteral("Other Tool");
    // The edited row reaches the page only through this call, which asks the shortcutSettings
    // callback again.
    settings.refreshShortcutSettings();
    ASSERT_TRUE(feedbackText());
    EXPECT_TRUE(feedbackText()->contains(QStringLiteral("“Other Tool”"))) << feedbackText()->toStdString();

    rows[0].canRestoreDefault = true;
    // As with onShortcut, a returned text means failure. The row is still unavailable and still
    // held by another tool, so this shows that fresh feedback takes the place of that notice.
    settings.onRestoreShortcut = [](const QString &) -> std::optional<QString> { return QStringLiteral("Refused."); };
    settings.restoreShortcut(QStringLiteral("scope"));
    EXPECT_EQ(feedbackText(), QStringLiteral("Refused."));
    // The second button changes its role with canRestoreDefault: it offers the default instead of
    // clearing.
    EXPECT_EQ(button(QStringLiteral("scope"), 1)->text(), L("恢复默认"));
}

TEST_F(ShortcutsPage, FocusReturnsToTheSameRowAfterARebuild)
{
    showShortcuts();
    // The second button is focused rather than the first, so that falling back to the row's first
    // button would not pass for restoring the focus.
    button(QStringLiteral("scope"), 1)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button(QStringLiteral("scope"), 1));
    settings.refreshShortcutSettings();
    EXPECT_EQ(QApplication::focusWidget(), button(QStringLiteral("scope"), 1));

    // Recording disables the second button: the focus goes to the row's enabled one.
    button(QStringLiteral("scope"), 0)->setFocus();
    settings.toggleRecording(QStringLiteral("scope"));
    EXPECT_EQ(QApplication::focusWidget(), button(QStringLiteral("scope"), 0));
}

TEST_F(ShortcutsPage, ResettingAllAsksFirstAndOnlyWithoutAnotherSheet)
{
    int resets = 0;
    settings.onResetShortcuts = [&] { ++resets; };
    showShortcuts();

    auto *other = new QDialog;
    // A window that already has a sheet must not get a second one. The request to reset still
    // stops the recording, but the first sheet stays attached and no confirmation appears.
    ASSERT_TRUE(SettingsSheet::begin(settings.window(), other, [](int) {}));
    settings.toggleRecording(QStringLiteral("scope"));
    settings.resetAllShortcuts();
    EXPECT_FALSE(settings.recordingID);
    EXPECT_EQ(SettingsSheet::attachedSheet(settings.window()), other);
    // Ending the first sheet frees the window, so the same call now brings up the confirmation.
    SettingsSheet::end(other, 0);

    settings.resetAllShortcuts();
    auto *confirmation = qobject_cast<SettingsActionConfirmation *>(SettingsSheet::attachedSheet(settings.window()));
    ASSERT_TRUE(confirmation);
    // Asking must change nothing by itself; onResetShortcuts runs only once the sheet is
    // confirmed.
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(confirmation->isDestructive());
    confirmation->confirm();
    EXPECT_EQ(resets, 1);
}

// Where the desktop takes no global shortcut, the page says so, each stored
// shortcut shows as unavailable (its key caps dimmed, the row saying so) and
// the example command stands whole on a line of its own, as a shell takes it.
TEST_F(ShortcutsPage, AnUnavailableDesktopIsExplained)
{
    const QString command = QStringLiteral("nimbrella --automation '{\"tool\":\"start_short_rest\",\"arguments\":{}}'");
    settings.shortcutsUnavailableReason = QStringLiteral("No global shortcuts here, for example:");
    settings.shortcutsExampleCommand = command;
    // The third row is unavailable too but has no combination. It must show no hint, as there is
    // no shortcut that fails to work, which is why two hints are expected from three rows.
    rows = {makeRow(QStringLiteral("scope"), QStringLiteral("Scope"), ShortcutSetting::Target::scope, QStringLiteral("Super+Ctrl+Alt+Z"), false),
            makeRow(QStringLiteral("D1"), QStringLiteral("Left"), ShortcutSetting::Target::display, QStringLiteral("Super+Alt+Shift+1"), false),
            makeRow(QStringLiteral("allDisplays"), QStringLiteral("All"), ShortcutSetting::Target::scope, std::nullopt, false)};
    showShortcuts();
    auto *why = content()->findChild<QLabel *>(QStringLiteral("shortcutsUnavailable"));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->text(), QStringLiteral("No global shortcuts here, for example:"));
    auto *example = content()->findChild<QLabel *>(QStringLiteral("shortcutsExampleCommand"));
    ASSERT_TRUE(example);
    EXPECT_EQ(example->text(), command);
    // A wrapped line would break the command up on screen, and plain text keeps its quotes and
    // braces from being read as markup. Selection by mouse lets the user copy it.
    EXPECT_FALSE(example->wordWrap());
    EXPECT_EQ(example->textFormat(), Qt::PlainText);
    EXPECT_TRUE(example->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    int unavailableHints = 0;
    for (const QLabel *hint : content()->findChildren<QLabel *>(QStringLiteral("shortcutFeedback")))
        unavailableHints += hint->text() == L(QStringLiteral("快捷键不可用")) ? 1 : 0;
    EXPECT_EQ(unavailableHints, 2);
    for (const QString &label : {QStringLiteral("Super+Ctrl+Alt+Z"), QStringLiteral("Super+Alt+Shift+1")}) {
        const QList<QWidget *> widgets = content()->findChildren<QWidget *>();
        // The caps are separate widgets for each key, so their container is found by its
        // accessible description, which holds the whole combination.
        const auto caps = std::find_if(widgets.cbegin(), widgets.cend(), [&](const QWidget *w) { return w->accessibleDescription() == label; });
        ASSERT_NE(caps, widgets.cend()) << label.toStdString();
        EXPECT_FALSE((*caps)->isEnabled()) << label.toStdString() << " looks as if it worked";
    }
}

// On a desktop that takes global shortcuts, the key caps of a working one
// show as they are.
TEST_F(ShortcutsPage, AWorkingShortcutShowsItsKeys)
{
    showShortcuts();
    const QList<QWidget *> widgets = content()->findChildren<QWidget *>();
    const auto caps = std::find_if(widgets.cbegin(), widgets.cend(),
                                   [](const QWidget *w) { return w->accessibleDescription() == QStringLiteral("Super+Ctrl+Alt+Z"); });
    ASSERT_NE(caps, widgets.cend());
    // The counterpart of the dimmed caps above: without a shortcutsUnavailableReason and with an
    // available row, nothing is disabled and no example command is shown.
    EXPECT_TRUE((*caps)->isEnabled());
    EXPECT_FALSE(content()->findChild<QLabel *>(QStringLiteral("shortcutsExampleCommand")));
}

TEST(ShortcutKeyEvents, KeysAndModifiersBecomeStoredCodes)
{
    // The four bits add up to 0x1B00: Control 0x1000, Shift 0x200, and 0x900 for Alt and Meta.
    EXPECT_EQ(shortcutModifierMask(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier), 0x1B00u);
    // The keypad flag adds no modifier bit. A keypad key differs from the top row by its code
    // instead, for example 83 against 18 for the digit 1.
    EXPECT_EQ(shortcutModifierMask(Qt::KeypadModifier), 0u);
    const struct
    {
        int key;
        std::optional<quint32> code;
    } cases[] = {{Qt::Key_A, 0}, {Qt::Key_1, 18}, {Qt::Key_Escape, 53}, {Qt::Key_F5, 96},
                 {Qt::Key_Up, 126}, {Qt::Key_Space, 49}, {Qt::Key_Comma, 43}, {Qt::Key_F13, std::nullopt}};
    for (const auto &c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, Qt::ControlModifier);
        EXPECT_EQ(shortcutKeyCode(event), c.code) << c.key;
    }
    // The key's place wins over what the layout types there: the A place of
    // a French keyboard types q and is stored as the A place.
    const QKeyEvent native(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 38, 0x71 /* q */, 0);
    // Going by the Qt key would give 12, the code of the Q place; X key code 38 is the A place and
    // gives 0.
    EXPECT_EQ(shortcutKeyCode(native), 0u);
    // The keypad's keys are their own, not the top row's typing the same.
    const QKeyEvent keypad(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, 87, 0xffb1 /* KP_1 */, 0);
    EXPECT_EQ(shortcutKeyCode(keypad), 83u);
    const QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 104, 0xff8d, 0);
    EXPECT_EQ(shortcutKeyCode(keypadEnter), 76u);
    // Without a native key code (a synthesised event) Qt's keypad flag tells them apart.
    for (const auto &[key, code] : {std::pair{Qt::Key_1, 83u}, {Qt::Key_Plus, 69u}, {Qt::Key_Enter, 76u}}) {
        EXPECT_EQ(shortcutKeyCode(QKeyEvent(QEvent::KeyPress, key, Qt::ControlModifier | Qt::KeypadModifier)), code) << key;
        // The same key without the keypad flag must lead to another code or to none.
        EXPECT_NE(shortcutKeyCode(QKeyEvent(QEvent::KeyPress, key, Qt::ControlModifier)), code) << key;
    }
    // The ISO key beside the left Shift, and the JIS keys.
    for (const auto &[scanCode, code] : {std::pair{94u, 10u}, {132u, 93u}, {97u, 94u}})
        EXPECT_EQ(shortcutKeyCode(QKeyEvent(QEvent::KeyPress, 0, Qt::ControlModifier, scanCode, 0, 0)), code) << scanCode;
}

// Every row names a drawing of ours; a missing one leaves the row without
// its icon.
TEST_F(ShortcutsPage, EveryRowShowsItsIcon)
{
    rows = {makeRow(QStringLiteral("scope"), QStringLiteral("Scope"), ShortcutSetting::Target::scope)};
    // Goes through allCases, so an overlay added later is checked here without a change to this
    // test.
    for (ShortcutOverlay overlay : ShortcutOverlays::allCases())
        rows << makeRow(ShortcutOverlays::rawValue(overlay), ShortcutOverlays::title(overlay),
                        ShortcutSetting::Target::overlay);
    ShortcutSetting picker = makeRow(QStringLiteral("mode.picker"), QStringLiteral("Modes"), ShortcutSetting::Target::mode);
    // A mode row does not get its drawing from an overlay. It is handed over in modeIcon, and
    // without it the row would have none to show.
    picker.modeIcon = NimboMenuSymbols::icon(QStringLiteral("list.bullet"));
    rows << picker;
    showShortcuts();
    for (const ShortcutSetting &row : std::as_const(rows)) {
        QToolButton *record = button(row.id, 0);
        ASSERT_TRUE(record) << qPrintable(row.id);
        // The nearest view around the button that holds an icon place is its row.
        QLabel *icon = nullptr;
        // Climbs from the button and stops below content, because findChildren searches the whole
        // subtree and content would also yield the icons of other rows. An icon place is
        // recognised by its size of 18 by 18.
        for (QWidget *view = record->parentWidget(); view && view != content() && !icon; view = view->parentWidget())
            for (QLabel *label : view->findChildren<QLabel *>())
                if (label->size() == QSize(18, 18))
                    icon = label;
        ASSERT_TRUE(icon) << qPrintable(row.id);
        EXPECT_FALSE(icon->pixmap().isNull()) << qPrintable(row.id);
    }
}

TEST_F(ShortcutsPage, KeyCapsLineUpAndTheDisplaySettingsTitleHasRoom)
{
    rows.clear();
    for (const char *key : {"A", "M", "0", "W", "I"})
        rows << makeRow(QStringLiteral("mode.%1").arg(key), QStringLiteral("Mode %1").arg(key),
                        ShortcutSetting::Target::mode, QStringLiteral("Super+Alt+Shift+") + QString::fromLatin1(key));
    showShortcuts();
    // Rows with the same modifiers start their caps at one place, whatever the key.
    QList<int> starts;
    for (const ShortcutSetting &row : std::as_const(rows)) {
        QToolButton *record = button(row.id, 0);
        ASSERT_TRUE(record) << qPrintable(row.id);
        // Relies on the caps being the first item in the layout that holds the record button.
        // Their position is mapped to content, since positions within different rows cannot be
        // compared.
        QWidget *caps = record->parentWidget()->layout()->itemAt(0)->widget();
        ASSERT_TRUE(caps) << qPrintable(row.id);
        starts << caps->mapTo(content(), QPoint()).x();
    }
    // Compares with a list that repeats the first start once per row, so a single row out of line
    // fails the check.
    EXPECT_EQ(starts, QList<int>(rows.size(), starts.value(0)));

    // The page's text buttons leave their titles room at both sides.
    for (const char *name : {"openRestDisplaySettings", "resetAllShortcuts"}) {
        auto *button = settings.window()->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        const QStyle *style = button->style();
        // The space the style takes on one side, margin plus frame. It counts twice below: a title
        // 80 wide with an inset of 5 needs a button at least 90 wide.
        const int inset = style->pixelMetric(QStyle::PM_ButtonMargin) + style->pixelMetric(QStyle::PM_DefaultFrameWidth);
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 2 * inset) << name;
    }
}

TEST_F(ShortcutsPage, TheModeHintShowsEveryLineWhole)
{
    rows = {makeRow(QStringLiteral("mode.meeting"), QStringLiteral("Meeting"), ShortcutSetting::Target::mode,
                    QStringLiteral("Super+Alt+Shift+M"))};
    showShortcuts();
    auto *hint = content()->findChild<QLabel *>(QStringLiteral("modeShortcutHint"));
    ASSERT_TRUE(hint);
    // The height needed depends on the width, so the label must have been laid out before the two
    // are compared.
    ASSERT_GT(hint->width(), 0);
    const int needed = hint->heightForWidth(hint->width());
    EXPECT_GE(hint->height(), needed) << "lines cut at " << hint->width() << " wide";
}
