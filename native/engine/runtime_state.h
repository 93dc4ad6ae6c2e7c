#pragma once

#include <cstdint>
#include <string_view>

namespace ferrowyn {

// The engine's connection state. Stored as a plain unsigned 32-bit number so that it can live in
// an atomic and cross the pipe unchanged.
enum class RuntimeState : uint32_t {
  kIdle = 0,
  kConnecting = 1,
  kConnected = 2,
  kDisconnecting = 3,
  kError = 4,
};

// The name reported for a raw state value; anything that is not idle, connecting, connected or
// disconnecting reads as "error".
std::string_view RuntimeStateName(uint32_t state);
std::string_view RuntimeStateName(RuntimeState state);

}  // namespace ferrowyn
