/*
 * Reads and writes per-user settings as registry values under HKEY_CURRENT_USER and tells WinINet
 * when they have changed. Each call opens its key with the rights it needs and closes it on
 * return, so nothing but the change counter lasts between calls. Reads give nullopt for a missing,
 * unreadable or wrongly typed value, and writes give false on failure. Writing does not notify by
 * itself: call NotifySettingsChanged after the last write of a group.
 */
#include <windows.h>
// wininet.h needs the types of windows.h first.
#include <wininet.h>

#include <atomic>
#include <string>

#include "native/platform/user_settings_store.h"
#include "native/platform/win32/scoped_reg_key_win32.h"
#include "native/platform/win32/wide_string_win32.h"

namespace ferrowyn {
namespace {

// Never creates the key: one that is missing or refused comes back empty, which tests as false.
ScopedRegKey OpenForReading(const std::string& key) {
  ScopedRegKey opened;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Widen(key).c_str(), 0, KEY_QUERY_VALUE, opened.out()) !=
      ERROR_SUCCESS) {
    return ScopedRegKey();
  }
  return opened;
}

// Opens the key, or creates it with any missing parents. CanOpenForReadWrite and DeleteValue come
// through here too, so they can also leave a new empty key behind.
ScopedRegKey OpenForWriting(const std::string& key, REGSAM access) {
  ScopedRegKey opened;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Widen(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      access, nullptr, opened.out(), nullptr) != ERROR_SUCCESS) {
    return ScopedRegKey();
  }
  return opened;
}

class RegistryUserSettingsStore final : public UserSettingsStore {
 public:
  std::optional<uint32_t> ReadDword(const std::string& key, const std::string& name) override {
    ScopedRegKey opened = OpenForReading(key);
    if (!opened) return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    // Goes in as the room available and comes back as the bytes stored; the type and size checks
    // refuse a value that is not exactly one DWORD.
    DWORD size = sizeof value;
    if (RegQueryValueExW(opened.get(), Widen(name).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
      return std::nullopt;
    }
    return value;
  }

  std::optional<std::string> ReadString(const std::string& key,
                                        const std::string& name) override {
    ScopedRegKey opened = OpenForReading(key);
    if (!opened) return std::nullopt;
    const std::wstring wide_name = Widen(name);
    // The value may change between asking its size and reading it; a few tries cover that.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      if (RegQueryValueExW(opened.get(), wide_name.c_str(), nullptr, &type, nullptr, &size) !=
              ERROR_SUCCESS ||
          type != REG_SZ) {
        return std::nullopt;
      }
      // Sizes are in bytes, the buffer in wide characters of two bytes. One more is added, so 10
      // bytes give 6 characters and a little room for growth.
      std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
      const LSTATUS status = RegQueryValueExW(opened.get(), wide_name.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(buffer.data()), &got);
      // The value grew past the buffer since its size was asked, so ask again.
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
      // Cut to what the second read delivered, as the value may also have become shorter.
      buffer.resize(got / sizeof(wchar_t));
      // A stored string may or may not carry its terminating NUL.
      while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
      return Narrow(buffer);
    }
    return std::nullopt;
  }

  bool WriteDword(const std::string& key, const std::string& name, uint32_t value) override {
    ScopedRegKey opened = OpenForWriting(key, KEY_SET_VALUE);
    const DWORD data = value;
    return opened && RegSetValueExW(opened.get(), Widen(name).c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&data),
                                    sizeof data) == ERROR_SUCCESS;
  }

  bool WriteString(const std::string& key, const std::string& name,
                   const std::string& value) override {
    ScopedRegKey opened = OpenForWriting(key, KEY_SET_VALUE);
    const std::wstring data = Widen(value);
    // REG_SZ data is counted in bytes with its terminating NUL: "abc" gives (3 + 1) * 2 = 8.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    return opened && RegSetValueExW(opened.get(), Widen(name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(data.c_str()),
                                    bytes) == ERROR_SUCCESS;
  }

  bool DeleteValue(const std::string& key, const std::string& name) override {
    ScopedRegKey opened = OpenForWriting(key, KEY_SET_VALUE);
    if (!opened) return false;
    const LSTATUS status = RegDeleteValueW(opened.get(), Widen(name).c_str());
    // A value that was not there counts as deleted, so the call can be repeated.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }

  bool CanOpenForReadWrite(const std::string& key) override {
    // The key opened for the test is a temporary and closes at the end of this statement.
    return static_cast<bool>(OpenForWriting(key, KEY_QUERY_VALUE | KEY_SET_VALUE));
  }

  void NotifySettingsChanged() override {
    // WinINet re-reads the per-user settings, and running programs are told to refresh.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    // The change notice comes first, so that the refresh picks up the new settings.
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    ++changed_count_;
  }

  uint64_t SettingsChangedCount() override { return changed_count_; }

 private:
  // Counts the calls to NotifySettingsChanged, not the values written; atomic so that threads may
  // notify and read it at once.
  std::atomic<uint64_t> changed_count_{0};
};

}  // namespace

// One store for the whole process, made on first use, so all callers share the same counter.
UserSettingsStore& SystemUserSettingsStore() {
  static RegistryUserSettingsStore store;
  return store;
}

}  // namespace ferrowyn
