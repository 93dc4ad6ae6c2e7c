#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ferrowyn {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;

// A map of encodable keys to encodable values that keeps insertion order, so that a map crosses
// the channel with its entries in the order they were added. Setting an existing key replaces its
// value in place.
class EncodableMap {
 public:
  EncodableMap() = default;
  EncodableMap(std::initializer_list<std::pair<EncodableValue, EncodableValue>> entries);

  // Defined below, once EncodableValue is complete (clang needs it for the vector accessors).
  size_t size() const;
  bool empty() const;
  const EncodableValue& key(size_t i) const;
  const EncodableValue& value(size_t i) const;
  EncodableValue& value(size_t i);

  // The value for the key, or nullptr.
  const EncodableValue* Find(const EncodableValue& key) const;
  const EncodableValue* Find(const char* key) const;
  // Replaces the value of an existing key, else appends the entry.
  void Set(EncodableValue key, EncodableValue value);
  bool Erase(const EncodableValue& key);

  bool operator==(const EncodableMap& other) const;

 private:
  std::vector<EncodableValue> keys_;
  std::vector<EncodableValue> values_;
};

using EncodableVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                 EncodableMap>;

// A value that crosses the method channel: null, bool, 32- and 64-bit integers, double, UTF-8
// string, typed lists (uint8, int32, int64, float64), list and map. Use std::get, std::holds_
// alternative and std::get_if on it like on the variant it is.
class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  using EncodableVariant::operator=;

  EncodableValue() = default;
  // A string literal is a string, not a bool.
  EncodableValue(const char* s) : EncodableVariant(std::string(s)) {}  // NOLINT(runtime/explicit)

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // The integer for an int32 or int64 value; fallback otherwise.
  int64_t LongValue(int64_t fallback = 0) const {
    if (const auto* i = std::get_if<int32_t>(this)) return *i;
    if (const auto* l = std::get_if<int64_t>(this)) return *l;
    return fallback;
  }

  const EncodableVariant& variant() const { return *this; }
  bool operator==(const EncodableValue& other) const {
    return static_cast<const EncodableVariant&>(*this) ==
           static_cast<const EncodableVariant&>(other);
  }
};

inline size_t EncodableMap::size() const { return keys_.size(); }
inline bool EncodableMap::empty() const { return keys_.empty(); }
inline const EncodableValue& EncodableMap::key(size_t i) const { return keys_[i]; }
inline const EncodableValue& EncodableMap::value(size_t i) const { return values_[i]; }
inline EncodableValue& EncodableMap::value(size_t i) { return values_[i]; }

}  // namespace ferrowyn
