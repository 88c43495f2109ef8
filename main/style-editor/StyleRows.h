#pragma once

#include "main/styles/NimboColor.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

class QAbstractSlider;
class QBoxLayout;
class QLabel;
class QWidget;

// The labelled rows the style library pane and the style editor are laid out
// from: a title (with an optional detail line) on the left, the controls at
// their natural width on the right.
QLabel *styleLabel(const QString &text, bool detail = false);
QLabel *wrappingStyleDetail(const QString &text);
QWidget *styleRow(const QString &title, const std::optional<QString> &detail = std::nullopt,
                  QWidget *leading = nullptr, const QList<QWidget *> &controls = {});

// The value label beside a slider: 12 pt, secondary colour, right-aligned.
QLabel *styleValueLabel(int width);
// A title, a slider (135 wide, at least 90) and its value label.
QWidget *styleSliderRow(const QString &title, QWidget *slider, QLabel *value);
// The card the editor's pages group their rows in.
QWidget *styleCard(const QList<QWidget *> &rows);
// Where a whole-number slider in steps of `unit` (1, 0.1, 0.01) stands for
// `value`. Setting and reading back go through this one rounding, so that a
// value the user did not touch is recognised whatever its last digit.
int sliderPosition(double value, double unit = 1);
// What a whole-number slider set from `stored` (in steps of `unit`) gives
// back: `stored` itself while the slider stands where that value put it, so
// that a value the user did not touch keeps its fractions; else the slider's.
double sliderValueKeeping(const QAbstractSlider *slider, double stored, double unit = 1);
// A whole number in the user's locale, halves away from zero.
QString styleNumber(double value);
// A colour swatch for a pop-up item: the colour in a rounded square inset by 1.
QIcon styleSwatch(const NimboColor &color, int side);
