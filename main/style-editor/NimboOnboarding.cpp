/*
 * Runs a fixed-size setup dialog around a working copy of the options. The constructor fills the
 * choice lists, makeBody() and makeFooter() build the controls from them, and refreshStyle() loads
 * the values into controls and preview. From then on a control's slot changes the data, directly
 * or through editElements(), and a refresh carries the data back to the controls. Setters on the
 * combo boxes, radio buttons and text field do not emit the signals connected here (activated,
 * clicked, textEdited), so a refresh does not re-enter the slots. Closing ends in windowClosed();
 * only applyGuide() passes a result on.
 */
#include "main/style-editor/NimboOnboarding.h"

#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSheet.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboDisplayStyleEditor.h"
#include "main/style-editor/NimboOnboardingCanvas.h"
#include "main/style-editor/NimboOnboardingSurface.h"
#include "main/styles/StyleValues.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QCoreApplication>
#include <QScrollArea>
#include <QPointer>
#include <QTimer>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {


QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    // QLabel guesses the format by default; plain text keeps markup-like characters in a label
    // literal.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

NimboOnboarding::NimboOnboarding(Clock &clock, UserDefaults &defaults, const NimboOnboardingOptions &options,
                                 const Displays &displays, const QList<NimboDisplayStyle> &savedStyles,
                                 std::function<void(NimboDisplayStyleEditor &)> configureStyleEditor,
                                 std::function<void(const NimboDisplayStyle &)> onSaveStyle,
                                 std::function<void(const NimboOnboardingOptions &)> onApply,
                                 std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_clock(clock), m_defaults(defaults), m_options(options),
      m_configureStyleEditor(std::move(configureStyleEditor)), m_onSaveStyle(std::move(onSaveStyle)),
      m_onApply(std::move(onApply)), m_onClose(std::move(onClose)), m_window(new QDialog),
      m_workDisplayPicker(new QComboBox), m_stylePicker(new QComboBox), m_verificationToggle(new NimboSwitch),
      m_clockToggle(new NimboSwitch), m_clockStylePicker(new QComboBox), m_dateToggle(new NimboSwitch),
      m_textToggle(new NimboSwitch), m_messageField(new QLineEdit), m_restoreHint(SettingsPageKit::wrappingHint()),
      m_displays(displays)
{
    // 1, 2.
    m_canvas = new NimboOnboardingCanvas(clock, defaults, false, false);
    m_window->setObjectName(QStringLiteral("NimboOnboarding"));
    // Not resizable: a tiling compositor floats it at this size.
    m_window->setFixedSize(760, 500);
    // 3.
    m_scopeChoices = {ScopeChoice::all, ScopeChoice::keepWorking};
    // The third choice appears only when setup opens with that scope. Its button then stays, so
    // the user can try another scope and come back.
    if (options.scope.kind == NimboOnboardingScope::Kind::configured)
        m_scopeChoices.append(ScopeChoice::configured);
    if (options.scope.kind == NimboOnboardingScope::Kind::excluding) {
        // Recorded once, because m_options.scope changes as the user clicks while makeBody() needs
        // to know how setup began.
        m_startedExcluding = true;
        // Kept apart from the scope itself, so that switching to all displays and back finds the
        // same work display again.
        m_rememberedWorkDisplay = options.scope.workDisplayID;
    }
    // 4, 5.
    if (!savedStyles.isEmpty()) {
        // Saved styles replace the built-in kinds altogether; the two are mixed only after
        // createCustomStyle() adds a style to a list of kinds.
        for (const NimboDisplayStyle &style : savedStyles)
            m_styleChoices.append(style);
    } else {
        // Media is listed only when there is an asset to show or it is already the chosen style;
        // without either, the picker has four entries instead of five.
        for (NimboStyle kind : {NimboStyle::tidalGlow, NimboStyle::frosted, NimboStyle::ribbed, NimboStyle::solid,
                                NimboStyle::media})
            if (kind != NimboStyle::media || options.appearance.mediaAsset || options.style == NimboStyle::media)
                m_styleChoices.append(kind);
    }
    // 6.
    m_window->setWindowTitle(L("快速设置"));
    // QDialog emits finished for Escape and the close button as well as for done(), so all of
    // these share one clean-up path.
    connect(m_window, &QDialog::finished, this, &NimboOnboarding::windowClosed);
    // 7.
    int selected = -1;
    // Picker rows and m_styleChoices are filled in step: the row index is later used directly as
    // the list index, so neither may be sorted or changed alone.
    for (int i = 0; i < m_styleChoices.size(); ++i) {
        const StyleChoice &choice = m_styleChoices[i];
        if (const auto *saved = std::get_if<NimboDisplayStyle>(&choice)) {
            m_stylePicker->addItem(saved->name);
            if (selected < 0 && options.defaultStyleID == saved->id)
                selected = i;
        } else {
            const NimboStyle kind = std::get<NimboStyle>(choice);
            m_stylePicker->addItem(title(kind));
            // A built-in kind counts as selected only while no saved style is the default, since
            // defaultStyleID takes precedence over style.
            if (selected < 0 && !options.defaultStyleID && kind == options.style)
                selected = i;
        }
    }
    // With no match selected is still -1, and the first row is shown instead of an empty picker.
    m_stylePicker->setCurrentIndex(std::max(selected, 0));
    m_stylePicker->setAccessibleName(L("默认样式"));
    connect(m_stylePicker, &QComboBox::activated, this, &NimboOnboarding::changeStyle);
    // 8.
    m_verificationToggle->setChecked(options.verifiesRestore);
    connect(m_verificationToggle, &NimboSwitch::clicked, this, &NimboOnboarding::changeVerification);
    // 9.
    m_clockStylePicker->addItems({L("数字时钟"), L("翻页时钟")});
    m_clockStylePicker->setAccessibleName(L("时钟样式"));
    connect(m_clockStylePicker, &QComboBox::activated, this, &NimboOnboarding::changeClockStyle);
    m_messageField->setPlaceholderText(L("请输入休息画面的文字"));
    m_messageField->setAccessibleName(L("文字内容"));
    connect(m_messageField, &QLineEdit::textEdited, this, &NimboOnboarding::changeMessage);
    // 10 - 12.
    auto *content = new NimboOnboardingSurface(false);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // makeBody() reads m_canvas, m_scopeChoices and m_startedExcluding, so all three have to be
    // set before this call.
    layout->addWidget(makeBody(), 1);
    layout->addWidget(makeFooter());
    auto *windowLayout = new QVBoxLayout(m_window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(content);
    // Starts the keyboard focus on the scope in force, which makeBody() has already checked.
    for (QRadioButton *button : std::as_const(m_scopeButtons))
        if (button->isChecked()) {
            button->setFocus();
            break;
        }
    // 13.
    refreshStyle();
    // Called for the hint text it writes; the toggle was set from the options above, so the flag
    // itself is stored back unchanged.
    changeVerification();
}

NimboOnboarding::~NimboOnboarding()
{
    // The editor goes first, while the window it was presented on still exists. The QPointer
    // yields null if it is already gone, and deleting null does nothing.
    delete m_styleEditor.data();
    // The dialog has no QObject parent, so nothing else here deletes it; its child widgets, the
    // canvas and pickers among them, go with it.
    delete m_window;
}

QWidget *NimboOnboarding::window() const { return m_window; }

NimboDisplayStyleEditor *NimboOnboarding::styleEditor() const { return m_styleEditor; }

// Stacks the views in the given order; adding them to the layout makes the surface their parent
// and so their owner.
QWidget *NimboOnboarding::card(const QList<QWidget *> &views)
{
    auto *surface = new NimboOnboardingSurface(true);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(9);
    for (QWidget *view : views)
        layout->addWidget(view);
    return surface;
}

QWidget *NimboOnboarding::controlRow(const QString &title, QWidget *control)
{
    // Fixes only the width, so that the wrapping label takes the remaining space, and keeps the
    // control's own vertical policy.
    control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    SettingsAccessibility::labelControl(label, control);
    layout->addWidget(label, 1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// Besides the layout, this creates the scope buttons, the work-display row and, with fewer than
// two displays, the hint. Those members stay empty or null until it has run, and a second run
// would append the buttons again.
QWidget *NimboOnboarding::makeBody()
{
    auto *body = new QWidget;
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(25, 25, 0, 16);
    layout->setSpacing(20);
    // The preview column.
    auto *preview = new QWidget;
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(7);
    previewLayout->addWidget(heading(L("预览休息画面")));
    previewLayout->addWidget(m_canvas);
    previewLayout->addWidget(m_restoreHint);
    previewLayout->addStretch(1);
    m_canvas->setMinimumSize(260, 166);
    QSizePolicy canvasPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout ask the canvas for a height that suits its width, rather than stretching it
    // to the column.
    canvasPolicy.setHeightForWidth(true);
    m_canvas->setSizePolicy(canvasPolicy);
    layout->addWidget(preview, 1, Qt::AlignTop);
    // The settings column.
    auto *scopeStack = new QWidget;
    auto *scopeLayout = new QVBoxLayout(scopeStack);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    scopeLayout->setSpacing(7);
    // The group makes the buttons exclusive; syncScopeControls() relies on this to clear the old
    // choice.
    auto *group = new QButtonGroup(this);
    for (ScopeChoice choice : std::as_const(m_scopeChoices)) {
        const QString title = choice == ScopeChoice::all          ? L("所有屏幕休息")
                            : choice == ScopeChoice::keepWorking ? L("保留一台屏幕继续工作")
                                                                 : L("仅所选显示器");
        auto *button = new QRadioButton(title);
        group->addButton(button, int(choice));
        // Keeping one screen working needs a second one. With a single display the button is still
        // usable if setup opened with that scope, so a choice made earlier is not locked out.
        if (choice == ScopeChoice::keepWorking && m_displays.size() < 2)
            button->setEnabled(m_startedExcluding);
        connect(button, &QRadioButton::clicked, this, [this, choice] { changeScope(choice); });
        scopeLayout->addWidget(button);
        // Appended in the order of m_scopeChoices, which syncScopeControls() indexes in parallel.
        m_scopeButtons.append(button);
    }
    scopeLayout->addSpacing(3);
    m_workDisplayControls = new QWidget;
    auto *workLayout = new QVBoxLayout(m_workDisplayControls);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->setSpacing(7);
    QLabel *workHeading = heading(L("继续工作的屏幕"));
    workLayout->addWidget(workHeading);
    workLayout->addWidget(m_workDisplayPicker);
    SettingsAccessibility::labelControl(workHeading, m_workDisplayPicker);
    connect(m_workDisplayPicker, &QComboBox::activated, this, &NimboOnboarding::changeWorkDisplay);
    scopeLayout->addWidget(m_workDisplayControls);
    if (m_displays.size() < 2) {
        m_singleDisplayHint = SettingsPageKit::wrappingHint(L("连接第二台显示器后，可保留一台屏幕继续工作。"));
        scopeLayout->addWidget(m_singleDisplayHint);
    }
    // Has to follow the creation of the buttons and of m_workDisplayControls, which it uses
    // without a null check.
    syncScopeControls();
    QLabel *styleHeading = heading(L("默认样式"));
    QWidget *first = card({heading(L("休息屏幕")), scopeStack, styleHeading, m_stylePicker,
                           controlRow(L("恢复显示时验证"), m_verificationToggle)});
    SettingsAccessibility::labelControl(styleHeading, m_stylePicker);
    connect(m_clockToggle, &NimboSwitch::clicked, this, &NimboOnboarding::changeClockVisibility);
    connect(m_dateToggle, &NimboSwitch::clicked, this, &NimboOnboarding::changeDateVisibility);
    connect(m_textToggle, &NimboSwitch::clicked, this, &NimboOnboarding::changeTextVisibility);
    QWidget *second = card({controlRow(L("显示时钟"), m_clockToggle), controlRow(L("时钟样式"), m_clockStylePicker),
                            controlRow(L("显示日期"), m_dateToggle), controlRow(L("显示文字"), m_textToggle),
                            m_messageField});
    auto *document = new QWidget;
    auto *documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(0, 0, 25, 22);
    documentLayout->setSpacing(12);
    documentLayout->addWidget(first);
    documentLayout->addWidget(second);
    documentLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    SettingsAccessibility::leaveFocusToControls(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(document);
    scroll->viewport()->setAutoFillBackground(false);
    document->setAutoFillBackground(false);
    // Comes to 321 pixels, of which 25 equal the right margin of the document inside.
    scroll->setFixedWidth(282 + 25 + 14);
    layout->addWidget(scroll);
    return body;
}

QWidget *NimboOnboarding::makeFooter()
{
    auto *footer = new QWidget;
    auto *layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 14);
    layout->setSpacing(13);
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(25, 0, 25, 0);
    buttons->setSpacing(10);
    auto *create = new QPushButton(L("创建样式…"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Enter. Switching this off here and on the next button leaves Enter to the finish
    // button.
    create->setAutoDefault(false);
    connect(create, &QPushButton::clicked, this, &NimboOnboarding::createCustomStyle);
    auto *later = new QPushButton(L("稍后设置"));
    later->setAutoDefault(false);
    connect(later, &QPushButton::clicked, this, &NimboOnboarding::dismissGuide);
    auto *finish = new QPushButton(L("完成设置"));
    finish->setDefault(true);
    connect(finish, &QPushButton::clicked, this, &NimboOnboarding::applyGuide);
    buttons->addWidget(create);
    buttons->addStretch(1);
    buttons->addWidget(later);
    buttons->addWidget(finish);
    layout->addLayout(buttons);
    return footer;
}

// ---- Scope ----------------------------------------------------------------------------------------

void NimboOnboarding::syncScopeControls()
{
    // 1, 2.
    const ScopeChoice selected = m_options.scope.kind == NimboOnboardingScope::Kind::all ? ScopeChoice::all
        : m_options.scope.kind == NimboOnboardingScope::Kind::configured              ? ScopeChoice::configured
                                                                                        : ScopeChoice::keepWorking;
    // Unchecking the checked button of an exclusive group has no effect by itself; it is cleared
    // when the loop checks the matching one.
    for (int i = 0; i < m_scopeButtons.size(); ++i)
        m_scopeButtons[i]->setChecked(m_scopeChoices[i] == selected);
    // 3.
    const bool shows = selected == ScopeChoice::keepWorking && m_displays.size() >= 2;
    // The row needs both the scope and a real choice of displays. When it is hidden the picker is
    // left as it was, since it is rebuilt the next time it shows.
    m_workDisplayControls->setVisible(shows);
    if (!shows)
        return;
    // 4.
    m_workDisplayPicker->clear();
    // A remembered display may have been disconnected since, so its ID counts only if it is in the
    // current list.
    const bool known = m_rememberedWorkDisplay
        && std::any_of(m_displays.cbegin(), m_displays.cend(),
                       [this](const auto &display) { return display.first == *m_rememberedWorkDisplay; });
    // The placeholder carries no ID and cannot be picked. Its wording tells a lost display from
    // one that was never chosen.
    if (!known) {
        m_workDisplayPicker->addItem(m_rememberedWorkDisplay ? L("请重新选择工作显示器") : L("选择工作显示器"));
        if (auto *model = qobject_cast<QStandardItemModel *>(m_workDisplayPicker->model()))
            model->item(0)->setEnabled(false);
    }
    // Row 0 is the placeholder when the display is unknown. When it is known there is no
    // placeholder: with displays A and B and B remembered, A is row 0 and the index ends at 1.
    int index = 0;
    for (const auto &[id, name] : std::as_const(m_displays)) {
        m_workDisplayPicker->addItem(name, id);
        if (known && id == *m_rememberedWorkDisplay)
            index = m_workDisplayPicker->count() - 1;
    }
    m_workDisplayPicker->setCurrentIndex(index);
}

// Writes the scope first and then syncs the controls from it, so a call from code updates the
// radio buttons just as a click does.
void NimboOnboarding::changeScope(ScopeChoice choice)
{
    switch (choice) {
    case ScopeChoice::all: m_options.scope = NimboOnboardingScope::all(); break;
    case ScopeChoice::configured: m_options.scope = NimboOnboardingScope::configured(); break;
    case ScopeChoice::keepWorking:
        // Coming from another scope with nothing remembered, the first display is proposed.
        // Clicking again while already excluding proposes nothing, so an unanswered placeholder
        // stays. With one display no ID is made up and the scope may hold none.
        if (m_options.scope.kind != NimboOnboardingScope::Kind::excluding && m_displays.size() >= 2
            && !m_rememberedWorkDisplay)
            m_rememberedWorkDisplay = m_displays.first().first;
        m_options.scope = NimboOnboardingScope::excluding(m_rememberedWorkDisplay);
        break;
    }
    // isVisibleTo() tells whether the row would show if the window did, so the comparison also
    // works before the window is shown.
    const bool rowShown = m_workDisplayControls->isVisibleTo(m_window);
    syncScopeControls();
    // The work-display row pushes the text field down the page: it stays
    // in view.
    if (!rowShown && m_workDisplayControls->isVisibleTo(m_window))
        keepMessageFieldInView();
}

void NimboOnboarding::changeWorkDisplay()
{
    if (m_options.scope.kind != NimboOnboardingScope::Kind::excluding)
        return;
    // The placeholder row has no data, so its invalid QVariant fails the type test and the scope
    // keeps its value.
    const QVariant id = m_workDisplayPicker->currentData();
    if (id.typeId() != QMetaType::QString)
        return;
    m_rememberedWorkDisplay = id.toString();
    m_options.scope = NimboOnboardingScope::excluding(m_rememberedWorkDisplay);
}

// ---- Style and elements ---------------------------------------------------------------------------

std::optional<NimboDisplayStyle> NimboOnboarding::selectedSavedStyle() const
{
    // Returns a copy of the style as it was saved, or nothing for a built-in kind or an index
    // outside the list. Edits are not in it; selectedStyleDraft() adds those.
    const int index = m_stylePicker->currentIndex();
    if (index < 0 || index >= m_styleChoices.size())
        return std::nullopt;
    if (const auto *saved = std::get_if<NimboDisplayStyle>(&m_styleChoices[index]))
        return *saved;
    return std::nullopt;
}

std::optional<NimboDisplayStyle> NimboOnboarding::selectedStyleDraft() const
{
    const std::optional<NimboDisplayStyle> saved = selectedSavedStyle();
    if (!saved)
        return std::nullopt;
    // The edited copy if there is one, otherwise the saved style. Reading does not create a draft,
    // so m_styleDrafts holds only styles that were really edited.
    return m_styleDrafts.value(saved->id, *saved);
}

void NimboOnboarding::changeStyle()
{
    const int index = m_stylePicker->currentIndex();
    if (index < 0 || index >= m_styleChoices.size())
        return;
    if (const auto *saved = std::get_if<NimboDisplayStyle>(&m_styleChoices[index])) {
        // m_options.style is left alone here, because the ID decides as long as it is set.
        m_options.defaultStyleID = saved->id;
    } else {
        // The ID must be cleared, or the saved style would still count as the default over the
        // kind chosen here.
        m_options.defaultStyleID.reset();
        m_options.style = std::get<NimboStyle>(m_styleChoices[index]);
    }
    refreshStyle();
}

void NimboOnboarding::refreshStyle()
{
    // 1, 2.
    const std::optional<NimboDisplayStyle> edited = selectedStyleDraft();
    if (edited)
        m_canvas->setBackground(edited->background, edited->appearance);
    else
        m_canvas->setBackground(m_options.style, m_options.appearance);
    // 3.
    const NimboTextConfiguration &text = edited ? edited->text : m_options.text;
    // Set here and not in refreshElements(), which runs after each accepted keystroke: resetting
    // the text there would move the cursor while the user types. setText() does not emit
    // textEdited, so no edit results.
    m_messageField->setText(text.text());
    // 4.
    refreshElements();
}

void NimboOnboarding::refreshElements()
{
    // 1.
    const std::optional<NimboDisplayStyle> edited = selectedStyleDraft();
    // Both references point into edited or m_options, so edited has to stay alive until the
    // overlays are set.
    const NimboClockConfiguration &clock = edited ? edited->clock : m_options.clock;
    const NimboTextConfiguration &text = edited ? edited->text : m_options.text;
    // 2.
    m_clockToggle->setChecked(clock.enabled);
    m_clockStylePicker->setCurrentIndex(int(clock.style));
    m_clockStylePicker->setEnabled(clock.enabled);
    // 3.
    m_dateToggle->setChecked(clock.options().showsDate);
    // A date is shown as part of the clock, so without the clock its switch is disabled but keeps
    // its state.
    m_dateToggle->setEnabled(clock.enabled);
    // 4.
    m_textToggle->setChecked(text.enabled);
    // Changes the height of the column, which is why callers that reveal the field scroll
    // afterwards.
    m_messageField->setVisible(text.enabled);
    // 5.
    m_canvas->setOverlays(text, clock);
}

void NimboOnboarding::editElements(const std::function<void(NimboTextConfiguration &, NimboClockConfiguration &)> &edit)
{
    // For a saved style the edit lands in its draft, and neither m_options nor m_styleChoices
    // changes. The draft is stored under the style's ID, so switching to another style and back
    // shows the edit again.
    if (std::optional<NimboDisplayStyle> draft = selectedStyleDraft()) {
        edit(draft->text, draft->clock);
        m_styleDrafts.insert(draft->id, *draft);
    } else {
        // A built-in kind has no draft, so the edit goes straight to the working options and is
        // shared by all built-in kinds.
        edit(m_options.text, m_options.clock);
    }
    refreshElements();
}

void NimboOnboarding::changeClockVisibility()
{
    const bool on = m_clockToggle->isChecked();
    editElements([on](NimboTextConfiguration &, NimboClockConfiguration &clock) { clock.enabled = on; });
}

void NimboOnboarding::changeClockStyle()
{
    const int index = m_clockStylePicker->currentIndex();
    // Guards the cast below: only rows 0 and 1 exist, and an empty picker reports -1.
    if (index < 0 || index > 1)
        return;
    editElements([index](NimboTextConfiguration &, NimboClockConfiguration &clock) { clock.style = NimboClockStyle(index); });
}

void NimboOnboarding::changeDateVisibility()
{
    const bool on = m_dateToggle->isChecked();
    editElements([on](NimboTextConfiguration &, NimboClockConfiguration &clock) {
        // The date flag belongs to the options of one clock style. Only the entry for the current
        // style is replaced, so switching the date off for row 0 leaves row 1 as it was.
        NimboClockStyleOptions options = clock.options();
        options.showsDate = on;
        clock.styleOptions.insert(clock.style, options);
    });
}

void NimboOnboarding::changeTextVisibility()
{
    const bool on = m_textToggle->isChecked();
    editElements([on](NimboTextConfiguration &text, NimboClockConfiguration &) { text.enabled = on; });
    // The field appears below the switch, at the end of the page: in view,
    // so that the text can be typed at once.
    if (on)
        keepMessageFieldInView();
}

void NimboOnboarding::keepMessageFieldInView()
{
    // isHidden() reflects the field's own flag and not the window's, so a field that awaits the
    // first show is not skipped.
    if (m_messageField->isHidden())
        return;
    // Laid out first, so that the field is where it will show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollArea *scroll = nullptr;
    // A scroll area places its content inside a viewport widget, so the search climbs parents
    // until one is a QScrollArea.
    for (QWidget *w = m_messageField->parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!scroll)
        return;
    scroll->ensureWidgetVisible(m_messageField);
    // With the work-display row shown above it the column grows once more as
    // its layout settles, past the range the scroll bar had: again then.
    QTimer::singleShot(0, scroll, [scroll, field = QPointer<QWidget>(m_messageField)] {
        if (field && field->isVisible())
            scroll->ensureWidgetVisible(field);
    });
}

void NimboOnboarding::changeMessage()
{
    // Cuts the input to the longest text a configuration takes; a longer entry is stored
    // shortened, while the field itself is not rewritten here.
    const QString message = StyleValues::prefixCharacters(m_messageField->text(), NimboTextConfiguration::kMaxTextCharacters);
    // The text as shown is no edit: a style that follows the default text
    // keeps following it, in whatever language comes later.
    const std::optional<NimboDisplayStyle> edited = selectedStyleDraft();
    if (message == (edited ? edited->text : m_options.text).text())
        return;
    editElements([message](NimboTextConfiguration &text, NimboClockConfiguration &) { text.customText = message; });
}

void NimboOnboarding::changeVerification()
{
    // Also run by the constructor, so it reads the switch instead of taking the new state from a
    // signal.
    m_options.verifiesRestore = m_verificationToggle->isChecked();
    const bool hides = m_options.autoHidesRestoreButton;
    const bool verifies = m_options.verifiesRestore;
    // Two flags give four wordings. Only verification can change in this window; the auto-hide
    // flag keeps the value setup was opened with.
    m_restoreHint->setText(!hides ? (verifies ? L("点击「恢复显示」，验证身份后即可结束休息。") : L("点击「恢复显示」即可结束休息。"))
                                  : (verifies ? L("休息时，恢复按钮会自动隐藏。移动鼠标可再次显示，点击后需验证身份。")
                                              : L("休息时，恢复按钮会自动隐藏。移动鼠标可再次显示，点击即可结束休息。")));
}

// ---- Custom style and result ----------------------------------------------------------------------

NimboDisplayStyle NimboOnboarding::customStyleDraft() const
{
    if (std::optional<NimboDisplayStyle> draft = selectedStyleDraft()) {
        // A fresh ID makes the copy a style of its own; with the old one it would share the draft
        // entry and default-style ID of the style it came from.
        draft->id = QUuid::createUuid();
        draft->name = L("我的休息样式");
        return *draft;
    }
    NimboDisplayStyle style(L("我的休息样式"));
    style.background = m_options.style;
    style.appearance = m_options.appearance;
    style.text = m_options.text;
    style.clock = m_options.clock;
    return style;
}

void NimboOnboarding::createCustomStyle()
{
    // 1.
    if (m_styleEditor || SettingsSheet::attachedSheet(m_window))
        return;
    // 2, 3.
    auto *editor = new NimboDisplayStyleEditor(m_clock, m_defaults, customStyleDraft(), false, true, this);
    // Stored before the configuring callback runs, so styleEditor() already returns the editor if
    // that callback asks for it.
    m_styleEditor = editor;
    if (m_configureStyleEditor)
        m_configureStyleEditor(*editor);
    // 4.
    QPointer<NimboOnboarding> self(this);
    // The callbacks hold a QPointer because they can be called after this object is gone.
    editor->onSave = [self](const NimboDisplayStyle &saved) {
        if (!self)
            return;
        if (self->m_onSaveStyle)
            self->m_onSaveStyle(saved);
        // The list and the picker grow together to keep their indices equal. With five kinds
        // listed, the new style becomes index 5 in both.
        self->m_styleChoices.append(saved);
        self->m_stylePicker->addItem(saved.name);
        self->m_stylePicker->setCurrentIndex(self->m_stylePicker->count() - 1);
        // Selecting a row from code does not emit activated, so the slot is called by hand to make
        // the new style the default and refresh the preview.
        self->changeStyle();
    };
    // 5.
    editor->present(m_window, [self, editor] {
        // Cleared at once, since deleteLater() leaves the object alive for a while and
        // createCustomStyle() would refuse a new editor until then. The comparison keeps a late
        // callback from clearing a newer editor.
        if (self && self->m_styleEditor == editor)
            self->m_styleEditor = nullptr;
        editor->deleteLater();
    });
}

void NimboOnboarding::applyGuide()
{
    // 1. The message field hands over what is typed.
    changeMessage();
    // 2.
    NimboOnboardingOptions result = m_options;
    // Only the draft of the style selected now is handed over; edits made to other saved styles in
    // this session are dropped.
    if (const std::optional<NimboDisplayStyle> saved = selectedSavedStyle(); saved && m_styleDrafts.contains(saved->id))
        result.editedDefaultStyle = m_styleDrafts.value(saved->id);
    // 3.
    m_window->done(1);
    // 4.
    if (m_onApply)
        m_onApply(result);
}

void NimboOnboarding::dismissGuide() { m_window->done(0); }

void NimboOnboarding::windowClosed()
{
    if (m_hasClosed)
        return;
    // Set before anything is called, so that closing the editor or the owner's callback cannot run
    // this a second time.
    m_hasClosed = true;
    if (m_styleEditor)
        m_styleEditor->close();
    m_canvas->stop();
    if (m_onClose)
        m_onClose();
}

QSize NimboOnboarding::contentSize(const QSize &visibleScreen)
{
    // The screen less a margin, held between 620 x 320 and 760 x 500. A 1920 x 1040 area gives 760
    // x 500; 700 x 480 gives 656 x 412. The lower bound wins on smaller screens, where the window
    // may exceed the area.
    return {std::min(std::max(visibleScreen.width() - 44, 620), 760),
            std::min(std::max(visibleScreen.height() - 68, 320), 500)};
}

void NimboOnboarding::show()
{
    // 1.
    if (m_hasClosed)
        return;
    // 2.
    if (!m_window->isVisible()) {
        // Sized and centred only when it is about to appear, so calling show() on an open window
        // raises it where the user left it.
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QSize size = contentSize(screen->availableGeometry().size());
            m_window->setFixedSize(size);
            m_window->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // 3.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // 4.
    if (m_canvas->clockView())
        m_canvas->clockView()->updateAnimation();
}

void NimboOnboarding::syncStylePreviewAvailability(const std::optional<QString> &reason)
{
    if (!m_styleEditor)
        return;
    // The reason is stored first because the call that follows is what makes the editor act on it.
    m_styleEditor->previewUnavailableReason = reason;
    m_styleEditor->syncPreviewAvailability();
}
