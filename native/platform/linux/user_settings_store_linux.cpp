// File-backed emulation of HKEY_CURRENT_USER.
//
// The folder holds three files:
//   registry.txt      the values
//   registry.lock     empty; an exclusive flock on it guards every read-modify-write
//   settings-changed  the number of change notices, in decimal, then "\n"
//
// registry.txt is text, one record per line, each line ending in "\n", fields separated by one
// tab:
//   ferrowyn-user-registry<TAB>1            first line, always
//   dword<TAB><key><TAB><name><TAB><decimal 0..4294967295>
//   string<TAB><key><TAB><name><TAB><text>
// Keys, names and texts are stored as bytes, with "\\" for a backslash, "\t", "\n" and "\r" for
// tab, line feed and carriage return, and "\xHH" (two lower-case hex digits) for every other byte
// below 0x20 and for 0x7F. Any other byte, UTF-8 included, stands for itself. Each key and name
// pair occurs at most once. Anything else makes the file unreadable; such a file is left as it
// is for the user to inspect.
//
// The store file is replaced whole through DurableFile, so a reader without the lock sees the
// old or the new content, never a mix.

#include "native/platform/linux/user_settings_store_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "native/platform/durable_file.h"
#include "native/platform/linux/scoped_fd.h"

namespace ferrowyn {
namespace {

constexpr std::string_view kHeaderLine = "ferrowyn-user-registry\t1";
constexpr char kStoreFile[] = "registry.txt";
constexpr char kLockFile[] = "registry.lock";
constexpr char kChangedFile[] = "settings-changed";
constexpr size_t kMaxStoreBytes = 16u * 1024u * 1024u;
constexpr size_t kMaxCounterBytes = 64;

using Value = std::variant<uint32_t, std::string>;
using Values = std::map<std::pair<std::string, std::string>, Value>;

// Holds the folder's exclusive lock while it exists.
class FolderLock {
 public:
  static std::optional<FolderLock> Take(const std::string& folder) {
    if (folder.empty() || !SystemDurableFile().CreateDirectories(folder)) return std::nullopt;
    std::string path = folder + "/" + kLockFile;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    FolderLock lock(fd);
    int result;
    do {
      result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    return lock;
  }


 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  ScopedFd fd_;  // closing it releases the lock
};

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (field[i] != '\\') {
      out.push_back(field[i]);
      continue;
    }
    if (++i >= field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\':
        out.push_back('\\');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'x': {
        if (field.size() - i < 3) return std::nullopt;
        int high = HexDigit(field[i + 1]);
        int low = HexDigit(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        // Only the bytes that must be escaped may be: one spelling for every text.
        if (decoded >= 0x20 && decoded != 0x7F) return std::nullopt;
        if (decoded == '\t' || decoded == '\n' || decoded == '\r') return std::nullopt;
        out.push_back(static_cast<char>(decoded));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::optional<uint32_t> ParseDword(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// std::nullopt when the text is not a well-formed store.
std::optional<Values> Parse(std::string_view text) {
  Values values;
  bool first = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != kHeaderLine) return std::nullopt;
      first = false;
      continue;
    }
    std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() != 4) return std::nullopt;
    auto key = Unescape(fields[1]);
    auto name = Unescape(fields[2]);
    if (!key || !name) return std::nullopt;
    Value value;
    if (fields[0] == "dword") {
      auto number = ParseDword(fields[3]);
      if (!number) return std::nullopt;
      value = *number;
    } else if (fields[0] == "string") {
      auto unescaped = Unescape(fields[3]);
      if (!unescaped) return std::nullopt;
      value = std::move(*unescaped);
    } else {
      return std::nullopt;
    }
    if (!values.emplace(std::make_pair(std::move(*key), std::move(*name)), std::move(value))
             .second) {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;  // an empty file lacks even the header
  return values;
}

std::string Serialize(const Values& values) {
  std::string out(kHeaderLine);
  out.push_back('\n');
  for (const auto& [slot, value] : values) {
    out += std::holds_alternative<uint32_t>(value) ? "dword\t" : "string\t";
    AppendEscaped(out, slot.first);
    out.push_back('\t');
    AppendEscaped(out, slot.second);
    out.push_back('\t');
    if (const auto* number = std::get_if<uint32_t>(&value)) {
      out += std::to_string(*number);
    } else {
      AppendEscaped(out, std::get<std::string>(value));
    }
    out.push_back('\n');
  }
  return out;
}

// The stored values; an empty set when there is no store yet; std::nullopt when the store cannot
// be read or parsed.
std::optional<Values> Load(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  auto text = SystemDurableFile().Read(folder + "/" + kStoreFile, kMaxStoreBytes);
  if (!text) {
    if (text.error() == win::kFileNotFound) return Values{};
    return std::nullopt;
  }
  return Parse(*text);
}

// Runs change on the current values under the folder's lock and stores the result. change
// returns false when it left the values as they were (nothing is written then).
bool Modify(const std::string& folder, const std::function<bool(Values&)>& change) {
  auto lock = FolderLock::Take(folder);
  if (!lock) return false;
  auto values = Load(folder);
  if (!values) return false;
  if (!change(*values)) return true;
  return SystemDurableFile().Write(folder + "/" + kStoreFile, Serialize(*values)).ok();
}

template <typename T>
std::optional<T> ReadTyped(const std::string& folder, const std::string& key,
                           const std::string& name) {
  auto values = Load(folder);
  if (!values) return std::nullopt;
  auto it = values->find({key, name});
  if (it == values->end()) return std::nullopt;
  if (const T* typed = std::get_if<T>(&it->second)) return *typed;
  return std::nullopt;
}

std::optional<uint64_t> ParseCounter(std::string_view text) {
  if (text.size() < 2 || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string NonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

LinuxUserSettingsStore::LinuxUserSettingsStore(std::string folder) : folder_(std::move(folder)) {}

std::optional<uint32_t> LinuxUserSettingsStore::ReadDword(const std::string& key,
                                                          const std::string& name) {
  return ReadTyped<uint32_t>(folder_, key, name);
}

std::optional<std::string> LinuxUserSettingsStore::ReadString(const std::string& key,
                                                              const std::string& name) {
  return ReadTyped<std::string>(folder_, key, name);
}

bool LinuxUserSettingsStore::WriteDword(const std::string& key, const std::string& name,
                                        uint32_t value) {
  return Modify(folder_, [&](Values& values) {
    values[{key, name}] = value;
    return true;
  });
}

bool LinuxUserSettingsStore::WriteString(const std::string& key, const std::string& name,
                                         const std::string& value) {
  return Modify(folder_, [&](Values& values) {
    values[{key, name}] = value;
    return true;
  });
}

bool LinuxUserSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  return Modify(folder_, [&](Values& values) { return values.erase({key, name}) > 0; });
}

bool LinuxUserSettingsStore::CanOpenForReadWrite(const std::string& /*key*/) {
  // Keys exist implicitly in this emulation: the key opens when the store can be locked and
  // parsed, which is what every write needs.
  auto lock = FolderLock::Take(folder_);
  return lock && Load(folder_).has_value();
}

void LinuxUserSettingsStore::NotifySettingsChanged() {
  auto lock = FolderLock::Take(folder_);
  if (!lock) return;
  std::string path = folder_ + "/" + kChangedFile;
  uint64_t count = 0;
  if (auto text = SystemDurableFile().Read(path, kMaxCounterBytes)) {
    // A damaged counter starts again; it holds nothing of the user's.
    count = ParseCounter(*text).value_or(0);
  }
  SystemDurableFile().Write(path, std::to_string(count + 1) + "\n");
}

uint64_t LinuxUserSettingsStore::SettingsChangedCount() {
  if (folder_.empty()) return 0;
  auto text = SystemDurableFile().Read(folder_ + "/" + kChangedFile, kMaxCounterBytes);
  if (!text) return 0;
  return ParseCounter(*text).value_or(0);
}

std::string LinuxUserSettingsStore::DefaultFolder() {
  if (std::string folder = NonEmptyVariable("FERROWYN_USER_REGISTRY"); !folder.empty()) {
    return folder;
  }
  if (std::string config = NonEmptyVariable("XDG_CONFIG_HOME"); !config.empty()) {
    return config + "/ferrowyn/registry";
  }
  if (std::string home = NonEmptyVariable("HOME"); !home.empty()) {
    return home + "/.config/ferrowyn/registry";
  }
  return "";
}

std::string LinuxUserSettingsStore::StoreFileName() { return kStoreFile; }

UserSettingsStore& SystemUserSettingsStore() {
  static LinuxUserSettingsStore store(LinuxUserSettingsStore::DefaultFolder());
  return store;
}

}  // namespace ferrowyn
