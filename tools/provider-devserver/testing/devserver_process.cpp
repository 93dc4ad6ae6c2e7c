/*
 * Runs the server program as a child process for tests and talks to it over HTTP. Start makes a
 * temporary folder, spawns the child with its stdout on a pipe, and waits for one ready line that
 * tells the ports and the CA file. Only then is ok_ set, and Send refuses to work without it. Stop
 * ends the child and collects its exit code, and the destructor calls it before deleting the
 * folder.
 */
#include "tools/provider-devserver/testing/devserver_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace ferrowyn::devserver_testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "devserver-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return {};
  return std::string(buffer.data());
}

// A child ended by a signal has no exit code and is reported as -1.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

DevServerProcess::DevServerProcess() : DevServerProcess(Options{}) {}

DevServerProcess::DevServerProcess(Options options) { Start(options); }

DevServerProcess::~DevServerProcess() {
  // The child must be gone before its CA folder is removed, or it could still be using it.
  Stop();
  if (!temp_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
  }
}

void DevServerProcess::Start(const Options& options) {
  temp_dir_ = MakeTempDir();
  if (temp_dir_.empty()) {
    error_ = "cannot create a temporary folder";
    return;
  }
  // Port 0 asks for any free port, so tests can run side by side; the ready line tells which ports
  // were taken.
  std::vector<std::string> args = {
      FERROWYN_DEVSERVER_PATH, "--port", "0", "--probe-port", "0", "--ca-dir", temp_dir_};
  if (!options.fixture_file.empty()) {
    args.push_back("--fixture");
    args.push_back(options.fixture_file);
  }
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings in args, so args must not change from here until the
  // spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out_pipe[2];
  // Close-on-exec keeps the child from inheriting the two pipe descriptors. The dup2 copy on its
  // stdout does not carry the flag and stays open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe2: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  // The parent's write end is closed by now, so a child that exits early shows up as end of file
  // instead of a wait until the deadline. posix_spawn returns its error code directly, hence rc
  // and not errno.
  if (rc != 0) {
    ::close(out_pipe[0]);
    pid_ = -1;
    error_ = std::string("posix_spawn: ") + std::strerror(rc);
    return;
  }

  std::string line;
  auto deadline = Clock::now() + options.ready_timeout;
  bool have_line = false;
  while (!have_line) {
    // Worked out again on each round, so interrupted polls and slowly arriving characters cannot
    // stretch the total wait beyond ready_timeout.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{out_pipe[0], POLLIN, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char c;
    ssize_t got = ::read(out_pipe[0], &c, 1);
    // 0 means the child closed its stdout before finishing the line.
    if (got <= 0) break;
    if (c == '\n') {
      have_line = true;
    } else {
      line.push_back(c);
    }
  }
  ::close(out_pipe[0]);
  if (!have_line) {
    // The child may still be running here. pid_ stays set, so Stop or the destructor still ends
    // it.
    error_ = "no ready line from provider-devserver (got \"" + line + "\")";
    return;
  }
  if (!ParseReadyLine(line)) {
    error_ = "unexpected ready line: " + line;
    return;
  }
  ok_ = true;
}

bool DevServerProcess::ParseReadyLine(const std::string& line) {
  auto field = [&line](const std::string& key) -> std::string {
    // The leading space makes the key match as a whole word. For "base", the value starts 6
    // characters after the match: the space, four letters and the equals sign.
    auto pos = line.find(" " + key + "=");
    if (pos == std::string::npos) return {};
    pos += key.size() + 2;
    auto end = line.find(' ', pos);
    return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  };
  if (line.rfind("ready ", 0) != 0) return false;
  base_url_ = field("base");
  probe_url_ = field("probe");
  // Takes the rest of the line, so a path with spaces survives, which requires ca to be the last
  // field. If it is missing, the result is empty and the final check rejects the line.
  ca_file_ =
      line.substr(line.find(" ca=") == std::string::npos ? line.size() : line.find(" ca=") + 4);
  auto port_of = [](const std::string& url) {
    auto colon = url.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
  };
  port_ = port_of(base_url_);
  probe_port_ = port_of(probe_url_);
  return port_ > 0 && probe_port_ > 0 && !ca_file_.empty();
}

HttpReply DevServerProcess::Send(const HttpRequest& request) {
  if (!ok_) {
    HttpReply reply;
    reply.error = "server not running";
    return reply;
  }
  return SendHttpRequest(port_, request);
}

int DevServerProcess::Control(const std::string& method, const std::string& path,
                              const std::string& json_body) {
  HttpRequest request;
  request.method = method;
  request.target = path;
  request.body = json_body;
  if (!json_body.empty()) request.headers["Content-Type"] = "application/json";
  return Send(request).status;
}

std::string DevServerProcess::ControlGet(const std::string& path) {
  HttpRequest request;
  request.target = path;
  return Send(request).body;
}

int DevServerProcess::Stop() {
  // Makes Stop repeatable: once the child has been collected, further calls return the stored
  // code.
  if (pid_ <= 0) return exit_code_;
  ::kill(pid_, SIGTERM);
  auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child is running, so the loop can watch the deadline between
    // short sleeps.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_code_ = ExitCodeOf(status);
      break;
    }
    if (done < 0 && errno != EINTR) break;
    // After 10 seconds the child is killed outright. The blocking waitpid then collects it so that
    // no zombie remains, and the result is -1.
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      exit_code_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  ok_ = false;
  return exit_code_;
}

}  // namespace ferrowyn::devserver_testing
