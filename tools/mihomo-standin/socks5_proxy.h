#pragma once

#include "tools/mihomo-standin/client_reader.h"

namespace ferrowyn::standin {

// A SOCKS5 client without authentication asking for CONNECT to an IPv4, IPv6 or domain address.
void ServeSocks5(ClientReader& reader, int client_fd, int stop_fd);

}  // namespace ferrowyn::standin
