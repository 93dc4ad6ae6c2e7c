#pragma once

#include <nlohmann/json.hpp>

#include "native/channel/encodable_value.h"

namespace ferrowyn::ui {

// The channel value of a JSON value, keeping member order: objects become string-keyed maps,
// integers int32 when they fit (else int64; larger unsigned numbers a double), other numbers
// doubles.
EncodableValue jsonToChannelValue(const nlohmann::ordered_json& json);

}  // namespace ferrowyn::ui
