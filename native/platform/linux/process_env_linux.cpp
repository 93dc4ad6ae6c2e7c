/*
 * Describes the running process: its arguments, executable path, id, environment and current
 * directory. Arguments are checked and copied once at construction, while the rest is asked of the
 * system at each call. InitSystemProcessEnv has to run before SystemProcessEnv is expected to know
 * the arguments; until then callers get a stand-alone object with none.
 */
#include "native/platform/linux/process_env_linux.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace ferrowyn {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by sequence length, the smallest code that needs that many bytes: C0 80 decodes to
    // 0, below 0x80, and is refused as overlong.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::optional<std::string> NonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string_view ExecutableSuffix() { return ""; }

LinuxProcessEnv::LinuxProcessEnv(int argc, const char* const* argv) {
  // Starts at 1 to leave out the program name, so arguments_[0] is argv[1].
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    arguments_.emplace_back(IsValidUtf8(arg) ? arg : std::string_view());
  }
}

std::vector<std::string> LinuxProcessEnv::Arguments() { return arguments_; }

std::string LinuxProcessEnv::CommandLineTail() { return JoinCommandLine(arguments_); }

OsResult<std::string> LinuxProcessEnv::ExecutablePath() {
  std::string buffer(256, '\0');
  while (true) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return OsResult<std::string>::Fail(win::WinErrorFromErrno(errno));
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer may
    // hold only part of it: a result of 256 bytes in 256 is read again with 512.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return OsResult<std::string>::Ok(std::move(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
}

uint32_t LinuxProcessEnv::ProcessId() { return static_cast<uint32_t>(getpid()); }

std::optional<std::string> LinuxProcessEnv::GetVariable(const std::string& name) {
  if (name == "LOCALAPPDATA") {
    if (auto value = NonEmptyVariable("LOCALAPPDATA")) return value;
    if (auto value = NonEmptyVariable("XDG_DATA_HOME")) return value;
    if (auto home = NonEmptyVariable("HOME")) return *home + "/.local/share";
    return std::nullopt;
  }
  // Unlike in the fallback chain above, a variable that is set but empty comes back as "",
  // distinct from an unset one.
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

OsResult<std::string> LinuxProcessEnv::CurrentDirectory() {
  std::string buffer(256, '\0');
  while (true) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return OsResult<std::string>::Ok(std::move(buffer));
    }
    // ERANGE means only that the buffer is too small; other errors would not go away with a larger
    // one.
    if (errno != ERANGE) return OsResult<std::string>::Fail(win::WinErrorFromErrno(errno));
    buffer.resize(buffer.size() * 2);
  }
}

namespace {
std::unique_ptr<LinuxProcessEnv>& SystemInstance() {
  static std::unique_ptr<LinuxProcessEnv> instance;
  return instance;
}
}  // namespace

void InitSystemProcessEnv(int argc, char** argv) {
  // A second call destroys the earlier object, and references that SystemProcessEnv gave out to it
  // dangle.
  SystemInstance() = std::make_unique<LinuxProcessEnv>(argc, argv);
}

ProcessEnv& SystemProcessEnv() {
  // Before InitSystemProcessEnv the process is described without arguments.
  static LinuxProcessEnv without_arguments(0, nullptr);
  // Looked up at each call, so a reference fetched before InitSystemProcessEnv keeps showing no
  // arguments.
  auto& instance = SystemInstance();
  return instance ? *instance : without_arguments;
}

}  // namespace ferrowyn
