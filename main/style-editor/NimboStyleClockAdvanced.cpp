/*
 * Builds the rows for one clock style's finer options and moves values between them and
 * NimboClockStyleOptions. Data comes in through sync, which sets the controls, and leaves through
 * apply, which writes them back into options the caller passes. User changes run through
 * refreshControls, which recomputes value labels, row visibility and automatic colours. A custom
 * shadow or gradient colour is held as an optional beside its colour well: while it is empty, the
 * well merely displays a derived colour, and apply writes the empty optional, not the colour
 * shown.
 */
#include "main/style-editor/NimboStyleClockAdvanced.h"

#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/NimboFlipSeamControls.h"
#include "main/style-editor/StyleRows.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboEnum.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char *kWeightTitles[] = {"极细", "纤细", "细体", "常规", "中等", "半粗", "粗体", "特粗", "极粗"};
const NimboColor kCharcoal{0.10, 0.13, 0.18};
const NimboColor kWarmWhite{0.96, 0.945, 0.915};

// Each row carries its weight as item data, with -1 for automatic. The data is therefore one less
// than the row index: row 4 holds weight 3.
void fillWeights(QComboBox *popUp)
{
    popUp->addItem(L("自动选择"), -1);
    for (int i = 0; i < 9; ++i)
        popUp->addItem(L(kWeightTitles[i]), i);
}


QPushButton *resetButton(const QString &label)
{
    auto *button = new QPushButton;
    button->setIcon(SettingsSymbols::icon(QStringLiteral("arrow.uturn.backward")));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setAutoDefault(false);
    return button;
}

// Turns the automatic row's -1, and anything else outside 0 to 8, into no weight, the reverse of
// the findData lookups in sync.
std::optional<NimboTextWeight> weightOf(const QComboBox *popUp)
{
    const int tag = popUp->currentData().toInt();
    if (tag < 0 || tag > 8)
        return std::nullopt;
    return NimboTextWeight(tag);
}

} // namespace

