#pragma once

#include <QList>

// The brightness slider's scale: piecewise linear over five ticks (the ends
// and the quarters, moved to a multiple of 5 when close to one), so equal
// track lengths lie between neighbouring ticks; clicks snap to ticks near them.
namespace NimboBrightnessScale {

QList<int> ticks(int minimum, int maximum);
double fraction(double value, const QList<int> &ticks);
double value(double fraction, const QList<int> &ticks);
int snapped(int value, int minimum, int maximum);

} // namespace NimboBrightnessScale
