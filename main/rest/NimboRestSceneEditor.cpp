/*
 * Shows a modal form filled from a request and turns it back into a result once the values are fit
 * to save. The widgets themselves hold the edited values: configuredScript(), hasMissingStyle()
 * and trimmedName() read them afresh, canSave() combines them, and result() returns nothing unless
 * canSave() agrees. Combo box rows are matched by index to the lists they were filled from, so
 * rows and lists must keep the same order. A test run lives in m_scriptExecution, which is set
 * while a run is under way, and its outcome comes back through the event loop. prompt() ties this
 * together: build, centre, exec, read the result, then stop any test still running.
 */
#include "main/rest/NimboRestSceneEditor.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/menu/NimboMenuSymbols.h"
#include "main/styles/StyleValues.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Used both for a row's fixed height and for the height of the list, so the visible part ends on a
// row boundary.
constexpr int kRowHeight = 36;
// With more displays than this the list scrolls instead of making the form taller.
constexpr int kVisibleRows = 5;
constexpr int kEditorWidth = 520;
// Room left on the screen for the window manager's title bar.
constexpr int kEditorTitleBarAllowance = 32;

QLabel *sectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Secondary text: two points smaller than the default font and drawn in the palette's disabled
// colour, though the label itself stays enabled and its tooltip works.
QLabel *smallLabel(const QString &text, bool wraps)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() - 2);
    label->setFont(font);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(palette);
    return label;
}

// Puts a title on the left and its control on the right. Both widgets get the new row as parent
// through the layout, and the row itself waits for the caller to place it.
QWidget *settingRow(const QString &title, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *label = new QLabel(title);
    label->setToolTip(title);
    label->setMinimumWidth(0);
    // With an ignored width hint a long title is clipped rather than pushing the control out of
    // the row; the tooltip still gives the full text.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    row->setMinimumHeight(27);
    SettingsAccessibility::labelControl(label, control);
    return row;
}

SettingsCard *card(const QList<QWidget *> &views)
{
    auto *card = new SettingsCard;
    card->stack()->setSpacing(4);
    card->stack()->setContentsMargins(12, 8, 12, 8);
    card->setCornerRadius(10);
    for (QWidget *view : views)
        card->stack()->addWidget(view);
    return card;
}

// The limit counts UTF-8 bytes, not characters: a Chinese character takes three bytes, so 100 of
// them count as 300. A NUL character makes a text of any length fail.
bool withinLimits(const QString &text)
{
    return text.toUtf8().size() <= NimboModeScript::kMaximumBytes && !text.contains(QChar(0));
}

} // namespace

