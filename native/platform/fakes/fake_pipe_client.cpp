/*
 * Plays a pipe server in memory. Open hands out a connection that refers back to the client, whose
 * settings decide how each later transfer ends. Written bytes go to the responder, its reply is
 * queued on the same connection, and Read takes bytes from that queue. The client's mutex guards
 * the scripted settings and the records, so changing a setting affects connections that are
 * already open.
 */
#include "native/platform/fakes/fake_pipe_client.h"

#include <algorithm>
#include <cstring>

namespace ferrowyn {

// Keeps a plain reference to the client and uses it even in the destructor, so the client must
// outlive its connections. Open has already counted the connection, which is why only the
// destructor changes the count here.
class FakePipeConnection : public PipeConnection {
 public:
  explicit FakePipeConnection(FakePipeClient& client) : client_(client) {}
  FakePipeConnection(const FakePipeConnection&) = delete;
  FakePipeConnection& operator=(const FakePipeConnection&) = delete;
  ~FakePipeConnection() override {
    std::lock_guard lock(client_.mutex_);
    --client_.open_connections_;
  }

  OsResult<uint32_t> ServerProcessId() override {
    std::lock_guard lock(client_.mutex_);
    return client_.server_process_id_;
  }

  OsStatus Write(const void* data, size_t size, uint32_t timeout_ms) override {
    FakePipeClient::Responder responder;
    {
      std::lock_guard lock(client_.mutex_);
      // Recorded before the error check, so failed transfers appear in the list too.
      client_.transfer_timeouts_.push_back(timeout_ms);
      if (client_.write_error_ != 0) {
        return OsStatus::Fail(client_.write_error_);
      }
      const auto* bytes = static_cast<const uint8_t*>(data);
      written_.insert(written_.end(), bytes, bytes + size);
      client_.last_written_ = written_;
      responder = client_.responder_;
    }
    if (responder) {
      // The responder gets everything written on this connection so far, not just the latest
      // piece: writes of 4 and then 8 bytes call it with 4 and then 12. It should return nothing
      // until it has a complete message, because each reply is added to the queue. It runs without
      // the client's lock, so it may call the client's setters.
      std::vector<uint8_t> reply = responder(written_);
      readable_.insert(readable_.end(), reply.begin(), reply.end());
    }
    return OsStatus::Ok();
  }

  OsStatus Read(void* data, size_t size, uint32_t timeout_ms) override {
    {
      std::lock_guard lock(client_.mutex_);
      client_.transfer_timeouts_.push_back(timeout_ms);
      if (client_.read_error_ != 0) {
        return OsStatus::Fail(client_.read_error_);
      }
    }
    // Too few queued bytes fail at once without waiting, and nothing is consumed: with 6 bytes
    // queued, a read of 8 times out and a later read of 6 still gets them all.
    if (readable_.size() < size) {
      return OsStatus::Fail(win::kTimeout);
    }
    std::memcpy(data, readable_.data(), size);
    readable_.erase(readable_.begin(), readable_.begin() + static_cast<std::ptrdiff_t>(size));
    return OsStatus::Ok();
  }

 private:
  FakePipeClient& client_;
  std::vector<uint8_t> written_;
  std::vector<uint8_t> readable_;
};

OsResult<std::unique_ptr<PipeConnection>> FakePipeClient::Open(const std::string& name,
                                                               uint32_t wait_ms) {
  std::lock_guard lock(mutex_);
  // Attempts are recorded even when they are made to fail.
  opens_.emplace_back(name, wait_ms);
  if (open_error_ != 0) {
    return OsResult<std::unique_ptr<PipeConnection>>::Fail(open_error_);
  }
  ++open_connections_;
  // last_written starts afresh with each successful open; a failed open leaves the earlier bytes
  // readable.
  last_written_.clear();
  return OsResult<std::unique_ptr<PipeConnection>>::Ok(std::make_unique<FakePipeConnection>(*this));
}

void FakePipeClient::FailOpensWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  open_error_ = error;
}

void FakePipeClient::SetServerProcessId(OsResult<uint32_t> process_id) {
  std::lock_guard lock(mutex_);
  server_process_id_ = std::move(process_id);
}

void FakePipeClient::SetResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FakePipeClient::FailWritesWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  write_error_ = error;
}

void FakePipeClient::FailReadsWith(uint32_t error) {
  std::lock_guard lock(mutex_);
  read_error_ = error;
}

std::vector<std::pair<std::string, uint32_t>> FakePipeClient::opens() {
  std::lock_guard lock(mutex_);
  return opens_;
}

std::vector<uint32_t> FakePipeClient::transfer_timeouts() {
  std::lock_guard lock(mutex_);
  return transfer_timeouts_;
}

std::vector<uint8_t> FakePipeClient::last_written() {
  std::lock_guard lock(mutex_);
  return last_written_;
}

int FakePipeClient::open_connections() {
  std::lock_guard lock(mutex_);
  return open_connections_;
}

}  // namespace ferrowyn