NimboStyleClockAdvanced::NimboStyleClockAdvanced(NimboClockStyle style, const NimboClockStyleOptions &options,
                                                 QWidget *parent)
    : QWidget(parent), m_scale(new NimboSlider(100, 50, 150)), m_opacity(new NimboSlider(100, 0, 100)),
      m_clockWeight(new QComboBox), m_dateWeight(new QComboBox), m_shadowToggle(new NimboSwitch),
      m_shadowStrength(new NimboSlider(50, 0, 100)), m_shadowAngle(new NimboSlider(90, 0, 360)),
      m_shadowColor(new NimboColorWell), m_autoShadowColor(resetButton(L("恢复自动阴影颜色"))),
      m_cardFill(new QComboBox), m_cardPalette(new QComboBox), m_cardColor(new NimboColorWell),
      m_cardEndColor(new NimboColorWell), m_autoCardEndColor(resetButton(L("恢复自动渐变颜色"))),
      m_seam(new NimboFlipSeamControls), m_dateX(new NimboSlider(0, -64, 64)), m_dateY(new NimboSlider(0, -64, 64))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    fillWeights(m_clockWeight);
    fillWeights(m_dateWeight);
    m_shadowAngle->setToolTip(L("0° 向右，90° 向下"));
    m_cardFill->addItems({L("纯色背景"), L("渐变背景")});
    m_cardPalette->addItem(styleSwatch(kCharcoal, 12), L("经典深色"));
    m_cardPalette->addItem(styleSwatch(kWarmWhite, 12), L("经典暖白"));
    m_cardPalette->addItem(L("自定义…"));
    auto titled = [](const QString &title, QWidget *control) {
        control->setAccessibleName(title);
        return styleRow(title, std::nullopt, nullptr, {control});
    };
    // These rows are kept in a list as well as in the layout, because setDateRowsVisible hides and
    // shows them together.
    m_dateRows = {titled(L("日期字重"), m_dateWeight), sliderRow(L("日期水平偏移"), m_dateX),
                  sliderRow(L("日期垂直偏移"), m_dateY)};
    m_shadowColor->setAccessibleName(L("阴影颜色"));
    m_shadowRows = {sliderRow(L("阴影强度"), m_shadowStrength), sliderRow(L("阴影角度"), m_shadowAngle),
                    styleRow(L("阴影颜色"), std::nullopt, nullptr, {m_shadowColor, m_autoShadowColor})};
    m_cardPalette->setAccessibleName(L("卡片颜色"));
    m_cardColor->setAccessibleName(L("卡片颜色"));
    m_cardEndColor->setAccessibleName(L("渐变第二色"));
    m_gradientRow = styleRow(L("渐变第二色"), std::nullopt, nullptr, {m_cardEndColor, m_autoCardEndColor});
    layout->addWidget(group(L("时钟细节"), QList<QWidget *>{sliderRow(L("时钟大小"), m_scale),
                                                             titled(L("时钟字重"), m_clockWeight),
                                                             sliderRow(L("时钟不透明度"), m_opacity)}
                                                  + m_dateRows));
    m_flipRows = group(L("翻页卡片背景"), {titled(L("背景样式"), m_cardFill),
                                          styleRow(L("卡片颜色"), std::nullopt, nullptr, {m_cardPalette, m_cardColor}),
                                          m_gradientRow, m_seam});
    layout->addWidget(m_flipRows);
    layout->addWidget(group(L("时钟阴影"), QList<QWidget *>{titled(L("显示阴影"), m_shadowToggle)} + m_shadowRows));

    // The map's keys are the sliders that went through sliderRow, so this loop has to come after
    // all rows are built. The connections also wait for the layout, since refreshControls shows
    // rows, and showing a widget without a parent would open it as a window.
    for (NimboSlider *slider : m_sliderValues.keys())
        connect(slider, &QSlider::valueChanged, this, &NimboStyleClockAdvanced::refreshControls);
    connect(m_shadowToggle, &NimboSwitch::toggled, this, &NimboStyleClockAdvanced::refreshControls);
    connect(m_cardFill, &QComboBox::currentIndexChanged, this, &NimboStyleClockAdvanced::refreshControls);
    connect(m_shadowColor, &NimboColorWell::colorChosen, this, [this] {
        m_customShadowColor = m_shadowColor->color();
        refreshControls();
    });
    // Emptying the optional is what returns the shadow to automatic; refreshControls then puts the
    // derived colour in the well and disables this button.
    connect(m_autoShadowColor, &QPushButton::clicked, this, [this] {
        m_shadowColor->deactivate();
        m_customShadowColor.reset();
        refreshControls();
    });
    // activated fires only for a choice made by the user, so the setCurrentIndex calls in sync and
    // in the colour well's handler don't reset the ink or the gradient.
    connect(m_cardPalette, &QComboBox::activated, this, [this](int index) {
        if (index == 2) {
            m_cardColor->activate();
        } else {
            m_cardColor->deactivate();
            // The well takes the preset's colour though it is hidden for presets, so a later
            // switch to the custom row starts from that colour.
            m_cardColor->setColor(index == 0 ? kCharcoal : kWarmWhite);
            m_customGradientColor.reset();
            // The ink contrasts with the card: white on the dark preset, black on the warm white
            // one. The listener is told so that it can change the clock's ink, which this widget
            // does not store in the options.
            const NimboColorPreset ink = index == 0 ? NimboColorPreset::white : NimboColorPreset::black;
            setClockInk(color(ink));
            if (onInkPreset)
                onInkPreset(ink);
        }
        refreshControls();
    });
    // A colour picked in the well counts as custom, so the pop-up moves to row 2, where
    // selectedCardPalette reports no preset.
    connect(m_cardColor, &NimboColorWell::colorChosen, this, [this] {
        m_cardPalette->setCurrentIndex(2);
        refreshControls();
    });
    connect(m_cardEndColor, &NimboColorWell::colorChosen, this, [this] {
        m_customGradientColor = m_cardEndColor->color();
        refreshControls();
    });
    connect(m_autoCardEndColor, &QPushButton::clicked, this, [this] {
        m_cardEndColor->deactivate();
        m_customGradientColor.reset();
        refreshControls();
    });
    // Must come last: it ends in refreshControls, which uses m_flipRows and m_gradientRow, and
    // both are null until the groups above are built.
    sync(style, options);
}

