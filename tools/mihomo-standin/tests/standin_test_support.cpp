#include "tools/mihomo-standin/tests/standin_test_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ferrowyn::standin::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Socket inodes of LISTEN rows (state 0A) in /proc/net/tcp for the port, keyed by local address.
std::multimap<std::string, std::string> ListenRows(int port,
                                                   const std::string& table_path = "/proc/net/tcp") {
  std::multimap<std::string, std::string> rows;
  std::istringstream table(ReadWholeFile(table_path));
  std::string line;
  std::getline(table, line);  // header
  // The table writes ports as four upper-case hex digits, so port 7890 is searched as "1ED2" and
  // matches a local field such as "0100007F:1ED2".
  char port_hex[8];
  std::snprintf(port_hex, sizeof(port_hex), "%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // The two queue sizes are joined by a colon into one word, and so are the timer fields, which
    // makes the inode the tenth word.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    const size_t colon = local.find(':');
    if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == port_hex) {
      rows.emplace(local.substr(0, colon), inode);
    }
  }
  return rows;
}

std::set<std::string> SocketInodesOf(pid_t pid) {
  std::set<std::string> inodes;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  // With the error code passed in, a process that has already gone gives an empty set instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code link_error;
    const std::string target = std::filesystem::read_symlink(entry.path(), link_error).string();
    if (!link_error && target.rfind("socket:[", 0) == 0) {
      // The prefix takes 8 characters and the closing bracket one: "socket:[12345]" has 14, so 14
      // - 9 = 5 characters remain, "12345".
      inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  return inodes;
}

}  // namespace

std::string StandinPath() { return MIHOMO_STANDIN_PATH; }

std::string StandinHome() { return std::filesystem::path(StandinPath()).parent_path().string(); }

std::string ReadFixture(const std::string& name) {
  const std::string text = ReadWholeFile(std::string(MIHOMO_STANDIN_FIXTURES) + "/" + name);
  // A file that cannot be opened also reads as empty text, so this one test covers both a missing
  // and an empty fixture.
  if (text.empty()) {
    throw std::runtime_error("missing fixture " + name);
  }
  return text;
}

std::string WithMixedPort(std::string yaml, int port) {
  // Replaces the whole first line, whatever it holds, so a fixture must keep its mixed-port there.
  // Text without a line break makes substr throw.
  const size_t end = yaml.find('\n');
  return "mixed-port: " + std::to_string(port) + yaml.substr(end);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/mihomo-standin-test-XXXXXX";
  // mkdtemp writes the chosen name over the X characters in place, which is why the pattern is a
  // mutable string and becomes the path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::Write(const std::string& name, const std::string& contents) const {
  const std::string path = path_ + "/" + name;
  // The temporary stream is closed at the end of this statement, so a child started next can read
  // the contents.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  return path;
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port field is still zero, which lets the kernel choose a free port; getsockname then reads
  // back the choice.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

bool ListenerOwnedBy(pid_t pid, int port, const std::string& address_hex) {
  const std::set<std::string> owned = SocketInodesOf(pid);
  // The process's own view, which is also right when it runs in another network namespace.
  const auto rows = ListenRows(port, "/proc/" + std::to_string(pid) + "/net/tcp");
  const auto [begin, end] = rows.equal_range(address_hex);
  for (auto it = begin; it != end; ++it) {
    if (owned.count(it->second) != 0) {
      return true;
    }
  }
  return false;
}

bool AnyListenerOn(int port) { return !ListenRows(port).empty(); }

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment) {
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Inherited variables that the caller also sets are left out, so each such name reaches the
    // child once, with the caller's value.
    if (environment.count(text.substr(0, text.find('='))) == 0) {
      env_texts.push_back(text);
    }
  }
  for (const auto& [name, value] : environment) {
    env_texts.push_back(name + "=" + value);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> envp;
  // envp points into env_texts, which must not grow from here on. All allocation is done before
  // fork, because a heap lock held by another thread at that moment would stay locked in the
  // child.
  for (std::string& text : env_texts) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);

  const std::string out_path = output_.path() + "/stdout";
  const std::string err_path = output_.path() + "/stderr";
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took effect, no death signal would ever come; a changed
    // parent id reveals that case.
    if (::getppid() != parent) {
      ::_exit(127);
    }
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // exec keeps the signal mask, so a signal blocked in the test would otherwise stay blocked in
    // the child and SIGTERM might never arrive.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  ::close(null_fd);
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
}

