#pragma once

#include <QAbstractButton>

#include "ui/features/countries/domain/country_summary.h"

namespace ferrowyn::ui {

// One country on the selection page: its flag, its shown name and, at the end, a check mark
// when it is the selected country or an empty circle otherwise. The whole row is the button;
// assistive technology meets it as a radio button, checked when it is the selected country.
class CountryRow : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;

  CountryRow(const CountrySummary& country, bool selected, QWidget* parent = nullptr);

  const CountrySummary& country() const { return _country; }
  bool isSelectedCountry() const { return _selected; }
  void setSelectedCountry(bool selected);
  QSize sizeHint() const override { return {360, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _retranslate();

  CountrySummary _country;
  bool _selected;
};

}  // namespace ferrowyn::ui
