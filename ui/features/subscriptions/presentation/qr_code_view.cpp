#include "ui/features/subscriptions/presentation/qr_code_view.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace ferrowyn::ui {

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSize, kSize);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QrCodeView::setText(const QString& text) {
  if (text == _text && (_width > 0 || text.isEmpty())) return;
  _text = text;
  _width = 0;
  _dark.clear();
  const QByteArray bytes = text.toUtf8();
  if (!bytes.isEmpty()) {
    // Version 0 lets the library pick the smallest version that holds the data.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (code) {
      _width = code->width;
      _dark.resize(static_cast<size_t>(_width) * static_cast<size_t>(_width));
      for (size_t i = 0; i < _dark.size(); ++i) _dark[i] = (code->data[i] & 1) != 0;
    }
  }
  update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (_width == 0) return;
  const int inner = kSize - 2 * kPadding;
  // Module edges on whole pixels, computed from the running total, so no gap or seam opens
  // between neighbours when the size does not divide evenly.
  const auto edge = [&](int index) { return kPadding + index * inner / _width; };
  for (int y = 0; y < _width; ++y) {
    for (int x = 0; x < _width; ++x) {
      if (!_dark[static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)]) {
        continue;
      }
      painter.fillRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)),
                       Qt::black);
    }
  }
}

}  // namespace ferrowyn::ui
