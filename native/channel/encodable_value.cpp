/*
 * Implements the ordered map as two parallel vectors searched from the front, so entry i is always
 * keys_[i] with values_[i], and each change must touch both. Lookups take linear time.
 */
#include "native/channel/encodable_value.h"

#include <cstddef>
#include <utility>

namespace ferrowyn {

EncodableMap::EncodableMap(
    std::initializer_list<std::pair<EncodableValue, EncodableValue>> entries) {
  // A repeated key keeps its first position but takes the last value.
  for (const auto& [k, v] : entries) Set(k, v);
}

const EncodableValue* EncodableMap::Find(const EncodableValue& key) const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    // Equality includes the type: an int32 1 does not find an int64 1.
    if (keys_[i] == key) return &values_[i];
  }
  return nullptr;
}

const EncodableValue* EncodableMap::Find(const char* key) const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    const auto* s = std::get_if<std::string>(&keys_[i]);
    if (s != nullptr && *s == key) return &values_[i];
  }
  return nullptr;
}

void EncodableMap::Set(EncodableValue key, EncodableValue value) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      values_[i] = std::move(value);
      return;
    }
  }
  keys_.push_back(std::move(key));
  values_.push_back(std::move(value));
}

bool EncodableMap::Erase(const EncodableValue& key) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      // Later entries move down by one, which keeps their order but invalidates pointers that Find
      // returned.
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
      values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool EncodableMap::operator==(const EncodableMap& other) const {
  // Order counts: the same entries added in another order compare unequal.
  return keys_ == other.keys_ && values_ == other.values_;
}

}  // namespace ferrowyn
