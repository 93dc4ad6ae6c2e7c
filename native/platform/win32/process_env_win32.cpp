/*
 * Describes the running process: its arguments, path, variables and current directory, all as
 * UTF-8. The command line is read once; the program name is cut off, the rest is converted
 * loosely, split, and only then is each argument checked as strict UTF-8. That order lets one bad
 * argument be blanked without disturbing the others. The remaining values are asked of Windows on
 * each call, with buffers that grow until the text fits.
 */
#include "native/platform/win32/process_env_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Strict UTF-8 by the system's own decoder: invalid bytes and encoded surrogates are refused.
bool IsValidUtf8(const std::string& text) {
  // MultiByteToWideChar fails on a length of 0, so empty text has to be accepted here.
  if (text.empty()) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    // Surrogates are not refused in this range: 0xD800 becomes ED A0 80, which IsValidUtf8 later
    // rejects.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Reads a length-prefixed Windows string API that reports the size it needs when the buffer is
// too small (GetModuleFileNameW excepted, which truncates instead).
template <typename Call>
OsResult<std::string> GrowingRead(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD got = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return OsResult<std::string>::Fail(GetLastError());
    // On success the count leaves out the terminator and so is below the buffer size; otherwise it
    // is the size needed.
    if (got < buffer.size()) {
      buffer.resize(got);
      return OsResult<std::string>::Ok(Narrow(buffer));
    }
    // For a need of 700 the first buffer of 260 grows to max(520, 701) = 701. The loop is there
    // because the value may get longer between two calls.
    buffer.resize(std::max<size_t>(buffer.size() * 2, got + 1));
  }
  return OsResult<std::string>::Fail(win::kInsufficientBuffer);
}

}  // namespace

std::string_view ExecutableSuffix() { return ".exe"; }

// The result is a view into `line`, so the caller must keep that text alive. For `"C:\a b\x.exe"
// one two` it is `one two`.
std::wstring_view CommandLineTailOf(std::wstring_view line) {
  size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    i = line.find(L'"', 1);
    // Without a closing quote the whole line is the program name and the tail is empty.
    i = i == std::wstring_view::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) ++i;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  return line.substr(i);
}

std::string LooseUtf8(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const uint32_t unit = utf16[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
      // then skips the low half, which would otherwise be written again.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

Win32ProcessEnv::Win32ProcessEnv(std::wstring command_line)
    : tail_(LooseUtf8(CommandLineTailOf(command_line))) {
  arguments_ = SplitCommandLine(tail_);
  for (std::string& argument : arguments_) {
    // Cleared rather than removed, so the arguments after it keep their positions.
    if (!IsValidUtf8(argument)) argument.clear();
  }
}

std::vector<std::string> Win32ProcessEnv::Arguments() { return arguments_; }

// Only the split arguments are checked; the tail can still hold the three-byte form of an unpaired
// surrogate.
std::string Win32ProcessEnv::CommandLineTail() { return tail_; }

OsResult<std::string> Win32ProcessEnv::ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (buffer.size() <= 32768) {
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return OsResult<std::string>::Fail(GetLastError());
    // A full buffer means the path was cut: try again with more room.
    if (got < buffer.size()) {
      buffer.resize(got);
      return OsResult<std::string>::Ok(Narrow(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
  return OsResult<std::string>::Fail(win::kInsufficientBuffer);
}

uint32_t Win32ProcessEnv::ProcessId() { return GetCurrentProcessId(); }

std::optional<std::string> Win32ProcessEnv::GetVariable(const std::string& name) {
  const std::wstring wide_name = Widen(name);
  if (wide_name.empty()) return std::nullopt;
  std::wstring buffer(256, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    // A set-but-empty variable also returns 0; only the error tells the two apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(),
                                              static_cast<DWORD>(buffer.size()));
    if (got == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      // Any zero other than "not found" is reported as a variable that is set but empty.
      return std::string();
    }
    if (got < buffer.size()) {
      buffer.resize(got);
      return Narrow(buffer);
    }
    // When the buffer is too small, the count includes the terminator: a value of 300 characters
    // returns 301, and the next call returns 300, which fits.
    buffer.resize(got);
  }
  return std::nullopt;
}

OsResult<std::string> Win32ProcessEnv::CurrentDirectory() {
  return GrowingRead([](wchar_t* data, DWORD size) { return GetCurrentDirectoryW(size, data); });
}

namespace {
Win32ProcessEnv& SystemInstance() {
  // Built on the first call from either function below. InitSystemProcessEnv merely makes that
  // happen early; SystemProcessEnv works without it.
  static Win32ProcessEnv instance(GetCommandLineW());
  return instance;
}
}  // namespace

// Windows keeps the command line itself; argv is the C runtime's reading of it, not ours.
void InitSystemProcessEnv(int, char**) { SystemInstance(); }

ProcessEnv& SystemProcessEnv() { return SystemInstance(); }

}  // namespace ferrowyn