// The request is copied, so it need not outlive this call. The process runner and the clock are
// kept as references and must outlive the dialog.
NimboRestSceneEditor::NimboRestSceneEditor(const NimboRestSceneEditorRequest &request, ScriptProcesses &processes,
                                           Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_request(request)
    , m_icons(NimboRestScene::allIcons())
    , m_processes(processes)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("restSceneEditor"));
    setWindowTitle(request.title);
    setModal(true);
    // Above the covers, like every other question this program asks.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SettingsPalette::canvas().resolved(SettingsPalette::isDark(this)));
    setPalette(palette);
    setAutoFillBackground(true);

    auto *form = new QWidget;
    auto *stack = new QVBoxLayout(form);
    stack->setContentsMargins(22, 20, 22, 4);
    stack->setSpacing(8);

    // 1. Title.
    auto *title = new QLabel(request.title);
    QFont titleFont = title->font();
    // Scales with the system font: a 13 point default gives 22 points, a 10 point default about
    // 16.9.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 22 / 13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);
    stack->addSpacing(14);

    // 2. Name and icon.
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(12);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(6);
    nameColumn->addWidget(sectionLabel(L("为模式命名")));
    nameField = new QLineEdit(request.name);
    nameField->setAccessibleName(L("为模式命名"));
    nameField->setMinimumHeight(27);
    nameColumn->addWidget(nameField);
    nameRow->addLayout(nameColumn, 1);
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setSpacing(6);
    iconColumn->addWidget(sectionLabel(L("模式图标")));
    iconPicker = new QComboBox;
    iconPicker->setAccessibleName(L("模式图标"));
    iconPicker->setFixedWidth(kPickerWidth);
    iconPicker->setMinimumHeight(27);
    for (NimboRestScene::Icon icon : std::as_const(m_icons))
        iconPicker->addItem(NimboRestScene::image(icon, false), NimboRestScene::title(icon));
    // An icon missing from the list gives index -1, which becomes 0, so the first icon is
    // selected. result() maps the row back through m_icons.
    iconPicker->setCurrentIndex(std::max(0, int(m_icons.indexOf(request.icon))));
    iconColumn->addWidget(iconPicker);
    nameRow->addLayout(iconColumn);
    stack->addLayout(nameRow);
    stack->addSpacing(16);

    // 3, 4. Behaviour.
    stack->addWidget(sectionLabel(L("模式行为")));
    auto makeSwitch = [](bool on) {
        auto *control = new NimboSwitch;
        control->setChecked(on);
        return control;
    };
    pauseReminders = makeSwitch(request.policy.pausesReminders);
    pauseSystemPlans = makeSwitch(request.policy.systemPlans == NimboRestScene::Policy::SystemPlans::paused);
    pauseRestSchedule = makeSwitch(request.policy.pausesRestSchedule);
    keepMacAwake = makeSwitch(request.policy.keepsMacAwake);
    stack->addWidget(card({settingRow(L("暂停提醒"), pauseReminders), settingRow(L("暂停系统计划"), pauseSystemPlans),
                           settingRow(L("暂停定时休息"), pauseRestSchedule), settingRow(L("保持 Mac 唤醒"), keepMacAwake)}));
    stack->addSpacing(16);

    // 5. Displays and their styles.
    if (!request.displays.isEmpty()) {
        // Without displays this section is skipped, and displayList and hint stay null.
        stack->addWidget(sectionLabel(L("显示器与样式")));
        const int count = int(request.displays.size());
        auto *document = new QWidget;
        auto *rows = new QVBoxLayout(document);
        // The right margin keeps the selectors clear of the vertical scroll bar, which can appear
        // only when there are more rows than fit.
        rows->setContentsMargins(0, 0, count > kVisibleRows ? 14 : 0, 0);
        rows->setSpacing(0);
        for (const NimboRestSceneEditorRequest::Display &display : request.displays) {
            auto *row = new QWidget;
            row->setFixedHeight(kRowHeight);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto *names = new QVBoxLayout;
            names->setSpacing(2);
            auto *name = new QLabel(display.name);
            name->setToolTip(display.name);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            names->addWidget(name);
            if (!display.isConnected) {
                QLabel *missing = smallLabel(L("未连接"), false);
                missing->setToolTip(missing->text());
                names->addWidget(missing);
            }
            line->addLayout(names, 1);
            auto *selector = new QComboBox;
            selector->setFixedWidth(kPickerWidth);
            selector->setAccessibleName(display.name);
            // Row 0 means no style, so the display stays uncovered. Styles follow from row 1 in
            // the order of the request, which is why indexes are shifted by one here and in
            // result().
            selector->addItem(L("继续显示"));
            for (const auto &[id, styleName] : request.styles)
                selector->addItem(styleName, id);
            int selected = 0;
            if (display.styleID) {
                const auto found = std::find_if(request.styles.begin(), request.styles.end(),
                                                [&](const auto &style) { return style.first == *display.styleID; });
                if (found != request.styles.end()) {
                    selected = int(found - request.styles.begin()) + 1;
                } else {
                    // The stored style no longer exists, so an extra row after the styles stands
                    // for it. With three styles the valid rows are 0 to 3 and this one is 4, which
                    // hasMissingStyle() recognises by its index and which blocks saving until
                    // another row is chosen.
                    selector->addItem(L("样式已删除，请重新选择"));
                    selected = selector->count() - 1;
                }
            }
            selector->setCurrentIndex(selected);
            // Connected after the initial selection: updateAvailability() uses the save button and
            // the script controls, which do not exist yet at this point.
            connect(selector, &QComboBox::currentIndexChanged, this, &NimboRestSceneEditor::updateAvailability);
            line->addWidget(selector);
            // Appended once per display in request order; result() relies on selector i belonging
            // to display i.
            selectors.append(selector);
            rows->addWidget(row);
        }
        displayList = new QScrollArea;
        displayList->setFrameShape(QFrame::NoFrame);
        displayList->setWidgetResizable(true);
        displayList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        displayList->setVerticalScrollBarPolicy(count > kVisibleRows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Three displays give 108 pixels, eight give 180 and scroll.
        displayList->setFixedHeight(std::min(count, kVisibleRows) * kRowHeight);
        displayList->setWidget(document);
        displayList->viewport()->setAutoFillBackground(false);
        // Must follow setWidget(), which turns the background fill on; switching it off lets the
        // card show through.
        document->setAutoFillBackground(false);
        hint = smallLabel(QString(), true);
        hint->setVisible(false);
        stack->addWidget(card({displayList, hint}));
        stack->addSpacing(16);
    }

    // 6, 7. Advanced features: the entry script.
    stack->addWidget(sectionLabel(L("高级功能")));
    // Has to run before the first updateAvailability(), because canSave() reads the script
    // controls created in it.
    m_advancedCard = buildScriptCard(request.script);
    stack->addWidget(m_advancedCard);
    stack->addStretch(1);

    m_formScroll = new QScrollArea;
    SettingsAccessibility::leaveFocusToControls(m_formScroll);
    m_formScroll->setFrameShape(QFrame::NoFrame);
    m_formScroll->setWidgetResizable(true);
    m_formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_formScroll->setWidget(form);
    m_formScroll->viewport()->setAutoFillBackground(false);
    // As with the display list, setWidget() has just switched the fill on, and it would hide the
    // dialog's canvas colour.
    form->setAutoFillBackground(false);

    cancel = new QPushButton(L("取消"));
    save = new QPushButton(L("保存"));
    for (QPushButton *button : {cancel, save})
        button->setMinimumWidth(72);
    save->setDefault(true);
    save->setAutoDefault(true);
    // Without auto-default, Cancel does not take over the role of default button from Save when it
    // gets the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &NimboRestSceneEditor::accept);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);

    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 18);
    content->setSpacing(14);
    content->addWidget(m_formScroll, 1);
    auto *buttonsMargin = new QHBoxLayout;
    buttonsMargin->setContentsMargins(22, 0, 22, 0);
    buttonsMargin->addLayout(buttons);
    content->addLayout(buttonsMargin);

    // The name affects nothing but whether saving is allowed, so the hint and the test button need
    // no refresh here.
    connect(nameField, &QLineEdit::textChanged, this, [this] { save->setEnabled(canSave()); });
    // First call, made once every control it reads exists; it sets the initial state of Save, the
    // test button and the hint.
    updateAvailability();

    // The panel is sized for the form with the script fields folded; opened
    // fields scroll instead of growing it past the screen.
    scriptFields->setVisible(false);
    // The form's layout measured the card with its fields when the scroll
    // area took it; without this the folded fields would still count.
    m_advancedCard->updateGeometry();
    // Wrapped labels grow taller as they get narrower, so the height is asked for at the editor's
    // real width where the layout supports it.
    const int formHeight = form->hasHeightForWidth() ? form->heightForWidth(kEditorWidth) : form->sizeHint().height();
    const QMargins margins = content->contentsMargins();
    const int height = formHeight + margins.top() + content->spacing() + buttonsMargin->sizeHint().height() + margins.bottom();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A form of 600 with buttons of 30 needs 600 + 0 + 14 + 30 + 18 = 662. A screen with 700
    // available allows 668, so it fits; one with 640 allows 608 and the form scrolls.
    resize(kEditorWidth, screen ? std::min(screen->availableGeometry().height() - kEditorTitleBarAllowance, height) : height);
    scriptFields->setVisible(request.script.enabled);
    nameField->setFocus();
}

