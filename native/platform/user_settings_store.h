#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ferrowyn {

// The signed-in user's registry hive (HKEY_CURRENT_USER): typed values in keys named by
// backslash-separated paths ("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings").
// Every call opens the key afresh and closes it before it returns.
//   - A value of another type than asked reads as absent.
//   - Deleting a value that does not exist succeeds.
//   - Writes create the key when it is missing.
// Linux: a file-backed emulation under $FERROWYN_USER_REGISTRY (default: the per-user config
// folder), safe against concurrent writers in several processes. It never touches a desktop's
// real proxy settings.
class UserSettingsStore {
 public:
  virtual ~UserSettingsStore() = default;
  virtual std::optional<uint32_t> ReadDword(const std::string& key, const std::string& name) = 0;
  virtual std::optional<std::string> ReadString(const std::string& key,
                                                const std::string& name) = 0;
  virtual bool WriteDword(const std::string& key, const std::string& name, uint32_t value) = 0;
  virtual bool WriteString(const std::string& key, const std::string& name,
                           const std::string& value) = 0;
  virtual bool DeleteValue(const std::string& key, const std::string& name) = 0;
  // True when the key can be opened (created if missing) for reading and writing.
  virtual bool CanOpenForReadWrite(const std::string& key) = 0;
  // Tells running programs that the Internet settings changed (WinINet's SETTINGS_CHANGED and
  // REFRESH notices). The emulation counts the notices.
  virtual void NotifySettingsChanged() = 0;
  virtual uint64_t SettingsChangedCount() = 0;
};

UserSettingsStore& SystemUserSettingsStore();

}  // namespace ferrowyn