// Registers the value label under its slider. A slider added without this gets neither label
// updates nor the connection to refreshControls.
QWidget *NimboStyleClockAdvanced::sliderRow(const QString &title, NimboSlider *slider)
{
    QLabel *value = styleValueLabel(48);
    m_sliderValues.insert(slider, value);
    return styleSliderRow(title, slider, value);
}

QWidget *NimboStyleClockAdvanced::group(const QString &title, const QList<QWidget *> &rows)
{
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *caption = SettingsPageKit::secondaryLabel(title, 12);
    QFont font = caption->font();
    font.setWeight(QFont::Medium);
    caption->setFont(font);
    layout->addWidget(caption);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return group;
}

// Loads the controls from the options. Sliders and the shadow switch may trigger refreshControls
// halfway through, when only part of the state is new; the call at the end settles everything.
// m_style is set first because setClockInk and the flip rows depend on it, and the custom shadow
// colour is set before setClockInk, which checks it.
void NimboStyleClockAdvanced::sync(NimboClockStyle style, const NimboClockStyleOptions &options)
{
    const QSignalBlocker b1(m_cardFill);
    // 1.
    m_style = style;
    m_scale->setValue(sliderPosition(options.scale, 0.01));
    m_opacity->setValue(sliderPosition(options.opacity, 0.01));
    // 2.
    m_clockWeight->setCurrentIndex(m_clockWeight->findData(options.clockWeight ? int(*options.clockWeight) : -1));
    m_dateWeight->setCurrentIndex(m_dateWeight->findData(options.dateWeight ? int(*options.dateWeight) : -1));
    // 3.
    m_shadowToggle->setChecked(options.shadowEnabled);
    m_shadowStrength->setValue(sliderPosition(options.shadowStrength, 0.01));
    m_shadowAngle->setValue(sliderPosition(options.shadowAngle));
    m_customShadowColor = options.shadowColor;
    // 4.
    setClockInk(options.palette ? color(*options.palette) : options.customColor);
    // 5.
    m_cardFill->setCurrentIndex(options.cardFill == NimboClockCardFill::gradient ? 1 : 0);
    // A palette that is neither black nor white, including none at all, selects the custom row.
    m_cardPalette->setCurrentIndex(options.cardPalette == NimboColorPreset::black   ? 0
                                   : options.cardPalette == NimboColorPreset::white ? 1
                                                                                    : 2);
    m_cardColor->setColor(options.cardColor());
    m_customGradientColor = options.cardGradientEndColor;
    // 6.
    m_seam->sync(options);
    // 7.
    m_dateX->setValue(sliderPosition(options.dateOffsetX));
    m_dateY->setValue(sliderPosition(options.dateOffsetY));
    setDateRowsVisible(options.showsDate);
    // 8.
    refreshControls();
}

// refreshControls leaves these rows alone, so what a caller sets here lasts until the next sync.
void NimboStyleClockAdvanced::setDateRowsVisible(bool visible)
{
    for (QWidget *row : std::as_const(m_dateRows))
        row->setVisible(visible);
}

std::optional<NimboColorPreset> NimboStyleClockAdvanced::selectedCardPalette() const
{
    switch (m_cardPalette->currentIndex()) {
    case 0: return NimboColorPreset::black;
    case 1: return NimboColorPreset::white;
    default: return std::nullopt;
    }
}

