/*
 * Each decorator forwards to the platform object it was given and opens a ScopedWait around the
 * calls that count as waiting. When such a scope ends, its elapsed time goes into a WaitMeter that
 * several decorators can share. Quick queries such as NowMs and LoopbackPort are forwarded
 * untimed. The decorators hold plain references, so the inner objects and the meter must outlive
 * them.
 */
#pragma once

// Platform decorators that add up the time the engine spends waiting on mihomo: starting and
// waiting on processes, listener checks, sleeps between checks and the probe through mihomo.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "native/platform/clock.h"
#include "native/platform/https_client.h"
#include "native/platform/job.h"
#include "native/platform/local_network.h"
#include "native/platform/process.h"

namespace ferrowyn::bench {

// A running sum since the last Reset. Scopes that overlap each add their full length.
class WaitMeter {
 public:
  // The atomic addition keeps scopes that end on different threads from losing each other's time.
  void Add(std::chrono::nanoseconds spent) { total_ns_ += spent.count(); }
  void Reset() { total_ns_ = 0; }
  // Nanoseconds to milliseconds: 2,500,000 ns reads as 2.5.
  double Milliseconds() const { return static_cast<double>(total_ns_.load()) / 1e6; }

 private:
  std::atomic<int64_t> total_ns_{0};
};

// Times the enclosing scope into the meter.
class ScopedWait {
 public:
  // The steady clock is unaffected by changes to the system time, so a span can't come out
  // negative.
  explicit ScopedWait(WaitMeter& meter) : meter_(meter), start_(std::chrono::steady_clock::now()) {}
  ~ScopedWait() { meter_.Add(std::chrono::steady_clock::now() - start_); }
  // A copy would add the same span a second time from its own destructor.
  ScopedWait(const ScopedWait&) = delete;
  ScopedWait& operator=(const ScopedWait&) = delete;

 private:
  WaitMeter& meter_;
  std::chrono::steady_clock::time_point start_;
};

class TimedLauncher : public ProcessLauncher {
 public:
  TimedLauncher(ProcessLauncher& inner, WaitMeter& meter) : inner_(inner), meter_(meter) {}
  OsResult<std::unique_ptr<Process>> Start(const ProcessStartOptions& options) override;
  OsResult<std::unique_ptr<Process>> Open(uint32_t process_id) override;
  OsResult<std::unique_ptr<Job>> CreateKillOnCloseJob() override;

 private:
  ProcessLauncher& inner_;
  WaitMeter& meter_;
};

class TimedNetwork : public LocalNetwork {
 public:
  TimedNetwork(LocalNetwork& inner, WaitMeter& meter) : inner_(inner), meter_(meter) {}
  OsResult<uint16_t> LoopbackPort(uint16_t preferred) override {
    return inner_.LoopbackPort(preferred);
  }
  OsResult<bool> ListenerOwnedBy(uint32_t process_id, uint16_t port) override {
    ScopedWait wait(meter_);
    return inner_.ListenerOwnedBy(process_id, port);
  }
  OsResult<uint32_t> AdapterIndexIfUp(const std::string& name) override {
    ScopedWait wait(meter_);
    return inner_.AdapterIndexIfUp(name);
  }
  OsResult<uint32_t> BestRouteInterface(const std::string& ipv4) override {
    ScopedWait wait(meter_);
    return inner_.BestRouteInterface(ipv4);
  }

 private:
  LocalNetwork& inner_;
  WaitMeter& meter_;
};

class TimedClock : public Clock {
 public:
  TimedClock(Clock& inner, WaitMeter& meter) : inner_(inner), meter_(meter) {}
  uint64_t NowMs() override { return inner_.NowMs(); }
  void SleepMs(uint64_t ms) override {
    // Measures how long the sleep really took, which can differ from ms.
    ScopedWait wait(meter_);
    inner_.SleepMs(ms);
  }

 private:
  Clock& inner_;
  WaitMeter& meter_;
};

class TimedHttps : public HttpsClient {
 public:
  TimedHttps(HttpsClient& inner, WaitMeter& meter) : inner_(inner), meter_(meter) {}
  OsResult<uint32_t> HttpsGetViaProxy(const HttpsProxyRequest& request) override {
    ScopedWait wait(meter_);
    return inner_.HttpsGetViaProxy(request);
  }

 private:
  HttpsClient& inner_;
  WaitMeter& meter_;
};

}  // namespace ferrowyn::bench
