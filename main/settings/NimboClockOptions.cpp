/*
 * Builds the clock page and keeps its controls in step with a working NimboClockConfiguration. The
 * table-driven controls all report to changeClockControl, which edits a copy of the current
 * style's options, stores it under that style, refreshes the controls and then hands the whole
 * configuration to onClockChange. The seam controls take a shorter path through changeSeam. A
 * configuration pushed from outside arrives in syncAutomationClock, which replaces the working
 * copy and refreshes the controls without reporting back. Several pop-up and segment indexes are
 * cast straight to enum values, so item order and enum order have to change together.
 */
#include "main/settings/NimboClockOptions.h"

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
#include "main/style-editor/NimboFlipSeamControls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace SettingsLookControls;

namespace {

// Index of the custom entry in clockPalette. Indexes 0 to 4 are cast to NimboColorPreset; 5 stands
// for an empty palette, where customColor is the ink.
constexpr int kCustomInk = 5;
// Index of the custom entry in clockCardPalette, after the dark card at 0 and the warm white one
// at 1.
constexpr int kCustomCard = 2;

int percentOf(double fraction) { return int(rounded(fraction * 100)); }

// Makes the two buttons that open an editor on the preview. With autoDefault off, neither takes
// the Enter key if the page sits in a dialog.
QPushButton *adjustButton()
{
    auto *button = new QPushButton(L("在预览中调整…"));
    button->setFont(settingsFont(13));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The controls are created without a parent and get one when configureClockPage places them in
// rows. This object itself is a child of the settings window. Members are initialised in
// declaration order and m_settings is declared last, so the initialisers before it must not use
// it.
NimboClockOptions::NimboClockOptions(NimbrellaSettings &settings)
    : QObject(&settings), clockEnabled(new NimboSwitch),
      clockStyle(new SettingsSegmentedControl({L("数字时钟"), L("翻页时钟")}, SettingsSegmentedControl::Tracking::selectOne)),
      clockTypeface(new QComboBox), clockScale(new NimboSlider(100, 50, 150)), clockScaleValue(valueLabel()),
      clockPosition(new QComboBox), editClockPosition(adjustButton()), clockPalette(new QComboBox),
      clockColor(new NimboColorWell), clockOpacity(new NimboSlider(100, 0, 100)), clockOpacityValue(valueLabel()),
      clockShadow(new NimboSwitch), clockShadowStrength(new NimboSlider(50, 0, 100)),
      clockShadowStrengthValue(valueLabel()), clockShadowAngle(new NimboSlider(90, 0, 359)),
      clockShadowAngleValue(valueField()), clockShadowColor(new NimboColorWell), resetClockShadowColor(new QToolButton),
      clockCardFill(new SettingsSegmentedControl({L("纯色背景"), L("渐变背景")}, SettingsSegmentedControl::Tracking::selectOne)),
      clockCardPalette(new QComboBox), clockCardColor(new NimboColorWell), clockCardEndColor(new NimboColorWell),
      resetClockCardEndColor(new QToolButton), clockSeam(new NimboFlipSeamControls), clockDate(new NimboSwitch),
      editClockDate(adjustButton()), clockSeconds(new NimboSwitch), m_settings(settings)
{
    // syncAutomationClock finds this object through the pointer and ignores every push while it is
    // null.
    settings.clockOptions = this;
    configureClockPage();
}

// Runs once, from the constructor: fills the pop-ups, connects the signals and installs the
// sections. It puts no configuration values into the controls; syncClockControls does that later.
void NimboClockOptions::configureClockPage()
{
    // 1 - 4.
    clockTypeface->addItems({L("系统默认"), L("圆体"), L("等宽"), L("衬线")});
    // The row is kept in a member because syncClockControls shows it for the digital style only.
    clockTypefaceRow = row(L("时钟字体"), {clockTypeface});
    // Nine items, indexes 0 to 8, in the order of NimboClockPosition, since the index is cast both
    // ways. changeClockControl rejects anything above 8, so a further item also needs that bound
    // raised.
    clockPosition->addItems({L("自动位置"), L("屏幕中间"), L("屏幕顶部"), L("屏幕底部"), L("左上"), L("右上"),
                             L("左下"), L("右下"), L("自定义位置")});
    connect(editClockPosition, &QPushButton::clicked, this, &NimboClockOptions::openClockPositionEditor);
    clockPositionRow = row(L("调整时钟位置"), {editClockPosition});
    fillColorPresets(clockPalette);
    // These indexes are mapped by hand, not cast: 0 is the black preset, 1 the white one. A stored
    // card palette that is neither, or is empty, shows as item 2.
    clockCardPalette->addItems({L("经典深色"), L("经典暖白"), L("自定义…")});
    // 5.
    const QList<std::pair<QWidget *, const char *>> controls{
        {clockEnabled, "显示时钟"},         {clockStyle, "时钟样式"},         {clockTypeface, "时钟字体"},
        {clockScale, "时钟大小"},           {clockPosition, "时钟位置"},      {clockPalette, "时钟颜色"},
        {clockColor, "自定义时钟颜色"},     {clockOpacity, "时钟不透明度"},   {clockDate, "显示日期"},
        {clockSeconds, "显示秒数"},         {clockShadow, "显示阴影"},        {clockShadowStrength, "阴影强度"},
        {clockShadowAngle, "阴影角度"},     {clockShadowAngleValue, "阴影角度"}, {clockShadowColor, "阴影颜色"},
        {resetClockShadowColor, "恢复自动阴影颜色"}, {clockCardFill, "背景样式"}, {clockCardPalette, "卡片颜色"},
        {clockCardColor, "自定义卡片颜色"}, {clockCardEndColor, "渐变第二色"}, {resetClockCardEndColor, "恢复自动渐变颜色"}};
    // One handler serves the whole table and tells the controls apart by pointer. A control added
    // here also needs its own branch in changeClockControl; without one its signal ends in the
    // last else and changes nothing.
    for (const auto &[control, label] : controls) {
        control->setFont(settingsFont(13));
        control->setAccessibleName(L(QString::fromUtf8(label)));
        // A plain pointer for the lambdas to capture, as structured bindings such as control can't
        // be captured before C++20.
        QWidget *sender = control;
        // QComboBox emits activated only when a person picks an item, so setCurrentIndex in
        // syncClockControls doesn't come back here as a change.
        if (auto *box = qobject_cast<QComboBox *>(control))
            connect(box, &QComboBox::activated, this, [this, sender] { changeClockControl(sender); });
        else if (auto *field = qobject_cast<QLineEdit *>(control))
            connect(field, &QLineEdit::editingFinished, this, [this, sender] { changeClockControl(sender); });
        else if (auto *well = qobject_cast<NimboColorWell *>(control))
            connect(well, &NimboColorWell::colorChosen, this, [this, sender] { changeClockControl(sender); });
        else if (auto *segments = qobject_cast<SettingsSegmentedControl *>(control))
            connect(segments, &SettingsSegmentedControl::segmentClicked, this, [this, sender] { changeClockControl(sender); });
        else if (auto *toggle = qobject_cast<NimboSwitch *>(control))
            connect(toggle, &NimboSwitch::clicked, this, [this, sender] { changeClockControl(sender); });
        else if (auto *slider = qobject_cast<NimboSlider *>(control))
            connect(slider, &NimboSlider::valueSelected, this, [this, sender] { changeClockControl(sender); });
        else if (auto *button = qobject_cast<QToolButton *>(control))
            connect(button, &QToolButton::clicked, this, [this, sender] { changeClockControl(sender); });
    }
    // 6 - 8.
    for (NimboSlider *slider : {clockScale, clockOpacity, clockShadowStrength, clockShadowAngle})
        configureSlider(slider);
    clockShadowAngle->setToolTip(L("0° 向右，90° 向下"));
    clockShadowAngleValue->setToolTip(L("0° 向右，90° 向下"));
    // 10.
    SettingsPageKit::styleShortcutAction(resetClockShadowColor, QStringLiteral("arrow.uturn.backward"));
    resetClockShadowColor->setToolTip(L("恢复自动阴影颜色"));
    SettingsPageKit::styleShortcutAction(resetClockCardEndColor, QStringLiteral("arrow.uturn.backward"));
    resetClockCardEndColor->setToolTip(L("恢复自动渐变颜色"));
    // 11, 12.
    clockShadowRows = {row(L("阴影强度"), {clockShadowStrength, clockShadowStrengthValue}),
                       row(L("阴影角度"), {clockShadowAngle, clockShadowAngleValue}),
                       row(L("阴影颜色"), {clockShadowColor, resetClockShadowColor})};
    // Kept apart from its group because a solid fill hides only this row.
    clockCardEndRow = row(L("渐变第二色"), {clockCardEndColor, resetClockCardEndColor});
    // 13.
    clockCardGroup = SettingsPageKit::group(L("翻页卡片背景"),
                                            {row(L("背景样式"), {clockCardFill}),
                                             row(L("卡片颜色"), {clockCardPalette, clockCardColor}), clockCardEndRow,
                                             clockSeam},
                                            12, true);
    // The callback is held by the seam widget, which lives with the page and not with this object.
    // The guarded pointer turns a late call into a no-op once this object has gone.
    const QPointer<NimboClockOptions> self(this);
    clockSeam->onChange = [self] {
        if (self)
            self->changeSeam();
    };
    // Matches the initial configuration, whose style is digital; syncClockControls shows the group
    // for the other style.
    clockCardGroup->hide();
    // 14.
    connect(editClockDate, &QPushButton::clicked, this, &NimboClockOptions::openClockDateEditor);
    clockDateOffsetRow = row(L("微调日期位置"), {editClockDate});
    // 15.
    QPushButton *preview = m_settings.clockPreviewButton;
    // The button comes from the settings window and must exist by now; here it only gets its text,
    // font and click handler.
    preview->setText(L("预览"));
    preview->setAccessibleName(L("预览遮罩"));
    preview->setFont(settingsFont(13));
    preview->setAutoDefault(false);
    connect(preview, &QPushButton::clicked, this, &NimboClockOptions::previewClock);
    // 16.
    QList<QWidget *> shadowRows{row(L("显示阴影"), {clockShadow})};
    // clockShadowRows leaves out the row with the switch. syncClockControls can then hide
    // strength, angle and colour while the switch that brings them back stays on the page.
    shadowRows << clockShadowRows;
    auto *disclosure = new SettingsDisclosure(
        L("进阶设置"),
        {SettingsPageKit::group(L("时钟细节"), {row(L("时钟不透明度"), {clockOpacity, clockOpacityValue})}, 12, true),
         clockCardGroup, SettingsPageKit::group(L("时钟阴影"), shadowRows, 12, true)});
    m_settings.clockAdvancedDisclosure = disclosure;
    // 17.
    SettingsPageKit::installSettingsSections(
        {SettingsPageKit::group(L("屏幕时钟"),
                                {row(L("显示时钟"), {clockEnabled}), row(L("时钟样式"), {clockStyle}), clockTypefaceRow,
                                 row(L("时钟大小"), {clockScale, clockScaleValue}),
                                 row(L("时钟颜色"), {clockPalette, clockColor}), row(L("时钟位置"), {clockPosition}),
                                 clockPositionRow},
                                12),
         SettingsPageKit::group(L("时钟内容"), {row(L("显示日期"), {clockDate}), row(L("显示秒数"), {clockSeconds}),
                                                 clockDateOffsetRow},
                                12),
         SettingsPageKit::settingSection(L("进阶设置"), disclosure)},
        m_settings.clockPage);
}

// Writes the working configuration into the controls and never calls onClockChange, so a pushed
// configuration isn't echoed to its sender. changeClockControl also relies on it to show or hide
// dependent rows and to put rejected text right.
void NimboClockOptions::syncClockControls()
{
    const NimboClockConfiguration &clock = clockConfiguration;
    // The options belong to the current style, so after a change of style this one pass refills
    // the page with the other style's values.
    const NimboClockStyleOptions o = clock.options();
    const bool digital = clock.style == NimboClockStyle::digital;
    // 1 - 3.
    clockEnabled->setChecked(clock.enabled);
    // The enum value doubles as the segment index: 0 for the digital clock, 1 for the flip clock.
    clockStyle->setSelectedSegment(int(clock.style));
    clockTypeface->setCurrentIndex(int(o.typeface));
    clockTypefaceRow->setVisible(digital);
    // 4.
    clockScale->setValue(percentOf(o.scale));
    // Read back from the slider, so the text and the slider agree. A scale of 1.25 puts the slider
    // at 125 and the label follows.
    clockScaleValue->setText(percentText(clockScale->value()));
    // 5.
    clockPosition->setCurrentIndex(int(o.position));
    clockPositionRow->setVisible(o.position == NimboClockPosition::custom);
    // 6.
    clockPalette->setCurrentIndex(o.palette ? int(*o.palette) : kCustomInk);
    // With a preset the well shows the preset's colour, while customColor keeps the last custom
    // one untouched for when the preset is cleared.
    const NimboColor ink = o.palette ? color(*o.palette) : o.customColor;
    // Written only on a difference: a colour just picked in this well is already stored by now and
    // isn't set on it a second time.
    if (clockColor->color() != ink)
        clockColor->setColor(ink);
    // 7 - 9.
    clockOpacity->setValue(percentOf(o.opacity));
    clockOpacityValue->setText(percentText(clockOpacity->value()));
    clockDate->setChecked(o.showsDate);
    clockDateOffsetRow->setVisible(o.showsDate);
    clockSeconds->setChecked(o.showsSeconds);
    // 10 - 12.
    clockShadow->setChecked(o.shadowEnabled);
    // as_const keeps the range loop from detaching the implicitly shared QList.
    for (QWidget *shadowRow : std::as_const(clockShadowRows))
        shadowRow->setVisible(o.shadowEnabled);
    clockShadowStrength->setValue(percentOf(o.shadowStrength));
    clockShadowStrengthValue->setText(percentText(clockShadowStrength->value()));
    clockShadowAngle->setValue(int(rounded(o.shadowAngle)));
    clockShadowAngleValue->setText(QString::number(clockShadowAngle->value()));
    // 13.
    const NimboColor shadow = clock.effectiveShadowColor();
    if (clockShadowColor->color() != shadow)
        clockShadowColor->setColor(shadow);
    const QString shadowHelp = o.shadowColor ? QString() : L("阴影颜色随时钟颜色自动调整");
    clockShadowColor->setToolTip(shadowHelp);
    clockShadowColor->setAccessibleDescription(shadowHelp);
    // Resetting makes sense only for a chosen colour; an empty shadowColor already means
    // automatic.
    resetClockShadowColor->setEnabled(o.shadowColor.has_value());
    // 14, 15.
    clockCardGroup->setVisible(!digital);
    clockCardEndRow->setVisible(o.cardFill == NimboClockCardFill::gradient);
    clockCardFill->setSelectedSegment(int(o.cardFill));
    // 16, 17.
    clockCardPalette->setCurrentIndex(o.cardPalette == NimboColorPreset::black   ? 0
                                      : o.cardPalette == NimboColorPreset::white ? 1
                                                                                 : kCustomCard);
    // The well shows the card's colour for presets too, not just for the custom entry.
    if (clockCardColor->color() != o.cardColor())
        clockCardColor->setColor(o.cardColor());
    // 18.
    if (clockCardEndColor->color() != o.effectiveCardGradientEndColor())
        clockCardEndColor->setColor(o.effectiveCardGradientEndColor());
    const QString endHelp = o.cardGradientEndColor ? QString() : L("渐变第二色随卡片颜色自动调整");
    clockCardEndColor->setToolTip(endHelp);
    clockCardEndColor->setAccessibleDescription(endHelp);
    resetClockCardEndColor->setEnabled(o.cardGradientEndColor.has_value());
    // 19.
    clockSeam->sync(o);
    // 20.
    refreshClockPreviewAvailability();
}

// Every accepted change runs through the shared tail: store, refresh, report, open a colour well.
// A return inside a branch skips all of it, so a rejected index leaves the configuration as it was
// and tells nobody.
void NimboClockOptions::changeClockControl(const QObject *sender)
{
    NimboClockConfiguration &clock = clockConfiguration;
    // A copy: edits to it count only once the tail inserts it under clock.style.
    NimboClockStyleOptions o = clock.options();
    // The colour well to open at the very end, after syncClockControls has given it the right
    // colour.
    NimboColorWell *activate = nullptr;
    // The colour panel is closed through the appearance options, which may be absent; then there
    // is nothing to do.
    auto dismiss = [this] {
        if (NimboAppearanceOptions *appearance = m_settings.appearanceOptions)
            appearance->dismissColorPanel();
    };
    // The unchecked cast is valid only in branches where sender is one of the combo boxes.
    auto index = [sender] { return static_cast<const QComboBox *>(sender)->currentIndex(); };
    if (sender == clockEnabled) {
        clock.enabled = clockEnabled->isChecked();
    } else if (sender == clockStyle) {
        const int segment = clockStyle->selectedSegment();
        // Lets only the two real segments through to the enum cast, so a state with no selection
        // can't become a style.
        if (segment != 0 && segment != 1)
            return;
        // Closed before the style changes, since a colour picked in a panel left open would land
        // in the new style's options.
        dismiss();
        clock.style = NimboClockStyle(segment);
        // Loads the new style's own options. Without this the tail would store the old style's
        // options over them.
        o = clock.options();
    } else if (sender == clockTypeface) {
        // The typeface row is shown for the digital clock only, and an index outside its four
        // items has no typeface.
        if (clock.style != NimboClockStyle::digital || index() < 0 || index() > 3)
            return;
        o.typeface = NimboClockTypeface(index());
    } else if (sender == clockScale) {
        // Whole percent back to a fraction, the reverse of percentOf: 125 becomes 1.25.
        o.scale = rounded(clockScale->value()) / 100;
    } else if (sender == clockPosition) {
        if (index() < 0 || index() > 8)
            return;
        o.position = NimboClockPosition(index());
    } else if (sender == clockPalette) {
        if (index() < 0 || index() > kCustomInk)
            return;
        if (index() == kCustomInk) {
            // Clearing the preset is enough: the ink falls back to the stored customColor, and the
            // well opens on that.
            o.palette.reset();
            activate = clockColor;
        } else {
            o.palette = NimboColorPreset(index());
            dismiss();
        }
    } else if (sender == clockCardPalette) {
        if (index() < 0 || index() > kCustomCard)
            return;
        if (index() == kCustomCard) {
            // Copied before the preset is cleared, so the card keeps its present colour when
            // custom is chosen and the person starts from there. The ink pop-up, by contrast,
            // returns to the last custom colour.
            o.customCardColor = o.cardColor();
            o.cardPalette.reset();
            activate = clockCardColor;
        } else {
            // The classic cards come with their ink: white digits on dark, black on warm white.
            o.cardPalette = index() == 0 ? NimboColorPreset::black : NimboColorPreset::white;
            o.palette = index() == 0 ? NimboColorPreset::white : NimboColorPreset::black;
            // An empty end colour follows the card colour, so an old choice can't clash with the
            // new card.
            o.cardGradientEndColor.reset();
            dismiss();
        }
    } else if (sender == clockColor) {
        // Picking a colour directly also leaves the preset; syncClockControls then moves the
        // pop-up to the custom entry.
        o.palette.reset();
        o.customColor = clockColor->color();
    } else if (sender == clockOpacity) {
        o.opacity = rounded(clockOpacity->value()) / 100;
    } else if (sender == clockDate) {
        o.showsDate = clockDate->isChecked();
    } else if (sender == clockSeconds) {
        o.showsSeconds = clockSeconds->isChecked();
    } else if (sender == clockShadow) {
        o.shadowEnabled = clockShadow->isChecked();
        // The colour row is about to be hidden, so the panel closes, but only if it is working for
        // that well.
        if (!o.shadowEnabled && clockShadowColor->isActive())
            dismiss();
    } else if (sender == clockShadowStrength) {
        o.shadowStrength = rounded(clockShadowStrength->value()) / 100;
    } else if (sender == clockShadowAngle || sender == clockShadowAngleValue) {
        // Slider and text field share this branch. Text that yields no number leaves the angle
        // alone, and syncClockControls then restores the stored angle in the field.
        std::optional<double> typed = sender == clockShadowAngle ? std::optional<double>(clockShadowAngle->value())
                                                                  : fieldNumber(clockShadowAngleValue);
        // Clamped first, wrapped second, which keeps the result within 0 to 359: -20 gives 0,
        // 270.4 gives 270, and both 360 and 400 end as 0.
        if (typed)
            o.shadowAngle = std::fmod(std::clamp(rounded(*typed), 0.0, 360.0), 360);
    } else if (sender == clockShadowColor) {
        o.shadowColor = clockShadowColor->color();
    } else if (sender == resetClockShadowColor) {
        // An open panel would still be editing the colour that is being cleared.
        if (clockShadowColor->isActive())
            dismiss();
        o.shadowColor.reset();
    } else if (sender == clockCardFill) {
        const int segment = clockCardFill->selectedSegment();
        if (segment != 0 && segment != 1)
            return;
        o.cardFill = NimboClockCardFill(segment);
        // A solid fill hides the end colour's row, so a panel open for it closes too.
        if (o.cardFill == NimboClockCardFill::solid && clockCardEndColor->isActive())
            dismiss();
    } else if (sender == clockCardColor) {
        o.cardPalette.reset();
        o.customCardColor = clockCardColor->color();
    } else if (sender == clockCardEndColor) {
        o.cardGradientEndColor = clockCardEndColor->color();
    } else if (sender == resetClockCardEndColor) {
        if (clockCardEndColor->isActive())
            dismiss();
        o.cardGradientEndColor.reset();
    } else {
        return;
    }
    // 1 - 4.
    clock.styleOptions.insert(clock.style, o);
    // The options are already stored, as this reads them back from the configuration. It runs
    // before the report, so a configuration pushed from within the callback has the last word on
    // the controls.
    syncClockControls();
    if (m_settings.onClockChange)
        m_settings.onClockChange(clockConfiguration);
    if (activate)
        activate->activate();
}

// Lets the seam widget write its values into a copy of the current options, then stores and
// reports. Unlike changeClockControl it doesn't refresh the page, so the seam controls aren't
// rewritten while in use.
void NimboClockOptions::changeSeam()
{
    NimboClockStyleOptions o = clockConfiguration.options();
    clockSeam->apply(o);
    clockConfiguration.styleOptions.insert(clockConfiguration.style, o);
    if (m_settings.onClockChange)
        m_settings.onClockChange(clockConfiguration);
}

// Derives three buttons from the general preview button, which must therefore be up to date first.
// The clock preview also needs a visible clock; each editor button needs that preview enabled plus
// its own option, a shown date or the custom position.
void NimboClockOptions::refreshClockPreviewAvailability()
{
    const QPushButton *general = m_settings.previewButton;
    QPushButton *preview = m_settings.clockPreviewButton;
    const NimboClockStyleOptions o = clockConfiguration.options();
    // 1.
    preview->setEnabled(clockConfiguration.isVisible() && general->isEnabled());
    preview->setToolTip(general->toolTip());
    // 2.
    editClockDate->setEnabled(preview->isEnabled() && o.showsDate);
    editClockDate->setToolTip(preview->toolTip());
    // 3.
    editClockPosition->setEnabled(preview->isEnabled() && o.position == NimboClockPosition::custom);
    editClockPosition->setToolTip(preview->toolTip());
}

// The check covers direct calls, since a disabled button emits no click. The colour panel closes
// first, and the editor is asked for on the screen that holds the settings window.
void NimboClockOptions::openClockPositionEditor()
{
    if (!editClockPosition->isEnabled())
        return;
    if (NimboAppearanceOptions *appearance = m_settings.appearanceOptions)
        appearance->dismissColorPanel();
    if (m_settings.onEditClockPosition)
        m_settings.onEditClockPosition(m_settings.window()->screen());
}

// Takes the same steps as openClockPositionEditor, with the date's button and callback.
void NimboClockOptions::openClockDateEditor()
{
    if (!editClockDate->isEnabled())
        return;
    if (NimboAppearanceOptions *appearance = m_settings.appearanceOptions)
        appearance->dismissColorPanel();
    if (m_settings.onEditClockDate)
        m_settings.onEditClockDate(m_settings.window()->screen());
}

// There is no separate preview for the clock: the button starts the one of the appearance options.
void NimboClockOptions::previewClock()
{
    if (m_settings.clockPreviewButton->isEnabled() && m_settings.appearanceOptions)
        m_settings.appearanceOptions->preview();
}

// Replaces the whole working copy, both the enabled state and the options of each style. Nothing
// is reported, so a controller may call this from inside onClockChange without starting a loop.
void NimbrellaSettings::syncAutomationClock(const NimboClockConfiguration &clock)
{
    if (!clockOptions)
        return;
    clockOptions->clockConfiguration = clock;
    clockOptions->syncClockControls();
}