NimboRestSceneEditor::~NimboRestSceneEditor()
{
    // Covers a dialog destroyed without going through prompt(). After prompt() this is a second
    // call, which finds nothing left to cancel.
    cancelTestRun();
}

// Creates the script controls, fills them from the stored script and returns the finished card.
// Signals are connected after the initial values are set, so that filling the fields does not run
// scriptEdited() while later widgets are still missing.
QWidget *NimboRestSceneEditor::buildScriptCard(const NimboModeScript &script)
{
    scriptToggle = new NimboSwitch;
    scriptToggle->setChecked(script.enabled);
    connect(scriptToggle, &NimboSwitch::clicked, this, &NimboRestSceneEditor::toggleScript);

    scriptFields = new QWidget;
    auto *fields = new QVBoxLayout(scriptFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(5);

    scriptLanguage = new QComboBox;
    // Must be settled before the combo box is filled, since its rows follow this list: a stored
    // AppleScript gives row 0 AppleScript and row 1 shell, otherwise shell is the single row.
    if (script.language == NimboModeScript::Language::appleScript)
        m_scriptLanguages = {NimboModeScript::Language::appleScript, NimboModeScript::Language::shell};
    for (NimboModeScript::Language language : scriptLanguages())
        scriptLanguage->addItem(language == NimboModeScript::Language::appleScript ? QStringLiteral("AppleScript")
                                                                                   : QStringLiteral("Shell (zsh)"));
    scriptLanguage->setCurrentIndex(int(scriptLanguages().indexOf(script.language)));
    connect(scriptLanguage, &QComboBox::currentIndexChanged, this, &NimboRestSceneEditor::scriptEdited);
    fields->addWidget(settingRow(L("脚本语言"), scriptLanguage));
    // No AppleScript interpreter exists here: a stored one is kept, but it cannot run.
    languageNote = smallLabel(L("此系统无法运行 AppleScript，请改用 Shell (zsh)。"), true);
    fields->addWidget(languageNote);
    shellNote = smallLabel(L("此系统没有安装 zsh，脚本无法运行。请先安装 zsh。"), true);
    fields->addWidget(shellNote);

    scriptDelay = new QComboBox;
    const QList<int> delays = NimboModeScript::delayOptions();
    for (int delay : delays)
        scriptDelay->addItem(delay == 0 ? L("立即执行") : L("%@ 秒", QString::number(delay)), delay);
    // A missing delay counts as one second, and a stored delay that is not among the options also
    // selects one second.
    const int stored = script.delaySeconds.value_or(1);
    scriptDelay->setCurrentIndex(int(stored != 1 && delays.contains(stored) ? delays.indexOf(stored) : delays.indexOf(1)));
    fields->addWidget(settingRow(L("延迟执行"), scriptDelay));

    scriptText = new QPlainTextEdit(script.source);
    scriptText->setFixedHeight(86);
    scriptText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    scriptText->setAccessibleName(L("脚本内容"));
    scriptText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The last text that was accepted; scriptEdited() goes back to it when it refuses an edit.
    m_acceptedScriptText = script.source;
    connect(scriptText, &QPlainTextEdit::textChanged, this, &NimboRestSceneEditor::scriptEdited);
    fields->addWidget(scriptText);

    QLabel *note = smallLabel(L("粘贴你信任的脚本。测试会立即执行，脚本使用你当前的 Mac 权限。") + QLatin1Char('\n')
                                  + L("延迟期间恢复显示，会取消这次脚本执行。"),
                              true);
    fields->addWidget(note);

    auto *status = new QWidget;
    // Kept so that toggleScript() can scroll down to this row, the last one of the card.
    m_scriptStatusRow = status;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(5);
    scriptStatusIcon = new QLabel;
    scriptStatusIcon->setFixedWidth(14);
    scriptStatus = new QLabel;
    QFont statusFont = scriptStatus->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() - 2);
    statusFont.setWeight(QFont::DemiBold);
    scriptStatus->setFont(statusFont);
    scriptStatus->setWordWrap(true);
    scriptTest = new QPushButton(L("测试运行"));
    scriptTest->setAutoDefault(false);
    connect(scriptTest, &QPushButton::clicked, this, &NimboRestSceneEditor::testScript);
    statusRow->addWidget(scriptStatusIcon);
    statusRow->addWidget(scriptStatus, 1);
    statusRow->addWidget(scriptTest);
    fields->addWidget(status);

    if (m_request.lastScriptRun)
        showScriptResult(*m_request.lastScriptRun);
    else
        showUntestedScriptStatus();
    // Comes last because it reads language, delay and text through configuredScript(), so all of
    // these widgets must exist.
    syncLanguageNote();
    return card({settingRow(L("进入模式时运行脚本"), scriptToggle), scriptFields});
}

