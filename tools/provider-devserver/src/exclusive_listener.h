#pragma once

#include <httplib.h>
#include <sys/socket.h>

namespace ferrowyn::devserver {

// httplib's default listener takes SO_REUSEPORT, so a second server on a fixed port would share
// it with the first and the kernel would split the clients between them. Only SO_REUSEADDR here:
// a port that is taken makes the start fail.
inline void ListenExclusively(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
}

}  // namespace ferrowyn::devserver
