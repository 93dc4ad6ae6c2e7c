#pragma once

#include <memory>
#include <string>

#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn::standin {

// The TUN adapter of the tun section: a non-persistent tun device with an address, brought up,
// carrying the route to 1.1.1.1. Packets that reach it are read and dropped. The device exists
// only while its descriptor is open, so it disappears with the process however that ends.
class TunAdapter {
 public:
  struct CreateResult {
    std::unique_ptr<TunAdapter> adapter;
    std::string error;
  };
  static CreateResult Create(const std::string& name, bool add_route);

  int fd() const { return fd_.get(); }
  void DropPendingPackets();

 private:
  explicit TunAdapter(ScopedFd fd) : fd_(std::move(fd)) {}
  ScopedFd fd_;
};

}  // namespace ferrowyn::standin
