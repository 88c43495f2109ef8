/*
 * Builds the settings page for the cover text and keeps its controls in step with one working
 * copy, textConfiguration. A user's move on a control goes through changeTextControl, which writes
 * the matching setting, refreshes the controls from the copy and hands the whole configuration to
 * onTextChange. Typing takes a separate path, textDidChange, which waits for a composition to end
 * and cuts the text to its limit. A push from outside replaces the copy first and calls
 * syncTextControls after, which reports nothing back. To keep the two directions apart, the page
 * listens to signals that user actions fire and setters do not, and blocks the editor's signal
 * where it sets the text itself.
 */
#include "main/settings/NimboTextOptions.h"

#include "main/settings/NimboAppearanceOptions.h"
#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/NimbrellaSettings.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsDisclosure.h"
#include "main/settings/SettingsLookControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/shell/Localization.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/styles/StyleValues.h"

#include <QCollator>
#include <QComboBox>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

using namespace SettingsLookControls;

namespace {

// Index of the custom entry in the colour list. Indices 0 to 4 are cast straight to
// NimboColorPreset, so this number has to move along with the presets.
constexpr int kCustomTextColor = 5;

// Every slider reports only the person's moves, never the synchronisation's.
QSlider *plainSlider(int value, int minimum, int maximum) { return new NimboSlider(value, minimum, maximum); }

// Text made of spaces or line breaks alone counts as blank too, since it is trimmed first.
bool isBlank(const NimboTextConfiguration &text) { return text.text().trimmed().isEmpty(); }

} // namespace

// ---- Editor ------------------------------------------------------------------------------------------

NimboTextEditor::NimboTextEditor(QWidget *parent) : QPlainTextEdit(parent) {}

// Tracks whether a composition is open, so that textDidChange can leave half-composed text alone.
void NimboTextEditor::inputMethodEvent(QInputMethodEvent *event)
{
    // Set before the base class handles the event: its handling can change the document and emit
    // textChanged, and textDidChange then reads this flag through hasMarkedText.
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
    // Committing without a change of text still ends the composition.
    if (!m_composing && event->commitString().isEmpty())
        emit textChanged();
}

// ---- Page ----------------------------------------------------------------------------------------------

NimboTextOptions::NimboTextOptions(NimbrellaSettings &settings)
    : QObject(&settings), textEnabled(new NimboSwitch), textEditor(new NimboTextEditor), textPosition(new QComboBox),
      editTextPosition(new QPushButton), textOrientation(new QComboBox), textSpacing(plainSlider(0, 0, 24)),
      textSpacingValue(valueField()), textLineSpacing(plainSlider(0, 0, 24)), textLineSpacingValue(valueField()),
      textFont(new QComboBox), textColorPreset(new QComboBox), textColor(new NimboColorWell),
      textSize(plainSlider(int(NimboTextConfiguration().size), 12, 160)), textSizeValue(valueField()),
      textWeight(new QComboBox),
      textDecorations(new SettingsSegmentedControl({L("斜体"), L("下划线"), L("删除线")},
                                                   SettingsSegmentedControl::Tracking::selectAny)),
      textOpacity(new NimboSlider(100, 0, 100)), textOpacityValue(valueLabel()), textShadow(new NimboSwitch),
      textShadowAngle(plainSlider(0, 0, 359)), textShadowAngleValue(valueField()), textShadowColor(new NimboColorWell),
      textEffect(new QComboBox), typewriterSpeed(new QComboBox), typewriterLoops(new NimboSwitch),
      typewriterLoopInterval(new NimboSlider(int(NimboTextConfiguration().typewriterLoopInterval), 1, 10)),
      typewriterLoopIntervalValue(valueField()), m_settings(settings)
{
    // The window is the QObject parent and so owns this object. The pointer stored here is how
    // syncAutomationText and the controller reach the page.
    settings.textOptions = this;
    configureTextPage();
}

