#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/engine/proxy_result.h"
#include "native/engine/proxy_snapshot.h"
#include "native/platform/durable_file.h"
#include "native/platform/process_env.h"
#include "native/platform/user_settings_store.h"

namespace ferrowyn {

// Points the signed-in user's WinINet proxy at the local mixed port and puts the user's own
// values back afterwards. The recovery journal <LOCALAPPDATA>/Ferrowyn/runtime/proxy.snapshot is
// on disk before any setting changes, so a crash at any point leaves the user's values
// recoverable by a later replay in any process of the same user.
//
// Only ProxyEnable, ProxyServer and AutoConfigURL of the Internet Settings key are touched. A
// replay puts the saved values back only while the settings still hold exactly what we wrote;
// otherwise the user's current settings win and the journal is dropped. A journal that fails its
// checks is never deleted here.
//
// Not thread-safe: the owner serialises every call (the engine under its lock; other processes
// only while they own the single-instance mutex).
class SystemProxy {
 public:
  static constexpr char kInternetSettingsKey[] =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

  explicit SystemProxy(UserSettingsStore& store = SystemUserSettingsStore(),
                       DurableFile& files = SystemDurableFile(),
                       ProcessEnv& env = SystemProcessEnv(),
                       std::string key_path = kInternetSettingsKey);
  SystemProxy(const SystemProxy&) = delete;
  SystemProxy& operator=(const SystemProxy&) = delete;

  // Saves the user's values (once, until they are restored), writes the journal, then sets
  // ProxyEnable 1, ProxyServer to the applied string of the port and removes AutoConfigURL. A
  // failed setting is rolled back at once.
  ProxyResult Apply(int32_t port);
  // Puts the saved values back; nothing to do without a held snapshot.
  ProxyResult Restore();
  // Finishes what an earlier apply left: restores when the settings are still ours, otherwise
  // forgets the saved values. Succeeds without doing anything when there is no journal.
  ProxyResult RecoverFromJournal();

  // The journal's path; empty when LOCALAPPDATA is unset or does not fit 260 characters.
  std::string ProxyJournalPath() const;

  const std::optional<ProxySnapshot>& snapshot() const { return snapshot_; }
  const std::string& applied() const { return applied_; }
  uint32_t port() const { return port_; }
  const std::string& key_path() const { return key_path_; }

 private:
  struct CurrentValues {
    std::optional<uint32_t> proxy_enable;
    std::optional<std::string> proxy_server;
    std::optional<std::string> auto_config_url;
  };

  ProxyResult ReadCurrent();
  ProxyResult WriteJournal();
  ProxyResult ReadJournal();
  bool ClearJournal();
  ProxyResult NotifyProxyChanged();
  CurrentValues ReadValues();
  bool StillOurs(const CurrentValues& current) const;
  bool PartlyRestored(const CurrentValues& current) const;
  void Forget();

  UserSettingsStore& store_;
  DurableFile& files_;
  ProcessEnv& env_;

  std::optional<ProxySnapshot> snapshot_;
  std::string applied_;
  uint32_t port_;
  std::string key_path_;
  // The settings may hold a mix of our values and the saved ones that no user made: a restore of
  // this object stopped part-way, or the snapshot came from a journal on disk, left by a process
  // that may have ended between two writes of an apply or a restore. The next replay then
  // finishes the restore instead of dropping the saved values.
  bool may_hold_partial_write_ = false;
};

}  // namespace ferrowyn
