#pragma once

#include <QImage>

namespace celanto {

// Resizes an RGB picture with a separable Lanczos-3 filter (widened when
// shrinking, so that every source pixel contributes). Written here because no
// Qt function offers Lanczos; Qt's smooth scaling is bilinear.
QImage lanczos_resize(const QImage& source, int width, int height);

}  // namespace celanto
