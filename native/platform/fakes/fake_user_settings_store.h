#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "native/platform/user_settings_store.h"

namespace ferrowyn {

// Registry values kept in memory. Mutating calls (WriteDword, WriteString, DeleteValue) are
// counted from 1 since construction; a chosen call can be made to fail (it returns false and
// changes nothing), so a test can loop k = 1..N over every write of an operation. Reads can be
// made to fail (they read as absent). Thread-safe.
//
// With a backing store the values live there instead (the real registry, say) and only the
// failures are injected here, so the same fault table runs against a real store.
class FakeUserSettingsStore : public UserSettingsStore {
 public:
  FakeUserSettingsStore() = default;
  explicit FakeUserSettingsStore(UserSettingsStore* backing) : backing_(backing) {}

  std::optional<uint32_t> ReadDword(const std::string& key, const std::string& name) override;
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) override;
  bool WriteDword(const std::string& key, const std::string& name, uint32_t value) override;
  bool WriteString(const std::string& key, const std::string& name,
                   const std::string& value) override;
  bool DeleteValue(const std::string& key, const std::string& name) override;
  bool CanOpenForReadWrite(const std::string& key) override;
  void NotifySettingsChanged() override;
  uint64_t SettingsChangedCount() override;

  // The k-th mutating call (1-based, counting every call since construction) fails.
  void FailMutatingCall(uint64_t k);
  // The k-th mutating call and every one after it fail.
  void FailMutatingCallsFrom(uint64_t k);
  uint64_t MutatingCalls();
  // While set, every read gives std::nullopt.
  void SetReadsFail(bool fail);
  // While false, CanOpenForReadWrite and every mutating call fail (the key cannot be opened).
  void SetCanOpen(bool can_open);

  // Direct access for arranging and checking a test; these are not counted and never fail.
  void SeedDword(const std::string& key, const std::string& name, uint32_t value);
  void SeedString(const std::string& key, const std::string& name, std::string value);
  bool Contains(const std::string& key, const std::string& name);
  // The values held in memory (none with a backing store).
  size_t ValueCount();

 private:
  using Value = std::variant<uint32_t, std::string>;
  using Slot = std::pair<std::string, std::string>;  // key, value name

  // Counts the call; false when it must fail.
  bool NextMutatingCallSucceeds();

  std::mutex mutex_;
  UserSettingsStore* const backing_ = nullptr;
  std::map<Slot, Value> values_;
  uint64_t mutating_calls_ = 0;
  std::map<uint64_t, bool> fail_at_;
  uint64_t fail_from_ = 0;
  bool reads_fail_ = false;
  bool can_open_ = true;
  uint64_t changed_count_ = 0;
};

}  // namespace ferrowyn
