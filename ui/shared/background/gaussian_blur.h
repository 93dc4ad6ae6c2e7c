#pragma once

#include <QImage>

namespace ferrowyn::ui {

// Blurs an 8-bit coverage image (Format_Alpha8 or Format_Grayscale8) in place with a Gaussian
// of the given sigma in pixels. Pixels outside the image count as 0, so give a shape a margin of
// about 3 sigma. Small sigmas use an exact kernel; larger ones three box passes, whose cost does
// not grow with the sigma.
void gaussianBlur(QImage& coverage, double sigma);

}  // namespace ferrowyn::ui
