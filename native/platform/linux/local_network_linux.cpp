/*
 * Answers questions about this machine's IPv4 networking: a free loopback port, whether a process
 * owns a listener, the index of a working adapter, and the interface a route leaves by. Each call
 * asks the system afresh and keeps nothing for the next one. Failures come back as win:: error
 * codes.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "native/platform/linux/netlink_route_linux.h"
#include "native/platform/linux/proc_net_tcp_linux.h"
#include "native/platform/linux/scoped_fd.h"
#include "native/platform/local_network.h"

namespace ferrowyn {
namespace {

// Port 0 lets the kernel choose a free port, and getsockname reads back which one it took. The
// socket is bound but does not listen, and it goes away on return, so the port is found free
// rather than reserved: the caller's own bind can still fail.
OsResult<uint16_t> BoundLoopbackPort(uint16_t port) {
  ScopedFd socket_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd.valid()) {
    return OsResult<uint16_t>::Fail(win::WinErrorFromErrno(errno));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return OsResult<uint16_t>::Fail(win::WinErrorFromErrno(errno));
  }
  socklen_t length = sizeof address;
  if (getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return OsResult<uint16_t>::Fail(win::WinErrorFromErrno(errno));
  }
  return OsResult<uint16_t>::Ok(ntohs(address.sin_port));
}

class LinuxLocalNetwork : public LocalNetwork {
 public:
  OsResult<uint16_t> LoopbackPort(uint16_t preferred) override {
    // A preferred port that cannot be bound, for instance because it is taken, is no error: the
    // kernel's choice is used instead.
    if (preferred != 0) {
      auto bound = BoundLoopbackPort(preferred);
      if (bound.ok()) {
        return bound;
      }
    }
    return BoundLoopbackPort(0);
  }

  // Matches two kernel tables by socket inode: the listeners on the port, and the process's
  // descriptors, which /proc shows as links. With inode 4711 among the listeners, a link reading
  // "socket:[4711]" makes the answer true.
  OsResult<bool> ListenerOwnedBy(uint32_t process_id, uint16_t port) override {
    std::ifstream table("/proc/net/tcp");
    if (!table) {
      return OsResult<bool>::Fail(win::kNotSupported);
    }
    std::stringstream text;
    text << table.rdbuf();
    const std::set<uint64_t> inodes = LoopbackListenerInodes(text.str(), port);

    const std::string folder = "/proc/" + std::to_string(process_id) + "/fd";
    DIR* dir = process_id == 0 ? nullptr : opendir(folder.c_str());
    if (dir == nullptr) {
      // Process 0 never reaches opendir, so it is tested before errno is looked at.
      return OsResult<bool>::Fail(process_id == 0 || errno == ENOENT
                                      ? win::kInvalidParameter
                                      : win::WinErrorFromErrno(errno));
    }
    bool owned = false;
    while (const dirent* entry = readdir(dir)) {
      char target[64] = {};
      const std::string link = folder + "/" + entry->d_name;
      // readlink adds no terminator; the zeroed buffer and the byte held back supply it for
      // sscanf. The entries . and .. are not links, so n is negative and they are passed over.
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      unsigned long long inode = 0;
      if (n > 0 && std::sscanf(target, "socket:[%llu]", &inode) == 1 && inodes.count(inode)) {
        owned = true;
        break;
      }
    }
    closedir(dir);
    return OsResult<bool>::Ok(owned);
  }

  OsResult<uint32_t> AdapterIndexIfUp(const std::string& name) override {
    // IFNAMSIZ counts the terminating zero, so a name of that length would not fit ifr_name.
    if (name.empty() || name.size() >= IFNAMSIZ) {
      return OsResult<uint32_t>::Fail(win::kNotFound);
    }
    const unsigned int index = if_nametoindex(name.c_str());
    if (index == 0) {
      return OsResult<uint32_t>::Fail(win::kNotFound);
    }
    // The ioctl needs some socket to act on; nothing is sent through this one.
    ScopedFd socket_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket_fd.valid()) {
      return OsResult<uint32_t>::Fail(win::WinErrorFromErrno(errno));
    }
    ifreq request{};
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    if (ioctl(socket_fd.get(), SIOCGIFFLAGS, &request) != 0) {
      // The adapter can vanish after the index lookup, which then counts as not found too.
      return OsResult<uint32_t>::Fail(errno == ENODEV ? win::kNotFound
                                                      : win::WinErrorFromErrno(errno));
    }
    // Up means operational: switched on and carrying (a TUN adapter whose program has closed
    // it stays switched on without carrier).
    if ((request.ifr_flags & IFF_UP) == 0 || (request.ifr_flags & IFF_RUNNING) == 0) {
      return OsResult<uint32_t>::Fail(win::kNotFound);
    }
    return OsResult<uint32_t>::Ok(index);
  }

  OsResult<uint32_t> BestRouteInterface(const std::string& ipv4) override {
    in_addr address{};
    if (inet_pton(AF_INET, ipv4.c_str(), &address) != 1) {
      return OsResult<uint32_t>::Fail(win::kInvalidParameter);
    }
    // inet_pton leaves the address in network byte order, and it is passed on that way.
    return RouteOutputInterface(address.s_addr);
  }
};

}  // namespace

LocalNetwork& SystemLocalNetwork() {
  static LinuxLocalNetwork network;
  return network;
}

}  // namespace ferrowyn
