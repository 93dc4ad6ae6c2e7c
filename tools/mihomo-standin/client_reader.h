#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ferrowyn::standin {

// Reads a proxy client's greeting or request head; bytes read past it stay buffered so they
// can be forwarded to the destination.
class ClientReader {
 public:
  ClientReader(int fd, int stop_fd) : fd_(fd), stop_fd_(stop_fd) {}

  // The next `count` bytes, or empty when the client closes, stalls or stop fires.
  std::optional<std::string> ReadExact(size_t count);
  // Everything up to and including the first "\r\n\r\n", at most `limit` bytes.
  std::optional<std::string> ReadHead(size_t limit);
  // The next byte without consuming it.
  std::optional<char> Peek();
  // Whatever was read but not yet consumed.
  std::string TakeBuffered();

 private:
  bool Fill();

  int fd_;
  int stop_fd_;
  std::string buffer_;
};

}  // namespace ferrowyn::standin