// ---- Derived values ------------------------------------------------------------------------

QString NimboRestSceneEditor::trimmedName() const
{
    // Whole characters: a cut through an emoji would store half of it.
    return StyleValues::prefixCharacters(nameField->text().trimmed(), kNameLimit);
}

// True when a selector has no row chosen or stands on the extra row for a deleted style, the one
// past the last style.
bool NimboRestSceneEditor::hasMissingStyle() const
{
    for (const QComboBox *selector : selectors)
        if (selector->currentIndex() < 0 || selector->currentIndex() > int(m_request.styles.size()))
            return true;
    return false;
}

// Snapshot of the script fields as they stand now. The source is taken over even when the script
// is switched off, so turning it off does not lose the text. An index outside its list falls back
// to the shell or to a delay of one second.
NimboModeScript NimboRestSceneEditor::configuredScript() const
{
    NimboModeScript script;
    script.enabled = scriptToggle->isChecked();
    const int language = scriptLanguage->currentIndex();
    script.language = language >= 0 && language < scriptLanguages().size() ? scriptLanguages().at(language)
                                                                           : NimboModeScript::Language::shell;
    script.source = scriptText->toPlainText();
    const int delay = scriptDelay->currentIndex();
    const QList<int> delays = NimboModeScript::delayOptions();
    script.delaySeconds = delay >= 0 && delay < delays.size() ? delays.at(delay) : 1;
    return script;
}

