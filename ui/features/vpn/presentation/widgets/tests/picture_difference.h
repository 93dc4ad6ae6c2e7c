#pragma once

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace ferrowyn::ui::orb_test {

// The largest difference of a colour channel between two pictures of one size, and where it is.
struct PictureDifference {
  int largest = 0;
  QPoint at;
};

inline PictureDifference differenceOf(const QImage& a, const QImage& b) {
  PictureDifference found;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                              std::abs(p.blue() - q.blue())});
      if (d > found.largest) found = {d, QPoint(x, y)};
    }
  }
  return found;
}

inline int largestDifference(const QImage& a, const QImage& b) {
  return differenceOf(a, b).largest;
}

// Where two pictures differ most, for the failure message.
inline std::string whereDifferent(const QImage& a, const QImage& b) {
  const QPoint at = differenceOf(a, b).at;
  return "at (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + "): " +
         a.pixelColor(at).name().toStdString() + " vs " + b.pixelColor(at).name().toStdString();
}

}  // namespace ferrowyn::ui::orb_test
