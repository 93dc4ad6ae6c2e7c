#pragma once

#include <QColor>

namespace ferrowyn::ui {

// Colours of one hue and chroma at every tone from 0 (black) to 100 (white), the tone being
// CIE L*. A chroma the sRGB gamut cannot show at a tone is reduced until it fits, so every tone
// keeps the hue.
class TonalPalette {
 public:
  TonalPalette(double hueDegrees, double chroma) : _hue(hueDegrees), _chroma(chroma) {}
  // The seed's own hue and chroma (CIE LCh).
  static TonalPalette fromColor(QColor color);

  QColor tone(double tone) const;
  double hue() const { return _hue; }
  double chroma() const { return _chroma; }

 private:
  double _hue;
  double _chroma;
};

}  // namespace ferrowyn::ui