bool NimboRestSceneEditor::canSave() const
{
    const NimboModeScript script = configuredScript();
    // Size and encoding are checked for a disabled script too, since its text is part of the
    // result. A blank script is refused only while it is enabled.
    return !trimmedName().isEmpty() && !hasMissingStyle() && script.hasValidSizeAndEncoding()
        && (!script.enabled || !script.isBlank());
}

std::optional<NimboRestSceneEditorResult> NimboRestSceneEditor::result() const
{
    if (!canSave())
        return std::nullopt;
    NimboRestSceneEditorResult result;
    result.name = trimmedName();
    for (qsizetype i = 0; i < m_request.displays.size(); ++i) {
        const NimboRestSceneEditorRequest::Display &display = m_request.displays.at(i);
        const int k = selectors.at(i)->currentIndex();
        std::optional<QUuid> style;
        // Row 0 leaves the style empty; row 2 takes styles.at(1). The row for a deleted style
        // cannot occur here, because canSave() has already ruled it out.
        if (k >= 1 && k <= int(m_request.styles.size()))
            style = m_request.styles.at(k - 1).first;
        result.displays.append({display.id, display.name, style});
    }
    result.policy.pausesReminders = pauseReminders->isChecked();
    result.policy.pausesRestSchedule = pauseRestSchedule->isChecked();
    result.policy.systemPlans = pauseSystemPlans->isChecked() ? NimboRestScene::Policy::SystemPlans::paused
                                                              : NimboRestScene::Policy::SystemPlans::normal;
    result.policy.keepsMacAwake = keepMacAwake->isChecked();
    const int icon = iconPicker->currentIndex();
    result.icon = icon >= 0 && icon < m_icons.size() ? m_icons.at(icon) : NimboRestScene::Icon::generic;
    result.script = configuredScript();
    return result;
}

// Brings Save, the test button and the hint in line with the current values. It has to be called
// after each change that canSave() or the conditions for a test depend on, including the start and
// end of a test run.
void NimboRestSceneEditor::updateAvailability()
{
    save->setEnabled(canSave());
    const NimboModeScript script = configuredScript();
    scriptTest->setEnabled(script.enabled && !script.isBlank() && !m_scriptExecution
                           && script.language != NimboModeScript::Language::appleScript);
    // Null when the request had no displays.
    if (hint) {
        const bool missing = hasMissingStyle();
        hint->setText(missing ? L("样式已删除，请重新选择") : QString());
        hint->setVisible(missing);
    }
}

void NimboRestSceneEditor::accept()
{
    // Checked here as well as through the button state, so a call that does not come from the Save
    // button cannot close the dialog with values that result() would refuse.
    if (canSave())
        QDialog::accept();
}

// ---- Entry script ----------------------------------------------------------------------------

