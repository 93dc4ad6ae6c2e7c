#pragma once

#include <cstdint>

namespace ferrowyn::testing {

// A TCP port on 127.0.0.1 that is free now, for a program the test starts to listen on. It lies
// below the systems' ranges of ports handed out to sockets without one (from 32768 on Linux,
// 49152 on Windows), so no other program's connection or listener takes it meanwhile: only a
// program that asks for this very port can. 0 when none is found.
uint16_t FreeLoopbackPort();

}  // namespace ferrowyn::testing
