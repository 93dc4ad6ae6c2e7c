/*
 * Runs each HTTPS request in a separate helper program and turns its one-line answer into a status
 * or a WinHTTP error. A request starts the helper with its output on a pipe, reads to the end,
 * waits for the exit and parses the text, all under a single deadline. The client keeps only the
 * helper's path, so concurrent requests share no changing state.
 */
#include "native/platform/linux/https_client_linux.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "native/platform/linux/https_get_protocol_linux.h"
#include "native/platform/linux/process_output_linux.h"
#include "native/platform/linux/unix_socket_linux.h"

namespace ferrowyn {
namespace {

using Clock = std::chrono::steady_clock;

// What the helper may take beyond the request's own three phases: starting and loading libcurl
// with the twenty libraries below it.
constexpr std::chrono::milliseconds kStartAllowance{2000};
// An answer is one short line; more is not the helper speaking.
constexpr size_t kLongestAnswer = 64;

// Rounds up, so 0.4 ms left gives 1 rather than 0 and a wait does not end early; a passed deadline
// gives 0, not a negative number.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class Read { kComplete, kTimedOut, kFailed };

// Reads `output` to its end (the helper has exited or closed it) or until the deadline.
Read ReadToEnd(int output, Clock::time_point deadline, std::string& text) {
  char buffer[kLongestAnswer + 1];
  while (true) {
    if (const OsStatus ready = AwaitReady(output, POLLIN, deadline); !ready) {
      return ready.error() == win::kTimeout ? Read::kTimedOut : Read::kFailed;
    }
    const ssize_t n = read(output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Read::kFailed;
    if (n == 0) return Read::kComplete;
    text.append(buffer, static_cast<size_t>(n));
    // The limit applies to the total over all reads, so a helper that keeps writing is cut off
    // instead of filling memory.
    if (text.size() > kLongestAnswer) return Read::kFailed;
  }
}

class HelperHttpsClient : public HttpsClient {
 public:
  explicit HelperHttpsClient(std::string helper_path) : helper_path_(std::move(helper_path)) {}

  OsResult<uint32_t> HttpsGetViaProxy(const HttpsProxyRequest& request) override {
    using Result = OsResult<uint32_t>;
    if (helper_path_.empty()) return Result::Fail(win::kWinHttpInternalError);
    // With the default phase of 3000 ms the helper gets 3 * 3000 + 2000 = 11000 ms, counted from
    // before it is started.
    const Clock::time_point deadline =
        Clock::now() + 3 * std::chrono::milliseconds(request.phase_timeout_ms) + kStartAllowance;
    ProcessStartOptions options;
    options.program = helper_path_;
    options.arguments = HttpsGetArguments(request);
    ScopedFd output;
    auto started = StartWithOutputPipe(options, output);
    if (!started) return Result::Fail(win::kWinHttpInternalError);
    Process& helper = **started;

    std::string answer;
    const Read read = ReadToEnd(output.get(), deadline, answer);
    // The end of the output does not prove that the helper has exited, so Wait gets whatever is
    // left of the deadline. If that wait fails after a complete read, the result is a timeout and
    // the answer is dropped.
    if (read != Read::kComplete ||
        !helper.Wait(static_cast<uint32_t>(RemainingMs(deadline))).ok()) {
      // The helper is ended and waited for on this path, so a failed request does not leave it
      // running after the call returns.
      helper.Terminate(1);
      helper.Wait(kInfiniteWait);
      return Result::Fail(read == Read::kFailed ? win::kWinHttpInternalError
                                                : win::kWinHttpTimeout);
    }
    auto outcome = ParseHttpsGetAnswer(answer);
    // A parsed answer is passed on as it is, whether a status or an error; text that does not
    // parse counts as an internal error.
    return outcome ? std::move(*outcome) : Result::Fail(win::kWinHttpInternalError);
  }

  std::string MissingPart() override {
    if (helper_path_.empty()) {
      return std::string("HTTPS helper ") + kHttpsGetProgramName +
             " missing: the program's folder is unknown";
    }
    struct stat info {};
    // Checked before access, because X_OK also succeeds on a folder that may be searched.
    if (stat(helper_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return "HTTPS helper missing: " + helper_path_;
    }
    if (access(helper_path_.c_str(), X_OK) != 0) {
      return "HTTPS helper not executable: " + helper_path_;
    }
    return {};
  }

 private:
  const std::string helper_path_;
};

// The helper beside this program's executable ("" when that cannot be told).
std::string HelperBesideThisProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // The empty path is carried into the client, where requests fail with kWinHttpInternalError and
  // MissingPart gives the reason.
  if (error || self.empty()) return "";
  return (self.parent_path() / kHttpsGetProgramName).string();
}

}  // namespace

std::unique_ptr<HttpsClient> MakeHelperHttpsClient(std::string helper_path) {
  return std::make_unique<HelperHttpsClient>(std::move(helper_path));
}

HttpsClient& SystemHttpsClient() {
  // The path is worked out once, on the first call, and kept for the life of the process.
  static const std::unique_ptr<HttpsClient> client =
      MakeHelperHttpsClient(HelperBesideThisProgram());
  return *client;
}

}  // namespace ferrowyn
