/*
 * Declares a panel whose controls are the working state: sync loads them, the user edits them, and
 * apply reads them out. Beside the controls it stores only what they can't express, namely the
 * clock style, the derived shadow colour and whether two colours are custom.
 */
#pragma once

#include "main/styles/NimboClockStyleOptions.h"
#include "main/styles/StyleEnumerations.h"

#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

class NimboColorWell;
class NimboFlipSeamControls;
class NimboSlider;
class NimboSwitch;
class QComboBox;
class QLabel;
class QPushButton;

// The advanced options of one clock style in the style editor: size,
// opacity, weights, the date line's offsets, the flip cards and the shadow.
class NimboStyleClockAdvanced : public QWidget
{
    Q_OBJECT
public:
    NimboStyleClockAdvanced(NimboClockStyle style, const NimboClockStyleOptions &options, QWidget *parent = nullptr);

    // The ink preset that goes with a card colour preset the user picked.
    std::function<void(NimboColorPreset)> onInkPreset;

    // Replaces the whole state, including edits not yet taken out with apply.
    void sync(NimboClockStyle style, const NimboClockStyleOptions &options);
    // To be called when the clock's ink changes elsewhere, since the automatic shadow colour
    // depends on it.
    void setClockInk(const NimboColor &ink);
    // Leaves the flip card fields untouched unless the style last given to sync is flip.
    void apply(NimboClockStyleOptions &options) const;
    void setDateRowsVisible(bool visible);

    NimboSlider *scaleSlider() const { return m_scale; }
    NimboSlider *shadowAngleSlider() const { return m_shadowAngle; }
    NimboSlider *dateXSlider() const { return m_dateX; }
    QComboBox *clockWeight() const { return m_clockWeight; }
    QComboBox *cardPalette() const { return m_cardPalette; }
    NimboColorWell *cardColor() const { return m_cardColor; }
    NimboColorWell *shadowColor() const { return m_shadowColor; }
    NimboSwitch *shadowToggle() const { return m_shadowToggle; }
    QWidget *flipRows() const { return m_flipRows; }
    const QList<QWidget *> &shadowRows() const { return m_shadowRows; }
    const QList<QWidget *> &dateRows() const { return m_dateRows; }
    QString valueText(NimboSlider *slider) const;

private:
    QWidget *sliderRow(const QString &title, NimboSlider *slider);
    QWidget *group(const QString &title, const QList<QWidget *> &rows);
    void refreshControls();
    std::optional<NimboColorPreset> selectedCardPalette() const;

    NimboSlider *m_scale;
    NimboSlider *m_opacity;
    QComboBox *m_clockWeight;
    QComboBox *m_dateWeight;
    NimboSwitch *m_shadowToggle;
    NimboSlider *m_shadowStrength;
    NimboSlider *m_shadowAngle;
    NimboColorWell *m_shadowColor;
    QPushButton *m_autoShadowColor;
    QComboBox *m_cardFill;
    QComboBox *m_cardPalette;
    NimboColorWell *m_cardColor;
    NimboColorWell *m_cardEndColor;
    QPushButton *m_autoCardEndColor;
    NimboFlipSeamControls *m_seam;
    NimboSlider *m_dateX;
    NimboSlider *m_dateY;
    // Pairs each slider with the label that shows its value; filled by sliderRow while the
    // constructor builds the rows.
    QMap<NimboSlider *, QLabel *> m_sliderValues;
    QList<QWidget *> m_shadowRows;
    QList<QWidget *> m_dateRows;
    // Null until the constructor has built the group, and shown for the flip style only.
    QWidget *m_flipRows = nullptr;
    QWidget *m_gradientRow = nullptr;
    NimboClockStyle m_style = NimboClockStyle::digital;
    // Shown in the shadow well while there is no custom colour; setClockInk keeps it up to date.
    NimboColor m_automaticShadowColor = NimboColor::black();
    // Empty means automatic, so the colour shown in the well must not be taken for the user's
    // choice.
    std::optional<NimboColor> m_customShadowColor;
    // Follows the same rule for the gradient's second colour, and is also emptied when a card
    // preset is picked.
    std::optional<NimboColor> m_customGradientColor;
};
