#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace ferrowyn::ui {

// A QR code of one text: the smallest symbol version that fits, error correction L, drawn
// 220 px square with 10 px of white padding, black modules without gaps on white.
class QrCodeView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 220;
  static constexpr int kPadding = 10;

  explicit QrCodeView(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return _text; }
  // Modules per side; 0 when the text could not be encoded.
  int moduleCount() const { return _width; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  int _width = 0;
  std::vector<bool> _dark;
};

}  // namespace ferrowyn::ui
