#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowyn::ui {

// A non-negative count of USDT base units (1 USDT = 1,000,000 units) of any size. Amounts travel
// as texts of decimal digits and are never converted to floating point.
class UsdtUnits {
 public:
  explicit UsdtUnits(uint64_t value = 0);
  // One or more ASCII digits and nothing else; leading zeros are allowed.
  static std::optional<UsdtUnits> fromDigits(std::string_view text);

  bool isZero() const { return _digits == "0"; }
  // Decimal digits without leading zeros ("0" for zero).
  const std::string& digits() const { return _digits; }

  friend bool operator==(const UsdtUnits&, const UsdtUnits&) = default;

 private:
  std::string _digits;
};

// The units as USDT with exactly six decimals, neither rounded nor trimmed: 5 → "0.000005".
QString formatUnits(const UsdtUnits& units);

}  // namespace ferrowyn::ui
