/*
 * Edits the colour, width and opacity of a flip seam as one group of rows. Options come in through
 * sync() and go back out through apply(), which writes just the three seam fields. User edits pass
 * through changed(), which redraws the labels and then calls onChange. An empty m_customColor
 * means the automatic colour, which depends on the card colour kept beside it.
 */
#include "main/style-editor/NimboFlipSeamControls.h"

#include "main/settings/NimboSlider.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/StyleRows.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

NimboFlipSeamControls::NimboFlipSeamControls(QWidget *parent)
    : QWidget(parent), m_color(new NimboColorWell), m_resetColor(new QPushButton), m_width(new NimboSlider(6, 2, 20)),
      m_opacity(new NimboSlider(12, 0, 100)), m_widthValue(styleValueLabel(48)), m_opacityValue(styleValueLabel(48)),
      m_cardColor(NimboClockStyleOptions().cardColor())
{
    m_resetColor->setIcon(SettingsSymbols::icon(QStringLiteral("arrow.uturn.backward")));
    m_resetColor->setToolTip(L("恢复自动折痕颜色"));
    m_resetColor->setAccessibleName(L("恢复自动折痕颜色"));
    // An auto-default button inside a dialog could be pressed by the Return key and drop the
    // custom colour.
    m_resetColor->setAutoDefault(false);
    m_color->setAccessibleName(L("折痕颜色"));
    connect(m_color, &NimboColorWell::colorChosen, this, [this] {
        m_customColor = m_color->color();
        changed();
    });
    connect(m_resetColor, &QPushButton::clicked, this, [this] {
        m_color->deactivate();
        m_customColor.reset();
        changed();
    });
    connect(m_width, &QSlider::valueChanged, this, [this] { changed(); });
    connect(m_opacity, &QSlider::valueChanged, this, [this] { changed(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(styleRow(L("折痕颜色"), std::nullopt, nullptr, {m_color, m_resetColor}));
    layout->addWidget(styleSliderRow(L("折痕粗细"), m_width, m_widthValue));
    layout->addWidget(styleSliderRow(L("折痕不透明度"), m_opacity, m_opacityValue));
    sync(NimboClockStyleOptions());
}

void NimboFlipSeamControls::sync(const NimboClockStyleOptions &options)
{
    // Blocked until the function returns, so loading options does not run changed() and report
    // itself as a user edit.
    const QSignalBlocker a(m_width), b(m_opacity);
    m_width->setValue(sliderPosition(options.seamWidth, 0.1));
    m_opacity->setValue(sliderPosition(options.seamOpacity, 0.01));
    m_customColor = options.seamColor;
    m_cardColor = options.cardColor();
    refresh();
}

void NimboFlipSeamControls::apply(NimboClockStyleOptions &options) const
{
    options.seamColor = m_customColor;
    // Sliders hold whole steps, so the existing value is handed over together with the slider.
    options.seamWidth = sliderValueKeeping(m_width, options.seamWidth, 0.1);
    options.seamOpacity = sliderValueKeeping(m_opacity, options.seamOpacity, 0.01);
}

// Redraws without calling onChange, since the new card colour comes from the caller.
void NimboFlipSeamControls::setCardColor(const NimboColor &color)
{
    m_cardColor = color;
    refresh();
}

QString NimboFlipSeamControls::widthText() const
{
    // Slider steps are tenths of a point: position 6 reads "0.6 pt", with the locale's decimal
    // separator.
    return QLocale().toString(m_width->value() / 10.0, 'f', 1) + QStringLiteral(" pt");
}

QString NimboFlipSeamControls::opacityText() const { return localizedPercent(m_opacity->value()); }

void NimboFlipSeamControls::refresh()
{
    // A scratch options object lets effectiveSeamColor() work out the colour to show from the card
    // and custom colours.
    NimboClockStyleOptions options;
    options.cardPalette.reset();
    options.customCardColor = m_cardColor;
    options.seamColor = m_customColor;
    m_color->setColor(options.effectiveSeamColor());
    m_resetColor->setEnabled(m_customColor.has_value());
    m_widthValue->setText(widthText());
    m_opacityValue->setText(opacityText());
}

void NimboFlipSeamControls::changed()
{
    // Labels and reset button are up to date before the owner hears of the edit.
    refresh();
    if (onChange)
        onChange();
}
