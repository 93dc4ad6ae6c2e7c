#pragma once

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn::standin {

// Serves one client of the mixed port: SOCKS5 when the first byte is 5, otherwise an HTTP proxy
// request (CONNECT, or a plain request with an absolute http:// target). The destination is
// reached directly. With `stall` set the request is read and never answered.
void ServeProxyConnection(ScopedFd client, int stop_fd, bool stall);

}  // namespace ferrowyn::standin