void NimboRestSceneEditor::toggleScript()
{
    // Switching on an empty script makes the form unsavable, and switching it off lifts that
    // again, hence the refresh right after.
    scriptFields->setVisible(scriptToggle->isChecked());
    updateAvailability();
    if (scriptToggle->isChecked()) {
        // The form grows and the scroll range follows only once the posted
        // layout requests have run; before that the new fields cannot be reached.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The card's lower edge and the form's margin below it show too.
        const int below = m_advancedCard->layout()->contentsMargins().bottom()
            + m_formScroll->widget()->layout()->contentsMargins().bottom();
        m_formScroll->ensureWidgetVisible(m_scriptStatusRow, 0, below);
    }
}

void NimboRestSceneEditor::scriptEdited()
{
    // Edits past the size limit or with a NUL are refused: the text goes back.
    const QString text = scriptText->toPlainText();
    // A change of language also arrives here with the text unchanged; it skips the size check and
    // goes on to reset the status.
    if (text != m_acceptedScriptText) {
        // Lets a stored script that is already too large be cut down in steps. With the 64 KB
        // limit named in the message, going from 70 KB to 69 KB is accepted although still too
        // large, while growing it again is refused.
        const bool shrinks = text.toUtf8().size() < m_acceptedScriptText.toUtf8().size() && !text.contains(QChar(0));
        if (!withinLimits(text) && !shrinks) {
            // setPlainText() emits textChanged, which would enter this method again in the middle
            // of restoring the text.
            const QSignalBlocker blocker(scriptText);
            // The refused text can be longer than the restored one: a cursor at 500 after a paste
            // is moved to 100 if the accepted text has 100 characters, as a position past the end
            // would not be taken.
            const int position = std::min(int(m_acceptedScriptText.size()), scriptText->textCursor().position());
            scriptText->setPlainText(m_acceptedScriptText);
            QTextCursor cursor = scriptText->textCursor();
            cursor.setPosition(position);
            scriptText->setTextCursor(cursor);
            showScriptStatus(L("脚本最多 64 KB，且不能包含空字符。"), QStringLiteral("xmark.circle.fill"), QColor(Qt::red));
            updateAvailability();
            // Returning here keeps the refusal message on screen; the code below would replace it
            // with the untested status.
            return;
        }
        m_acceptedScriptText = text;
    }
    // During a run the running message stays, and the completion handler decides whether the
    // result still applies to the edited script.
    if (!m_scriptExecution)
        showUntestedScriptStatus();
    syncLanguageNote();
    updateAvailability();
}

// Shows at most one note: the AppleScript note for that language, or the shell note when the shell
// is chosen but cannot be run. Both are hidden when the shell is available.
void NimboRestSceneEditor::syncLanguageNote()
{
    const bool shell = configuredScript().language == NimboModeScript::Language::shell;
    languageNote->setVisible(!shell);
    shellNote->setVisible(shell && !m_processes.canRun(QString::fromLatin1(NimboModeScript::kShell)));
}

// Starts the script as currently entered, without saving it. The conditions repeat those that
// enable the test button, so a direct call cannot start a second run or an empty script.
void NimboRestSceneEditor::testScript()
{
    const NimboModeScript script = configuredScript();
    if (!script.enabled || script.isBlank() || m_scriptExecution || script.language == NimboModeScript::Language::appleScript)
        return;
    showScriptStatus(L("正在运行脚本…"), QStringLiteral("clock"), palette().color(QPalette::Highlight));
    // The run may finish after the dialog is gone; the guarded pointer then reads as null.
    QPointer<NimboRestSceneEditor> self(this);
    m_scriptExecution = script.run(m_processes, m_clock, NimboModeScript::kTimeout, {},
                                   [self, script](const NimboModeScript::Result &result) {
                                       // Queued rather than handled at once, so the handler runs
                                       // after run() has returned and m_scriptExecution is
                                       // assigned, and the execution is not released from inside
                                       // its own callback. The application object is the target
                                       // because the dialog may no longer exist.
                                       QMetaObject::invokeMethod(
                                           qApp,
                                           [self, script, result] {
                                               // An empty m_scriptExecution means cancelTestRun()
                                               // has already taken it, so this result is dropped.
                                               if (!self || !self->m_scriptExecution)
                                                   return;
                                               // Cleared before updateAvailability(), which keeps
                                               // the test button disabled as long as an execution
                                               // is held.
                                               self->m_scriptExecution.reset();
                                               const NimboModeScript now = self->configuredScript();
                                               // A result of an older script would mislead.
                                               if (now.language == script.language && now.source == script.source
                                                   && now.enabled == script.enabled)
                                                   self->showScriptResult(result);
                                               else
                                                   self->showUntestedScriptStatus();
                                               self->updateAvailability();
                                           },
                                           Qt::QueuedConnection);
                                   });
    // Disables the test button for the duration of the run.
    updateAvailability();
}

