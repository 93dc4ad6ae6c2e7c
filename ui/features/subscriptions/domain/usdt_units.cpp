/*
 * Keeps amounts as digit strings and places the decimal point by text position, so no integer
 * range or rounding applies.
 */
#include "ui/features/subscriptions/domain/usdt_units.h"

namespace ferrowyn::ui {

UsdtUnits::UsdtUnits(uint64_t value) : _digits(std::to_string(value)) {}

std::optional<UsdtUnits> UsdtUnits::fromDigits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Stripping zeros gives one spelling per value, which isZero and operator== rely on: "007"
  // becomes "7", "000" becomes "0".
  const size_t firstSignificant = text.find_first_not_of('0');
  UsdtUnits units;
  units._digits = firstSignificant == std::string_view::npos
                      ? std::string("0")
                      : std::string(text.substr(firstSignificant));
  return units;
}

QString formatUnits(const UsdtUnits& units) {
  constexpr size_t kDecimals = 6;
  std::string text = units.digits();
  // Ensures a digit before the point: "5" is padded to "0000005".
  if (text.size() < kDecimals + 1) text.insert(0, kDecimals + 1 - text.size(), '0');
  text.insert(text.size() - kDecimals, 1, '.');
  return QString::fromStdString(text);
}

}  // namespace ferrowyn::ui
