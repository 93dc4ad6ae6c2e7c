#pragma once

#include "tools/mihomo-standin/client_reader.h"

namespace ferrowyn::standin {

// An HTTP proxy request: CONNECT host:port opens a tunnel; METHOD http://host[:port]/path is sent
// on to the origin in origin form, with the proxy's own headers removed.
void ServeHttpProxy(ClientReader& reader, int client_fd, int stop_fd);

}  // namespace ferrowyn::standin
