/*
 * Plays a pipe client from memory: Read takes bytes from the front of those given at construction,
 * and Write appends to the public vector that a test can inspect. Nothing blocks, and the last
 * argument of both calls is ignored.
 */
#pragma once

#include <cstring>
#include <vector>

#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"
#include "native/platform/pipe_server.h"

namespace ferrowyn::testing {

// A connected client with a given process id that has sent the given bytes.
class FakePipeConnection : public PipeServerConnection {
 public:
  FakePipeConnection(uint32_t pid, std::vector<uint8_t> sent) : pid_(pid), sent_(std::move(sent)) {}
  // Encodes with EncodeTunRequest, so a test can pass a request instead of raw bytes.
  FakePipeConnection(uint32_t pid, const TunRequest& request)
      : FakePipeConnection(pid, ToVector(EncodeTunRequest(request))) {}

  OsResult<uint32_t> ClientProcessId() override { return OsResult<uint32_t>::Ok(pid_); }
  OsStatus Write(const void* data, size_t size, uint32_t) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    written.insert(written.end(), bytes, bytes + size);
    return OsStatus::Ok();
  }
  OsStatus Read(void* data, size_t size, uint32_t) override {
    // All or nothing: with 3 bytes left, a read of 4 reports a timeout at once and leaves the 3 in
    // place.
    if (sent_.size() < size) {
      return OsStatus::Fail(win::kTimeout);
    }
    std::memcpy(data, sent_.data(), size);
    sent_.erase(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(size));
    return OsStatus::Ok();
  }

  std::vector<uint8_t> written;

 private:
  static std::vector<uint8_t> ToVector(const TunRequestBytes& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  uint32_t pid_;
  std::vector<uint8_t> sent_;
};

}  // namespace ferrowyn::testing
