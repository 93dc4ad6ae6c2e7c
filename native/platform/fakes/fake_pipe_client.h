#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "native/platform/pipe_client.h"

namespace ferrowyn {

// A pipe with a scripted server. Open fails with a chosen error or connects; after each Write
// the responder sees everything written on that connection so far and may return bytes for the
// client to read. A Read asking for more bytes than the server has sent fails with kTimeout, as
// a silent server would. Thread-safe.
class FakePipeClient : public PipeClient {
 public:
  using Responder = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& written)>;

  OsResult<std::unique_ptr<PipeConnection>> Open(const std::string& name,
                                                 uint32_t wait_ms) override;

  void FailOpensWith(uint32_t error);  // win::kSuccess to connect again
  void SetServerProcessId(OsResult<uint32_t> process_id);
  void SetResponder(Responder responder);
  void FailWritesWith(uint32_t error);
  void FailReadsWith(uint32_t error);

  // Every Open call: the name and the wait it asked for.
  std::vector<std::pair<std::string, uint32_t>> opens();
  // The time-out of every Write and Read, in order, on every connection.
  std::vector<uint32_t> transfer_timeouts();
  // The bytes written on the most recent connection.
  std::vector<uint8_t> last_written();
  // Connections open right now (to check that callers close them).
  int open_connections();

 private:
  friend class FakePipeConnection;

  std::mutex mutex_;
  uint32_t open_error_ = 0;
  OsResult<uint32_t> server_process_id_ = OsResult<uint32_t>::Ok(1);
  Responder responder_;
  uint32_t write_error_ = 0;
  uint32_t read_error_ = 0;
  std::vector<std::pair<std::string, uint32_t>> opens_;
  std::vector<uint8_t> last_written_;
  std::vector<uint32_t> transfer_timeouts_;
  int open_connections_ = 0;
};

}  // namespace ferrowyn
