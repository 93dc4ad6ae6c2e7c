/*
 * Starts child programs for tests and talks to them in lines over two pipes. The constructor
 * spawns the child, Ask writes a line and collects the answer, and Finish or Kill ends it and
 * keeps its exit code. RunToEnd is the one-shot form without pipes. Both rest on Spawn and on
 * WaitFor, which polls so that no wait for a child's end is unbounded.
 */
#include "native/service/tests/line_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// POSIX leaves this declaration to the program; passing it on gives the child the test's
// environment.
extern char** environ;

namespace ferrowyn::testing {
namespace {

// Needs at least the program name in argv. The pointers refer to the caller's strings, which must
// live until the spawn returns, and the list must end in a null pointer.
pid_t Spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// The exit code once the child has ended within the time; empty otherwise.
std::optional<int> WaitFor(pid_t pid, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal has no exit code and gives -1.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A negative result means there is no such child to wait for, for example one already reaped.
    if (done < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

LineChild::LineChild(const std::vector<std::string>& argv) {
  int in[2];
  int out[2];
  // On failure the members keep -1, so started() is false and Ask returns an empty string.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open in the new program, while the pipe's original ends close
  // there through O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_ = Spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here; with out[1] still open, a read would not see the end of
  // output after the child exits.
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
}

LineChild::~LineChild() {
  Kill();
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
}

std::string LineChild::Ask(const std::string& line, int timeout_ms) {
  const std::string sent = line + "\n";
  if (to_child_ < 0 ||
      write(to_child_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
    return "";
  }
  // One deadline covers the whole answer, however many reads it takes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string answer = pending_.substr(0, end);
      // Bytes after the newline wait for the next call: if "a\nb\n" arrives at once, this call
      // returns "a" and the next returns "b".
      pending_.erase(0, end + 1);
      return answer;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd readable{from_child_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return "";
    char buffer[512];
    const ssize_t got = read(from_child_, buffer, sizeof buffer);
    if (got <= 0) return "";
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

std::optional<int> LineChild::Finish(int timeout_ms) {
  if (to_child_ >= 0) {
    close(to_child_);
    // Keeps the destructor from closing the descriptor twice and makes a later Ask return an empty
    // string.
    to_child_ = -1;
  }
  // A child can be reaped only once, so its code is kept. After a timeout it stays empty, and a
  // later Finish or Kill can try again.
  if (pid_ > 0 && !exit_code_) exit_code_ = WaitFor(pid_, timeout_ms);
  return exit_code_;
}

void LineChild::Kill() {
  // Once the child is reaped its process id may belong to another process, so no signal may be
  // sent.
  if (pid_ <= 0 || exit_code_) return;
  kill(pid_, SIGKILL);
  exit_code_ = WaitFor(pid_, 5000).value_or(-1);
}

int RunToEnd(const std::vector<std::string>& argv, int timeout_ms, bool quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const pid_t pid = Spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid <= 0) return -1;
  const std::optional<int> code = WaitFor(pid, timeout_ms);
  if (code) return *code;
  kill(pid, SIGKILL);
  // Reaps the killed child so that it doesn't stay as a zombie; the result is -1 either way.
  WaitFor(pid, 5000);
  return -1;
}

}  // namespace ferrowyn::testing