// Works on its own copy of the list, so the caller's list keeps its order.
QStringList NimboTextOptions::sortedFamilies(QStringList families)
{
    // The C locale has no numeric collation; names then sort as in English.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    // Compares runs of digits as numbers, so "Family 9" comes before "Family 10"; plain text order
    // would put the 10 first.
    collator.setNumericMode(true);
    std::stable_sort(families.begin(), families.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return families;
}

// Runs once, from the constructor: fills the lists, connects the signals, then lays out the rows.
// The order of the list entries is a contract, because syncTextControls and changeTextControl cast
// between index and enum value; a new entry needs the enum and the count passed to index() changed
// with it. The controls do not show textConfiguration until syncTextControls runs.
void NimboTextOptions::configureTextPage()
{
    // 1. The editor.
    textEditor->setFixedHeight(78);
    textEditor->setMinimumWidth(300);
    textEditor->setFont(settingsFont(13));
    // The same string that refreshTextPreviewAvailability puts in for a blank text, so the
    // placeholder matches what the availability check assumes.
    textEditor->setPlaceholderText(L("遮罩默认文字"));
    textEditor->setAccessibleName(L("文字内容"));
    textEditor->setAccessibleDescription(L("遮罩默认文字"));
    textEditor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textEditor->document()->setDocumentMargin(8);
    // Tab moves on to the next control instead of typing a tab character into the text.
    textEditor->setTabChangesFocus(true);
    // Unlike the signals connected below, textChanged also fires when code sets the text. Code
    // here that calls setPlainText therefore blocks the editor's signals first.
    connect(textEditor, &QPlainTextEdit::textChanged, this, &NimboTextOptions::textDidChange);
    // 2.
    textPosition->addItems({L("自动位置"), L("屏幕中间"), L("屏幕顶部"), L("屏幕底部"), L("左上"), L("右上"),
                            L("左下"), L("右下"), L("自定义位置")});
    // 3.
    editTextPosition->setText(L("在预览中调整…"));
    editTextPosition->setFont(settingsFont(13));
    // Keeps Enter from pressing this button when it has the focus or comes next in a dialog.
    editTextPosition->setAutoDefault(false);
    editTextPosition->setAccessibleName(L("微调文字位置"));
    connect(editTextPosition, &QPushButton::clicked, this, &NimboTextOptions::openTextPositionEditor);
    textPositionRow = row(L("微调文字位置"), {editTextPosition});
    // 4.
    textOrientation->addItems({L("横排"), L("竖排")});
    textWeight->addItems({L("极细"), L("纤细"), L("细体"), L("常规"), L("中等"), L("半粗"), L("粗体"), L("特粗"), L("极粗")});
    textEffect->addItems({L("固定显示"), L("打字机"), L("淡入")});
    typewriterSpeed->addItems({L("舒缓"), L("标准"), L("快速")});
    // 5.
    textFont->addItem(L("系统字体"));
    // Each family is stored as item data as well as shown. The system font entry before them has
    // no data, and changeTextControl tells it from a real family by that.
    for (const QString &family : sortedFamilies(QFontDatabase::families()))
        textFont->addItem(family, family);
    // A fixed width keeps a long family name from stretching the row.
    textFont->setFixedWidth(182);
    // 6.
    fillColorPresets(textColorPreset);
    // 7.
    const QList<std::pair<QWidget *, const char *>> controls{
        {textEnabled, "显示自定义文字"},   {textPosition, "文字位置"},    {textOrientation, "文字方向"},
        {textFont, "字体"},                {textWeight, "字重"},          {textDecorations, "文字修饰"},
        {textSpacing, "字距"},             {textSpacingValue, "字距"},    {textLineSpacing, "行距"},
        {textLineSpacingValue, "行距"},    {textColorPreset, "文字颜色"}, {textColor, "文字颜色"},
        {textSize, "字号"},                {textSizeValue, "字号"},       {textOpacity, "文字透明度"},
        {textShadow, "显示阴影"},          {textShadowAngle, "阴影角度"}, {textShadowAngleValue, "阴影角度"},
        {textShadowColor, "阴影颜色"},     {textEffect, "文字效果"},      {typewriterSpeed, "打字速度"},
        {typewriterLoops, "循环打字"},     {typewriterLoopInterval, "循环周期（秒）"},
        {typewriterLoopIntervalValue, "循环周期（秒）"}};
    // Gives each control its font and accessible name and one connection, picked by its type, that
    // leads to changeTextControl. A slider and its number field share a label and so are announced
    // alike.
    for (const auto &[control, label] : controls) {
        control->setFont(settingsFont(13));
        control->setAccessibleName(L(QString::fromUtf8(label)));
        // The lambdas capture this plain pointer because control is a structured binding, which a
        // C++17 lambda cannot capture. changeTextControl later compares it with the members to
        // find the setting.
        QWidget *sender = control;
        if (auto *box = qobject_cast<QComboBox *>(control))
            connect(box, &QComboBox::activated, this, [this, sender] { changeTextControl(sender); });
        else if (auto *field = qobject_cast<QLineEdit *>(control))
            connect(field, &QLineEdit::editingFinished, this, [this, sender] { changeTextControl(sender); });
        else if (auto *well = qobject_cast<NimboColorWell *>(control))
            connect(well, &NimboColorWell::colorChosen, this, [this, sender] { changeTextControl(sender); });
        else if (auto *segments = qobject_cast<SettingsSegmentedControl *>(control))
            connect(segments, &SettingsSegmentedControl::segmentClicked, this, [this, sender] { changeTextControl(sender); });
        else if (auto *toggle = qobject_cast<NimboSwitch *>(control))
            connect(toggle, &NimboSwitch::clicked, this, [this, sender] { changeTextControl(sender); });
        else if (auto *slider = qobject_cast<NimboSlider *>(control))
            connect(slider, &NimboSlider::valueSelected, this, [this, sender] { changeTextControl(sender); });
    }
    // 8.
    for (QSlider *slider : {static_cast<QSlider *>(typewriterLoopInterval), textSize, textSpacing, textLineSpacing,
                            static_cast<QSlider *>(textOpacity), textShadowAngle})
        configureSlider(slider);
    // 11.
    textShadowAngle->setToolTip(L("0° 向右，90° 向下"));
    textShadowAngleValue->setToolTip(L("0° 向右，90° 向下"));
    // 13.
    QPushButton *preview = m_settings.textPreviewButton;
    // The button belongs to the window, which must have created it before this page is
    // constructed.
    preview->setText(L("预览"));
    preview->setAccessibleName(L("预览遮罩"));
    preview->setFont(settingsFont(13));
    preview->setAutoDefault(false);
    connect(preview, &QPushButton::clicked, this, &NimboTextOptions::previewText);
    // 14, 15.
    QLabel *lineSpacingTitle = nullptr;
    QWidget *lineSpacingRow = row(L("行距"), {textLineSpacing, textLineSpacingValue}, &lineSpacingTitle);
    // Kept because syncTextControls renames this title when the text direction changes.
    textLineSpacingLabel = lineSpacingTitle;
    typewriterSpeedRow = row(L("打字速度"), {typewriterSpeed});
    typewriterLoopsRow = row(L("循环打字"), {typewriterLoops});
    typewriterLoopIntervalRow = row(L("循环周期（秒）"), {typewriterLoopInterval, typewriterLoopIntervalValue});
    typewriterLoopIntervalRow->setToolTip(L("从本轮开始到下一轮开始的时间。周期较短时，打字会适当加快。"));
    // The typewriter rows start hidden; syncTextControls shows them when the effect calls for
    // them.
    for (QWidget *hidden : {typewriterSpeedRow.data(), typewriterLoopsRow.data(), typewriterLoopIntervalRow.data()})
        hidden->hide();
    // 16.
    QWidget *style = SettingsPageKit::group(L("文字样式"),
                                            {row(L("字体"), {textFont}), row(L("字号"), {textSize, textSizeValue}),
                                             row(L("字重"), {textWeight}), row(L("文字颜色"), {textColorPreset, textColor}),
                                             row(L("文字效果"), {textEffect}), typewriterSpeedRow, typewriterLoopsRow,
                                             typewriterLoopIntervalRow},
                                            12, true);
    QWidget *details = SettingsPageKit::group(
        L("文字细节"),
        {row(L("文字方向"), {textOrientation}), row(L("字距"), {textSpacing, textSpacingValue}), lineSpacingRow,
         row(L("文字修饰"), {textDecorations}), row(L("文字透明度"), {textOpacity, textOpacityValue})},
        12, true);
    QWidget *shadow = SettingsPageKit::group(L("文字阴影"),
                                             {row(L("显示阴影"), {textShadow}),
                                              row(L("阴影角度"), {textShadowAngle, textShadowAngleValue}),
                                              row(L("阴影颜色"), {textShadowColor})},
                                             12, true);
    // The three groups go inside one disclosure, and the window keeps a pointer to it as well.
    auto *disclosure = new SettingsDisclosure(L("进阶设置"), {style, details, shadow});
    m_settings.textAdvancedDisclosure = disclosure;
    // 17.
    QWidget *editorRow = textEditor;
    SettingsPageKit::installSettingsSections(
        {SettingsPageKit::group(L("文字内容"), {row(L("显示自定义文字"), {textEnabled}), editorRow}, 15),
         SettingsPageKit::group(L("文字排版"), {row(L("文字位置"), {textPosition}), textPositionRow}, 12),
         SettingsPageKit::settingSection(L("进阶设置"), disclosure)},
        m_settings.textPage);
}

// ---- Synchronisation -----------------------------------------------------------------------------------

void NimboTextOptions::syncTextControls()
{
    // Copies the configuration into the controls and never writes to it. Setting an index, a check
    // mark or a field's text does not emit the signals connected in configureTextPage, so nothing
    // loops back into changeTextControl.
    const NimboTextConfiguration &text = textConfiguration;
    // 1.
    textEnabled->setChecked(text.enabled);
    // 2.
    const QString shown = text.text();
    // setPlainText moves the cursor to the start and clears the undo history, so it runs only when
    // the text really differs.
    if (textEditor->toPlainText() != shown) {
        // Without the blocker this update would be handled by textDidChange as if the user had
        // typed it.
        const QSignalBlocker blocker(textEditor);
        textEditor->setPlainText(shown);
    }
    textEditor->viewport()->update();
    // 3.
    textPosition->setCurrentIndex(int(text.position));
    // Fine adjustment makes sense for the custom position alone, so the row goes away for the
    // others.
    textPositionRow->setVisible(text.position == NimboTextPosition::custom);
    // 4.
    textOrientation->setCurrentIndex(int(text.orientation));
    // 5.
    textSpacing->setValue(int(rounded(text.letterSpacing)));
    // Reads the slider back rather than the configuration, so the field shows the value after
    // rounding and after the slider's limits: a spacing of 30 shows as 24.
    textSpacingValue->setText(QString::number(textSpacing->value()));
    // 6.
    const QString lineTitle = text.orientation == NimboTextOrientation::vertical ? L("列距") : L("行距");
    // With vertical text the lines stand side by side as columns, so the same setting is titled as
    // column spacing, both on screen and for assistive tools.
    if (textLineSpacingLabel)
        textLineSpacingLabel->setText(lineTitle);
    textLineSpacing->setAccessibleName(lineTitle);
    textLineSpacingValue->setAccessibleName(lineTitle);
    // 7.
    textLineSpacing->setValue(int(rounded(text.lineSpacing)));
    textLineSpacingValue->setText(QString::number(textLineSpacing->value()));
    // 8, 9.
    textWeight->setCurrentIndex(int(text.weight));
    // Segments 0, 1 and 2 follow the order of the titles given in the constructor;
    // changeTextControl reads them back by the same numbers.
    textDecorations->setSelected(text.italic, 0);
    textDecorations->setSelected(text.underlined, 1);
    textDecorations->setSelected(text.struckThrough, 2);
    // 10, 11.
    textEffect->setCurrentIndex(int(text.effect));
    typewriterSpeed->setCurrentIndex(int(text.typewriterSpeed));
    typewriterLoops->setChecked(text.typewriterLoops);
    typewriterLoopInterval->setValue(int(rounded(text.typewriterLoopInterval)));
    typewriterLoopIntervalValue->setText(QString::number(typewriterLoopInterval->value()));
    // 12.
    const bool typewriter = text.effect == NimboTextEffect::typewriter;
    if (typewriterSpeedRow)
        typewriterSpeedRow->setVisible(typewriter);
    if (typewriterLoopsRow)
        typewriterLoopsRow->setVisible(typewriter);
    // The interval needs both conditions: the typewriter effect chosen and looping switched on.
    if (typewriterLoopIntervalRow)
        typewriterLoopIntervalRow->setVisible(typewriter && text.typewriterLoops);
    // 13.
    if (text.fontFamily) {
        // A saved family that is not installed here is appended to the list and selected, so the
        // setting stays visible instead of falling back to the system font. The next sync finds it
        // by its data and adds no second entry.
        int index = textFont->findData(*text.fontFamily);
        if (index < 0) {
            textFont->addItem(*text.fontFamily, *text.fontFamily);
            index = textFont->count() - 1;
        }
        textFont->setCurrentIndex(index);
    } else {
        textFont->setCurrentIndex(0);
    }
    // 14.
    textSize->setValue(int(rounded(text.size)));
    // Takes the number from the configuration, not from the slider, whose range ends at 12 and
    // 160.
    textSizeValue->setText(QString::number(rounded(text.size)));
    // 15.
    textOpacity->setValue(int(rounded(text.opacity * 100)));
    // The slider holds whole percent. Rounding matters in the step before: 0.29 * 100 comes out
    // just below 29 in floating point, and a bare int() would make it 28.
    textOpacityValue->setText(percentText(textOpacity->value()));
    // 16, 17.
    if (textColor->color() != text.color)
        textColor->setColor(text.color);
    // Starts from the custom entry and keeps it unless a preset has the same colour. A colour
    // picked in the well that equals a preset is therefore listed as that preset.
    int preset = kCustomTextColor;
    for (NimboColorPreset candidate : NimboEnum::allCases<NimboColorPreset>())
        if (sameColour(color(candidate), text.color)) {
            preset = int(candidate);
            break;
        }
    textColorPreset->setCurrentIndex(preset);
    // 18 - 21.
    textShadow->setChecked(text.shadowEnabled);
    // The slider covers 0 to 359, so full turns are taken off first: 360 becomes 0 and 450 becomes
    // 90.
    textShadowAngle->setValue(int(rounded(std::fmod(text.shadowAngle, 360))));
    textShadowAngleValue->setText(QString::number(textShadowAngle->value()));
    if (textShadowColor->color() != text.shadowColor)
        textShadowColor->setColor(text.shadowColor);
    // Switching the shadow off greys out its angle and colour but leaves their values in the
    // configuration for the next time it is switched on.
    for (QWidget *control : {static_cast<QWidget *>(textShadowAngle), static_cast<QWidget *>(textShadowAngleValue),
                             static_cast<QWidget *>(textShadowColor)})
        control->setEnabled(text.shadowEnabled);
    // 22.
    refreshTextPreviewAvailability();
}

// Common handler for the page's controls except the editor and the two buttons. The sender decides
// which setting is written. It reports even when the value stays the same, for instance when a
// number field loses focus unedited.
void NimboTextOptions::changeTextControl(const QObject *sender)
{
    // 1.
    if (const auto *field = qobject_cast<const QLineEdit *>(sender); field && !fieldNumber(field)) {
        // The field holds no readable number: the sync puts the stored value back, and nothing is
        // reported.
        syncTextControls();
        return;
    }
    // Reads a number from either half of a slider and field pair. The field can be dereferenced
    // without a test because the check above has already turned away unreadable input. Typing 200
    // as the size gives 160, and 3 gives 12.
    auto number = [sender](double minimum, double maximum) {
        double value = 0;
        if (const auto *field = qobject_cast<const QLineEdit *>(sender))
            value = *fieldNumber(field);
        else if (const auto *slider = qobject_cast<const QSlider *>(sender))
            value = slider->value();
        return std::clamp(rounded(value), minimum, maximum);
    };
    // Returns nothing for -1, a list without a selection, or for an index past the enum, so no
    // invalid value is cast. The cast assumes that the sender is a combo box.
    auto index = [sender](int count) -> std::optional<int> {
        const int i = static_cast<const QComboBox *>(sender)->currentIndex();
        return i >= 0 && i < count ? std::optional(i) : std::nullopt;
    };
    NimboTextConfiguration &text = textConfiguration;
    // 2.
    if (sender == textEnabled) {
        text.enabled = textEnabled->isChecked();
    } else if (sender == textPosition) {
        const auto i = index(9);
        if (!i)
            return;
        text.position = NimboTextPosition(*i);
    } else if (sender == textOrientation) {
        const auto i = index(2);
        if (!i)
            return;
        text.orientation = NimboTextOrientation(*i);
    } else if (sender == textSpacing || sender == textSpacingValue) {
        text.letterSpacing = number(0, 24);
    } else if (sender == textLineSpacing || sender == textLineSpacingValue) {
        text.lineSpacing = number(0, 24);
    } else if (sender == textFont) {
        // The system font entry has no data, so its type is not a string and the family becomes
        // nullopt.
        const QVariant family = textFont->currentData();
        text.fontFamily = family.typeId() == QMetaType::QString ? std::optional(family.toString()) : std::nullopt;
    } else if (sender == textWeight) {
        const auto i = index(9);
        if (!i)
            return;
        text.weight = NimboTextWeight(*i);
    } else if (sender == textDecorations) {
        // The call carries the sender but not the segment that was clicked, so the three flags are
        // read afresh.
        text.italic = textDecorations->isSelected(0);
        text.underlined = textDecorations->isSelected(1);
        text.struckThrough = textDecorations->isSelected(2);
    } else if (sender == textEffect) {
        const auto i = index(3);
        if (!i)
            return;
        text.effect = NimboTextEffect(*i);
    } else if (sender == typewriterLoops) {
        text.typewriterLoops = typewriterLoops->isChecked();
    } else if (sender == typewriterSpeed) {
        const auto i = index(3);
        if (!i)
            return;
        text.typewriterSpeed = NimboTypewriterSpeed(*i);
    } else if (sender == typewriterLoopInterval || sender == typewriterLoopIntervalValue) {
        text.typewriterLoopInterval = number(1, 10);
    } else if (sender == textColorPreset) {
        const int i = textColorPreset->currentIndex();
        // The custom entry has no colour of its own. The sync sets the list back to the entry of
        // the current colour and the well is activated; a new colour comes in later, with
        // textColor as the sender.
        if (i < 0 || i >= kCustomTextColor) {
            syncTextControls();
            textColor->activate();
            return;
        }
        text.color = color(NimboColorPreset(i));
    } else if (sender == textColor) {
        text.color = textColor->color();
    } else if (sender == textSize || sender == textSizeValue) {
        text.size = number(12, 160);
    } else if (sender == textOpacity) {
        // Turns percent back into a fraction: 35 becomes 0.35.
        text.opacity = rounded(textOpacity->value()) / 100;
    } else if (sender == textShadow) {
        text.shadowEnabled = textShadow->isChecked();
    } else if (sender == textShadowAngle || sender == textShadowAngleValue) {
        // The field accepts 360 as a full turn and stores it as 0; 400 is first clamped to 360 and
        // also ends as 0.
        text.shadowAngle = std::fmod(number(0, 360), 360);
    } else if (sender == textShadowColor) {
        text.shadowColor = textShadowColor->color();
    } else {
        return;
    }
    // 3, 4.
    syncTextControls();
    // Reported after the sync, so the controls already show the rounded and clamped value when the
    // callback runs.
    if (m_settings.onTextChange)
        m_settings.onTextChange(textConfiguration);
}

// Handles edits to the text without a full sync, which the number fields and lists do not need
// here. While a composition is open it only repaints; inputMethodEvent emits textChanged again if
// the composition ends with nothing committed.
void NimboTextOptions::textDidChange()
{
    // 2.
    textEditor->viewport()->update();
    // 3.
    if (textEditor->hasMarkedText())
        return;
    // 4, 5.
    const QString typed = textEditor->toPlainText();
    const QString limited = StyleValues::prefixCharacters(typed, NimboTextConfiguration::kMaxTextCharacters);
    if (typed.size() > limited.size()) {
        // Replacing the text sends the cursor to the start, so its place is noted first and held
        // within the shorter text: position 12 in a text cut to 10 becomes 10.
        const int start = std::min<int>(textEditor->textCursor().selectionStart(), int(limited.size()));
        {
            // Keeps the replacement from calling this method again from within itself.
            const QSignalBlocker blocker(textEditor);
            textEditor->setPlainText(limited);
        }
        // textCursor returns a copy, so the moved cursor has to be handed back to the editor to
        // take effect.
        QTextCursor cursor = textEditor->textCursor();
        cursor.setPosition(start);
        textEditor->setTextCursor(cursor);
    }
    // 6.
    if (limited == textConfiguration.text())
        return;
    // 7.
    textConfiguration.setText(limited);
    // Runs after the new text is stored, because it judges textConfiguration and not the editor.
    refreshTextPreviewAvailability();
    if (m_settings.onTextChange)
        m_settings.onTextChange(textConfiguration);
}

// Decides whether the preview and position buttons can be used. It copies the state and tooltip
// that the window's general preview button has at this moment, so it must run again after that
// button changes.
void NimboTextOptions::refreshTextPreviewAvailability()
{
    // 1.
    NimboTextConfiguration candidate = textConfiguration;
    // The default text goes into a copy: an empty text can still be previewed, and the stored text
    // stays empty.
    if (isBlank(candidate))
        candidate.setText(L("遮罩默认文字"));
    // 2, 3.
    const QPushButton *general = m_settings.previewButton;
    QPushButton *preview = m_settings.textPreviewButton;
    // Text that is switched off or fully transparent would show nothing, so it cannot be previewed
    // either.
    preview->setEnabled(candidate.enabled && candidate.opacity > 0 && !isBlank(candidate) && general->isEnabled());
    preview->setToolTip(general->toolTip());
    // 4.
    editTextPosition->setEnabled(preview->isEnabled() && textConfiguration.position == NimboTextPosition::custom);
    editTextPosition->setToolTip(preview->toolTip());
}

// Clearing the focus comes first: a number field still being edited then emits editingFinished,
// and its value is stored. That may change whether the button is enabled, which is why the test
// follows it.
void NimboTextOptions::openTextPositionEditor()
{
    // 1.
    if (QWidget *focused = m_settings.window()->focusWidget())
        focused->clearFocus();
    // 2 - 4.
    if (!editTextPosition->isEnabled())
        return;
    if (NimboAppearanceOptions *appearance = m_settings.appearanceOptions)
        appearance->dismissColorPanel();
    // Passes the screen the settings window is on, so the callback knows where to edit.
    if (m_settings.onEditNimboText)
        m_settings.onEditNimboText(m_settings.window()->screen());
}

// Takes the focus away first for the same reason as openTextPositionEditor, then starts the
// preview through the appearance page, which has the shared preview code.
void NimboTextOptions::previewText()
{
    if (QWidget *focused = m_settings.window()->focusWidget())
        focused->clearFocus();
    if (m_settings.textPreviewButton->isEnabled() && m_settings.appearanceOptions)
        m_settings.appearanceOptions->preview();
}

// Replaces the page's working copy and shows it without calling onTextChange, so the update is not
// sent back to its source. Does nothing while there is no text page.
void NimbrellaSettings::syncAutomationText(const NimboTextConfiguration &text)
{
    if (!textOptions)
        return;
    textOptions->textConfiguration = text;
    textOptions->syncTextControls();
}
