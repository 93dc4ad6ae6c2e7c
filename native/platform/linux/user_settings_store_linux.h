#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/platform/user_settings_store.h"

namespace ferrowyn {

// The file-backed emulation of the user's registry hive, kept in one folder. Every change takes
// an exclusive lock on a lock file in that folder, reads the store, changes it and replaces the
// store file whole, so writers in several threads or processes never lose each other's values.
// A store file that cannot be parsed is never overwritten: reads from it give absent values and
// writes fail.
class LinuxUserSettingsStore : public UserSettingsStore {
 public:
  explicit LinuxUserSettingsStore(std::string folder);

  std::optional<uint32_t> ReadDword(const std::string& key, const std::string& name) override;
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) override;
  bool WriteDword(const std::string& key, const std::string& name, uint32_t value) override;
  bool WriteString(const std::string& key, const std::string& name,
                   const std::string& value) override;
  bool DeleteValue(const std::string& key, const std::string& name) override;
  bool CanOpenForReadWrite(const std::string& key) override;
  void NotifySettingsChanged() override;
  uint64_t SettingsChangedCount() override;

  // $FERROWYN_USER_REGISTRY, else $XDG_CONFIG_HOME/ferrowyn/registry, else
  // $HOME/.config/ferrowyn/registry; "" when none of them is set.
  static std::string DefaultFolder();
  // The store file inside the folder (for tests that inspect or damage it).
  static std::string StoreFileName();

 private:
  std::string folder_;
};

}  // namespace ferrowyn
