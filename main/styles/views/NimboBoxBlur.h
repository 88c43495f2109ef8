#pragma once

#include <QImage>

#include <vector>

// Three box passes, close to a Gaussian blur, on 8-bit planes (shadow
// coverage) and on whole pictures (frosted backdrops).
namespace NimboBoxBlur {

// Blurs a w × h plane in place; `radius` is twice the Gaussian's sigma, in
// pixels. Outside the plane counts as 0, so coverage fades at its edges.
void blurPlane(std::vector<quint8> &plane, int w, int h, double radius);

// An opaque copy of `image` blurred by `radius` (as above); its edges are
// extended rather than faded.
QImage blurred(const QImage &image, double radius);

} // namespace NimboBoxBlur