// Angles get a degree sign, date offsets a bare number, and the remaining sliders a percentage: 90
// reads as 90° for the shadow angle but as a percentage for the opacity.
QString NimboStyleClockAdvanced::valueText(NimboSlider *slider) const
{
    const QString number = styleNumber(slider->value());
    if (slider == m_shadowAngle)
        return number + QStringLiteral("°");
    if (slider == m_dateX || slider == m_dateY)
        return number;
    return localizedPercent(slider->value());
}

// Derives everything that depends on other controls. It changes no stored custom colour, so it can
// run repeatedly, even in the middle of sync.
void NimboStyleClockAdvanced::refreshControls()
{
    // 1.
    for (auto it = m_sliderValues.cbegin(); it != m_sliderValues.cend(); ++it)
        it.value()->setText(valueText(it.key()));
    // 2.
    for (QWidget *row : std::as_const(m_shadowRows))
        row->setVisible(m_shadowToggle->isChecked());
    m_flipRows->setVisible(m_style == NimboClockStyle::flip);
    m_gradientRow->setVisible(m_cardFill->currentIndex() == 1);
    // 3.
    m_shadowColor->setColor(m_customShadowColor.value_or(m_automaticShadowColor));
    m_autoShadowColor->setEnabled(m_customShadowColor.has_value());
    // 4.
    m_cardColor->setVisible(!selectedCardPalette());
    // 5.
    NimboClockStyleOptions options;
    // A temporary options object carries just the card colours, so that the gradient's end colour
    // and the seam's card colour come from the rules in NimboClockStyleOptions and are not
    // repeated here.
    options.cardPalette = selectedCardPalette();
    options.customCardColor = m_cardColor->color();
    options.cardGradientEndColor = m_customGradientColor;
    m_cardEndColor->setColor(options.effectiveCardGradientEndColor());
    m_seam->setCardColor(options.cardColor());
    m_autoCardEndColor->setEnabled(m_customGradientColor.has_value());
}

// Works out the automatic shadow colour for an ink by asking a throwaway configuration of the
// current style. The result is remembered even while a custom shadow colour is in use, so that
// going back to automatic has it at hand.
void NimboStyleClockAdvanced::setClockInk(const NimboColor &ink)
{
    NimboClockConfiguration configuration;
    configuration.enabled = false;
    configuration.style = m_style;
    NimboClockStyleOptions options;
    options.palette.reset();
    options.customColor = ink;
    configuration.styleOptions.insert(m_style, options);
    m_automaticShadowColor = configuration.effectiveShadowColor();
    if (!m_customShadowColor)
        m_shadowColor->setColor(m_automaticShadowColor);
}

void NimboStyleClockAdvanced::apply(NimboClockStyleOptions &options) const
{
    // 1.
    options.scale = sliderValueKeeping(m_scale, options.scale, 0.01);
    options.opacity = sliderValueKeeping(m_opacity, options.opacity, 0.01);
    options.shadowStrength = sliderValueKeeping(m_shadowStrength, options.shadowStrength, 0.01);
    options.shadowAngle = sliderValueKeeping(m_shadowAngle, options.shadowAngle);
    options.dateOffsetX = sliderValueKeeping(m_dateX, options.dateOffsetX);
    options.dateOffsetY = sliderValueKeeping(m_dateY, options.dateOffsetY);
    // 2.
    options.clockWeight = weightOf(m_clockWeight);
    options.dateWeight = weightOf(m_dateWeight);
    // 3.
    options.shadowEnabled = m_shadowToggle->isChecked();
    options.shadowColor = m_customShadowColor;
    // 4.
    if (m_style != NimboClockStyle::flip)
        return;
    // Reached for the flip style only. Other styles have returned by now, so the card and seam
    // values already in their options are left as they were.
    options.cardFill = m_cardFill->currentIndex() == 1 ? NimboClockCardFill::gradient : NimboClockCardFill::solid;
    options.cardPalette = selectedCardPalette();
    // Stored for presets too; the well then holds the colour that was last loaded, picked or set
    // by a preset.
    options.customCardColor = m_cardColor->color();
    options.cardGradientEndColor = m_customGradientColor;
    m_seam->apply(options);
}
