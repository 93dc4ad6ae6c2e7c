/*
 * Converts a JSON tree to a channel value by switching on the stored type, calling itself for
 * array entries and object members. The recursion is as deep as the JSON is nested.
 */
#include "ui/features/vpn/platform/json_channel_value.h"

#include <cstdint>
#include <limits>

namespace ferrowyn::ui {

EncodableValue jsonToChannelValue(const nlohmann::ordered_json& json) {
  using Json = nlohmann::ordered_json;
  switch (json.type()) {
    case Json::value_t::null:
    // A discarded value, the result of a failed parse without exceptions, becomes the same empty
    // value as null.
    case Json::value_t::discarded:
      return EncodableValue();
    case Json::value_t::boolean:
      return EncodableValue(json.get<bool>());
    case Json::value_t::number_integer: {
      const auto value = json.get<int64_t>();
      // Both ends matter for signed numbers: -5 becomes an int32, -3000000000 stays an int64.
      if (value >= std::numeric_limits<int32_t>::min() &&
          value <= std::numeric_limits<int32_t>::max())
        return EncodableValue(static_cast<int32_t>(value));
      return EncodableValue(value);
    }
    // The JSON parser stores non-negative integers as unsigned, so a parsed port such as 443
    // arrives here and leaves as an int32.
    case Json::value_t::number_unsigned: {
      const auto value = json.get<uint64_t>();
      if (value <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return EncodableValue(static_cast<int32_t>(value));
      if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return EncodableValue(static_cast<int64_t>(value));
      // Above 2^63 - 1 no signed type fits; the double keeps the magnitude but may round the low
      // digits.
      return EncodableValue(static_cast<double>(value));
    }
    case Json::value_t::number_float:
      return EncodableValue(json.get<double>());
    case Json::value_t::string:
      return EncodableValue(json.get<std::string>());
    case Json::value_t::binary: {
      const auto& bytes = json.get_binary();
      // Only the bytes are copied; a binary subtype is not carried over.
      return EncodableValue(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case Json::value_t::array: {
      EncodableList list;
      list.reserve(json.size());
      for (const Json& entry : json) list.push_back(jsonToChannelValue(entry));
      return EncodableValue(std::move(list));
    }
    case Json::value_t::object: {
      EncodableMap map;
      for (auto it = json.begin(); it != json.end(); ++it)
        map.Set(EncodableValue(it.key()), jsonToChannelValue(it.value()));
      return EncodableValue(std::move(map));
    }
  }
  // Every listed type returns above, so this serves only a type value outside the enumeration.
  return EncodableValue();
}

}  // namespace ferrowyn::ui
