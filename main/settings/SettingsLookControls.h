#pragma once

#include "main/styles/NimboColor.h"

#include <QList>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

// What the text and clock pages are both built from.
namespace SettingsLookControls {

// A row: the title on the left, the controls (side by side, 8 apart) on the right.
QWidget *row(const QString &title, const QList<QWidget *> &controls, QLabel **titleLabel = nullptr);
// A whole-number field, 50 wide, right-aligned, reporting when editing ends.
QLineEdit *valueField();
// The number in a value field; none when it is empty or not a number.
std::optional<double> fieldNumber(const QLineEdit *field);
// The 12 pt secondary value label beside a slider, 50 wide.
QLabel *valueLabel();
// A horizontal, continuous slider 135 wide.
void configureSlider(QSlider *slider);
// The nearest whole number, halves away from zero.
double rounded(double value);
// A whole number in the locale's format followed by "%".
QString percentText(int value);
// Colours the eye and an 8-bit colour panel cannot tell apart count as the same.
bool sameColour(const NimboColor &a, const NimboColor &b);
// The five ink presets with swatches, then "自定义…" (index 5).
void fillColorPresets(QComboBox *popUp);

} // namespace SettingsLookControls