void NimboRestSceneEditor::cancelTestRun()
{
    // The member is emptied before cancel() is called, so a result that still arrives is ignored,
    // and the local pointer keeps the execution alive until cancel() returns. Calling this with no
    // run under way does nothing.
    if (const auto execution = std::exchange(m_scriptExecution, nullptr))
        execution->cancel();
}

void NimboRestSceneEditor::showScriptStatus(const QString &text, const QString &symbol, const QColor &color)
{
    scriptStatus->setText(text);
    scriptStatus->setToolTip(text);
    QPalette palette = scriptStatus->palette();
    palette.setColor(QPalette::WindowText, color);
    scriptStatus->setPalette(palette);
    const int side = 14;
    // Rendered for the screen's pixel ratio: the 14 pixel icon is drawn with 28 device pixels at a
    // ratio of 2 and stays sharp.
    scriptStatusIcon->setPixmap(
        NimboMenuSymbols::tinted(SettingsSymbols::icon(symbol), color).pixmap(QSize(side, side), devicePixelRatioF()));
    scriptStatusIcon->setVisible(true);
}

void NimboRestSceneEditor::showScriptResult(const NimboModeScript::Result &result)
{
    using Kind = NimboModeScript::Result::Kind;
    const QColor red(0xff, 0x3b, 0x30), orange(0xff, 0x95, 0x00), green(0x34, 0xc7, 0x59);
    QString symbol = QStringLiteral("exclamationmark.triangle.fill");
    QColor color = orange;
    switch (result.kind) {
    case Kind::failed:
    case Kind::invalidSource:
    case Kind::syntaxError:
    case Kind::couldNotStart:
        symbol = QStringLiteral("xmark.circle.fill");
        color = red;
        break;
    case Kind::completed:
        symbol = QStringLiteral("checkmark.circle.fill");
        color = green;
        break;
    // Kinds not named above keep the orange warning triangle set before the switch.
    default:
        break;
    }
    showScriptStatus(NimboModeScript::resultText(result), symbol, color);
}

// Status for a script with no valid test result: it asks for a script when the text is blank, and
// otherwise says that it is untested.
void NimboRestSceneEditor::showUntestedScriptStatus()
{
    const bool blank = scriptText->toPlainText().trimmed().isEmpty();
    scriptStatus->setText(blank ? L("输入脚本后可测试") : L("尚未测试"));
    scriptStatus->setToolTip(scriptStatus->text());
    // Resets the palette first, because showScriptStatus() sets its colour for all colour groups.
    // The disabled colour read below would otherwise still be, for example, the red of the last
    // message.
    scriptStatus->setPalette(QPalette());
    QPalette palette = scriptStatus->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    scriptStatus->setPalette(palette);
    scriptStatusIcon->clear();
    scriptStatusIcon->setVisible(false);
}

// ---- Running it ------------------------------------------------------------------------------

std::optional<NimboRestSceneEditorResult> NimboRestSceneEditor::prompt(const NimboRestSceneEditorRequest &request,
                                                                       ScriptProcesses &processes, Clock &clock)
{
    NimboRestSceneEditor editor(request, processes, clock);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect visible = screen->availableGeometry();
        // Relies on the size set by the constructor. On an available area of 1920 by 1040 at the
        // origin the centre is (959, 519), so an editor of 520 by 600 is placed at (699, 219).
        editor.move(visible.center() - QPoint(editor.width() / 2, editor.height() / 2));
    }
    editor.raise();
    editor.activateWindow();
    // Blocks in a nested event loop until the dialog closes; the queued test results are delivered
    // in that loop.
    const int code = editor.exec();
    std::optional<NimboRestSceneEditorResult> result;
    if (code == QDialog::Accepted)
        result = editor.result();
    // A test does not outlive the panel, whether it was saved or cancelled.
    editor.cancelTestRun();
    editor.hide();
    return result;
}