ChildProcess::~ChildProcess() {
  // A stored status means the child was reaped and its pid may already belong to another process,
  // so it must not be signalled. output_ is removed after this body, once the child has been dealt
  // with.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitExit(5000);
  }
}

// Polls every 5 ms and looks at least once even with a timeout of 0, which Running depends on.
// waitpid hands out a status only once, so it is kept in status_ for later calls.
std::optional<int> ChildProcess::WaitExit(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
      break;
    }
    if (Clock::now() >= deadline) {
      break;
    }
    ::usleep(5000);
  }
  return status_;
}

bool ChildProcess::Running() { return !WaitExit(0).has_value(); }

void ChildProcess::Signal(int signal_number) {
  if (!status_) {
    ::kill(pid_, signal_number);
  }
}

std::string ChildProcess::Stdout() const { return ReadWholeFile(output_.path() + "/stdout"); }

std::string ChildProcess::Stderr() const { return ReadWholeFile(output_.path() + "/stderr"); }

CommandResult RunCommand(const std::vector<std::string>& argv, int timeout_ms) {
  ChildProcess process(argv);
  CommandResult result;
  const std::optional<int> status = process.WaitExit(timeout_ms);
  // A command that overruns is killed and then waited for, so its status normally shows a signal
  // death, which ExitCode turns into -1. The output has to be read before process is destroyed
  // along with its files.
  if (!status) {
    process.Signal(SIGKILL);
    result.status = process.WaitExit(5000).value_or(-1);
  } else {
    result.status = *status;
  }
  result.out = process.Stdout();
  result.err = process.Stderr();
  return result;
}

int ExitCode(int wait_status) {
  // An exit with code 1 arrives as wait status 256 and gives 1; a SIGKILL death arrives as 9 and
  // gives -1, as does the -1 that stands for no status.
  return wait_status >= 0 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

bool WaitForListener(ChildProcess& process, int port, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Checked before the port, so a child that failed to start ends the wait at once instead of
    // using up the timeout.
    if (!process.Running()) {
      return false;
    }
    if (ListenerOwnedBy(process.pid(), port)) {
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    ::usleep(20000);
  }
}

LocalHttpServer::LocalHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, when both descriptors are ready. The socket already listens, so clients can
  // connect before the thread reaches accept.
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  const uint64_t one = 1;
  // The eventfd is never read, so it stays readable and wakes whichever poll Serve is in. The join
  // must come before the descriptors are closed, since the thread still uses them.
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof(one));
  thread_.join();
  ::close(listener_);
  ::close(stop_fd_);
}

std::vector<std::string> LocalHttpServer::Heads() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

void LocalHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
      return;
    }
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    connections_.fetch_add(1);
    std::string head;
    char chunk[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd wait[2] = {{client, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      // A client silent for 5 seconds, or a shutdown, ends the reading; whatever has arrived by
      // then is still recorded as the head.
      if (::poll(wait, 2, 5000) <= 0 || wait[1].revents != 0) {
        break;
      }
      const ssize_t received = ::recv(client, chunk, sizeof(chunk), 0);
      if (received <= 0) {
        break;
      }
      head.append(chunk, static_cast<size_t>(received));
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the answer is sent, so a client that has received its 204 can rely on
      // finding its head in Heads.
      heads_.push_back(head);
    }
    const std::string answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(client);
  }
}

}  // namespace ferrowyn::standin::testing
