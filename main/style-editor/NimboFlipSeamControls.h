/*
 * Declares the widget that edits the seam part of a NimboClockStyleOptions value: callers hand
 * options in through sync(), hand over the card colour separately, and collect the result through
 * apply().
 */
#pragma once

#include "main/styles/NimboClockStyleOptions.h"

#include <QWidget>

#include <functional>
#include <optional>

class NimboColorWell;
class NimboSlider;
class QLabel;
class QPushButton;

// The flip clock's seam: its colour (chosen, or derived from the card
// colour), width and opacity.
class NimboFlipSeamControls : public QWidget
{
    Q_OBJECT
public:
    explicit NimboFlipSeamControls(QWidget *parent = nullptr);

    // Starts empty, and calling an empty std::function throws, so test it before a call.
    std::function<void()> onChange;

    void sync(const NimboClockStyleOptions &options);
    // Const on the widget: the result goes into the caller's options.
    void apply(NimboClockStyleOptions &options) const;
    void setCardColor(const NimboColor &color);

    NimboColorWell *colorWell() const { return m_color; }
    QPushButton *resetButton() const { return m_resetColor; }
    NimboSlider *widthSlider() const { return m_width; }
    NimboSlider *opacitySlider() const { return m_opacity; }
    QString widthText() const;
    QString opacityText() const;

private:
    void refresh();
    void changed();

    NimboColorWell *m_color;
    QPushButton *m_resetColor;
    NimboSlider *m_width;
    NimboSlider *m_opacity;
    QLabel *m_widthValue;
    QLabel *m_opacityValue;
    // Empty while no custom colour is held; m_cardColor has no such empty state.
    std::optional<NimboColor> m_customColor;
    NimboColor m_cardColor;
};
