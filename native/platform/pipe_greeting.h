#pragma once

#include <cstdint>

namespace ferrowyn {

// On Linux a pipe is a Unix stream socket, whose listen queue accepts connections the server is
// not serving yet. So the server greets each client it takes with this byte, at once after
// accepting it; a client that is not greeted within its wait knows the one instance is taken
// (the Windows "pipe busy"). The pipe server sends it; the pipe client expects it.
inline constexpr uint8_t kPipeGreeting = 0x46;

// How long a server may take, after accepting, to greet.
inline constexpr uint32_t kPipeGreetingMaxDelayMs = 100;

}  // namespace ferrowyn
