/*
 * Swaps the user's proxy settings for the local proxy and back, with a journal file to recover
 * from. Apply captures the old values, writes the journal and only then changes the store; Restore
 * writes the old values back and removes the journal once all three are in place.
 * RecoverFromJournal loads the journal when no snapshot is held, compares it with the store, then
 * restores or forgets. They share snapshot_, applied_ and port_, which have to keep describing the
 * same record as the journal on disk.
 */
#include "native/engine/system_proxy.h"

#include <utility>

#include "native/engine/path_join.h"
#include "native/engine/proxy_journal_format.h"
#include "native/engine/utf16_length.h"

namespace ferrowyn {
namespace {

constexpr char kProxyEnable[] = "ProxyEnable";
constexpr char kProxyServer[] = "ProxyServer";
constexpr char kAutoConfigUrl[] = "AutoConfigURL";

// The environment buffer the journal path is read into on Windows.
constexpr size_t kLocalAppDataBuffer = 260;

constexpr char kJournalFailed[] = "proxy_journal_failed";
constexpr char kClearFailed[] = "Unable to clear proxy recovery record.";

}  // namespace

SystemProxy::SystemProxy(UserSettingsStore& store, DurableFile& files, ProcessEnv& env,
                         std::string key_path)
    : store_(store),
      files_(files),
      env_(env),
      port_(kDefaultProxyPort),
      key_path_(std::move(key_path)) {}

std::string SystemProxy::ProxyJournalPath() const {
  std::optional<std::string> local = env_.GetVariable("LOCALAPPDATA");
  // Windows has no set-but-empty variables; an empty value must not turn into a root path.
  if (!local.has_value() || local->empty() || Utf16Length(*local) >= kLocalAppDataBuffer) {
    return std::string();
  }
  return JoinPath(JoinPath(JoinPath(*local, "Ferrowyn"), "runtime"), "proxy.snapshot");
}

ProxyResult SystemProxy::NotifyProxyChanged() {
  // An object built on another key path changes nothing WinINet reads, so it sends no
  // notification.
  if (key_path_ == kInternetSettingsKey) store_.NotifySettingsChanged();
  return ProxyOk();
}

SystemProxy::CurrentValues SystemProxy::ReadValues() {
  CurrentValues values;
  values.proxy_enable = store_.ReadDword(key_path_, kProxyEnable);
  values.proxy_server = store_.ReadString(key_path_, kProxyServer);
  values.auto_config_url = store_.ReadString(key_path_, kAutoConfigUrl);
  return values;
}

ProxyResult SystemProxy::ReadCurrent() {
  // A held snapshot must not be replaced: after a first Apply the store holds our own values, and
  // a second Apply on another port would save those as the user's.
  if (snapshot_.has_value()) return ProxyOk();
  if (!store_.CanOpenForReadWrite(key_path_)) {
    return ProxyError("proxy_access_denied", "Unable to read and update user proxy settings.");
  }
  const CurrentValues values = ReadValues();
  ProxySnapshot saved;
  saved.has_proxy_enable = values.proxy_enable.has_value();
  saved.proxy_enable = values.proxy_enable.value_or(0);
  saved.has_proxy_server = values.proxy_server.has_value();
  saved.proxy_server = values.proxy_server.value_or(std::string());
  saved.has_auto_config_url = values.auto_config_url.has_value();
  saved.auto_config_url = values.auto_config_url.value_or(std::string());
  snapshot_ = std::move(saved);
  return ProxyOk();
}

ProxyResult SystemProxy::WriteJournal() {
  const std::string path = ProxyJournalPath();
  if (path.empty() || !snapshot_.has_value()) {
    return ProxyError(kJournalFailed, "Proxy recovery storage is unavailable.");
  }
  if (!files_.CreateDirectories(DirectoryPart(path)).ok()) {
    return ProxyError(kJournalFailed, "Unable to create recovery directory.");
  }
  const std::string bytes = FormatProxyJournal(ProxyJournalRecord{port_, *snapshot_, applied_});
  if (!files_.Write(path, bytes).ok()) {
    return ProxyError(kJournalFailed, "Unable to persist proxy recovery record.");
  }
  return ProxyOk();
}

ProxyResult SystemProxy::ReadJournal() {
  const std::string path = ProxyJournalPath();
  if (path.empty()) return ProxyError(kJournalFailed, "Recovery storage is unavailable.");

  OsResult<std::string> bytes = files_.Read(path, kMaxProxyJournalBytes);
  if (!bytes.ok()) {
    // Success with snapshot_ still empty is how RecoverFromJournal learns that there is nothing to
    // replay.
    if (bytes.error() == win::kFileNotFound || bytes.error() == win::kPathNotFound) {
      return ProxyOk();  // no journal
    }
    // Something is there but cannot be read whole (too large, a folder, unreadable): invalid.
    // Nothing at all that still fails: its status could not be had.
    if (files_.Exists(path)) {
      return ProxyError("proxy_journal_invalid", "Proxy recovery record is invalid.");
    }
    return ProxyError(kJournalFailed, "Unable to read proxy recovery record.");
  }
  std::optional<ProxyJournalRecord> record = ParseProxyJournal(bytes.value());
  if (!record.has_value()) {
    return ProxyError("proxy_journal_invalid", "Proxy recovery record is invalid.");
  }
  // The members change only after the whole journal has parsed, so a failed read leaves the object
  // as it was.
  snapshot_ = std::move(record->snapshot);
  applied_ = std::move(record->applied);
  port_ = record->port;
  may_hold_partial_write_ = true;
  return ProxyOk();
}

bool SystemProxy::ClearJournal() {
  const std::string path = ProxyJournalPath();
  if (path.empty()) return false;
  return files_.Remove(path).ok();
}

// Both callers run this only after ClearJournal succeeded; until then the saved values stay held
// for another try. port_ keeps its last value.
void SystemProxy::Forget() {
  snapshot_.reset();
  applied_.clear();
  may_hold_partial_write_ = false;
}

ProxyResult SystemProxy::Apply(int32_t port) {
  if (port < 1 || port > 65535) {
    return ProxyError("invalid_proxy_port", "Invalid local proxy port.");
  }
  // Taken before ReadCurrent fills the snapshot, so a journal failure below drops only a snapshot
  // that this call captured, not one from an earlier Apply.
  const bool had_snapshot = snapshot_.has_value();
  if (ProxyResult read = ReadCurrent(); !read.ok) return read;

  const uint32_t previous_port = port_;
  std::string previous_applied = applied_;
  port_ = static_cast<uint32_t>(port);
  applied_ = AppliedProxyString(port_);

  if (ProxyResult journal = WriteJournal(); !journal.ok) {
    // Nothing was changed; keep describing what the journal on disk (if any) and the registry
    // hold, so that a later replay still recognises our earlier settings.
    port_ = previous_port;
    applied_ = std::move(previous_applied);
    if (!had_snapshot) snapshot_.reset();
    return journal;
  }

  // The chain stops at the first failed write, which can leave the proxy enabled with the user's
  // old server; the Restore below rewrites all three values whichever one failed.
  const bool written = store_.WriteDword(key_path_, kProxyEnable, 1) &&
                       store_.WriteString(key_path_, kProxyServer, applied_) &&
                       store_.DeleteValue(key_path_, kAutoConfigUrl);
  if (written) {
    may_hold_partial_write_ = false;
    return NotifyProxyChanged();
  }

  ProxyResult restored = Restore();
  // If the rollback fails too, its error is the one reported, and the snapshot stays held for a
  // later Restore or replay.
  if (!restored.ok) return restored;
  return ProxyError("proxy_apply_failed", "Unable to apply Windows proxy.");
}

ProxyResult SystemProxy::Restore() {
  if (!snapshot_.has_value()) return ProxyOk();
  const ProxySnapshot& saved = *snapshot_;

  // A value that did not exist is deleted, not written as 0 or empty text, since absent and zero
  // are different states. Each later step runs only if the one before succeeded, and a retry
  // starts again from this first value.
  const bool enable_back = saved.has_proxy_enable
                               ? store_.WriteDword(key_path_, kProxyEnable, saved.proxy_enable)
                               : store_.DeleteValue(key_path_, kProxyEnable);
  const bool server_back =
      enable_back &&
      (saved.has_proxy_server ? store_.WriteString(key_path_, kProxyServer, saved.proxy_server)
                              : store_.DeleteValue(key_path_, kProxyServer));
  const bool url_back =
      server_back && (saved.has_auto_config_url
                          ? store_.WriteString(key_path_, kAutoConfigUrl, saved.auto_config_url)
                          : store_.DeleteValue(key_path_, kAutoConfigUrl));
  if (!url_back) {
    may_hold_partial_write_ = true;
    return ProxyError("proxy_restore_failed", "Unable to restore Windows proxy.");
  }
  may_hold_partial_write_ = false;

  if (!ClearJournal()) return ProxyError(kJournalFailed, kClearFailed);
  // saved refers into snapshot_, so it must not be used after this call.
  Forget();
  return NotifyProxyChanged();
}

// All three values have to match. A user who switched the proxy off, changed its server or set a
// configuration URL has taken over, and one difference is enough to show it.
bool SystemProxy::StillOurs(const CurrentValues& current) const {
  return current.proxy_server.has_value() && *current.proxy_server == applied_ &&
         current.proxy_enable.has_value() && *current.proxy_enable == 1 &&
         !current.auto_config_url.has_value();
}

// Every value is either what we wrote or what we saved: the state a restore that stopped
// part-way leaves behind.
bool SystemProxy::PartlyRestored(const CurrentValues& current) const {
  // Needs a held snapshot. The flags are turned into optionals so that absent compares as a value
  // of its own: a saved absent ProxyEnable matches an absent one, not a 0.
  const ProxySnapshot& saved = *snapshot_;
  const auto enable_saved = saved.has_proxy_enable ? std::optional<uint32_t>(saved.proxy_enable)
                                                   : std::optional<uint32_t>();
  const auto server_saved = saved.has_proxy_server ? std::optional<std::string>(saved.proxy_server)
                                                   : std::optional<std::string>();
  const auto url_saved = saved.has_auto_config_url
                             ? std::optional<std::string>(saved.auto_config_url)
                             : std::optional<std::string>();
  // With saved values 0, "a:1" and no URL, current values 1, "a:1" and no URL pass as a mix of
  // both sides; a server "b:2" belongs to neither side and fails.
  return (current.proxy_enable == std::optional<uint32_t>(1) ||
          current.proxy_enable == enable_saved) &&
         (current.proxy_server == std::optional<std::string>(applied_) ||
          current.proxy_server == server_saved) &&
         (!current.auto_config_url.has_value() || current.auto_config_url == url_saved);
}

ProxyResult SystemProxy::RecoverFromJournal() {
  // The journal is read only when this object holds no snapshot; a held one is replayed directly.
  if (!snapshot_.has_value()) {
    if (ProxyResult read = ReadJournal(); !read.ok) return read;
  }
  if (!snapshot_.has_value()) return ProxyOk();

  const CurrentValues current = ReadValues();
  // The looser test counts only while a partial write is possible. After a complete Apply, a user
  // who sets ProxyEnable back to its saved 0 would also look partly restored, yet that choice has
  // to stand.
  if (StillOurs(current) || (may_hold_partial_write_ && PartlyRestored(current))) return Restore();

  // The settings are left as the user has them, so nothing was written and no notification is
  // sent.
  if (!ClearJournal()) return ProxyError(kJournalFailed, kClearFailed);
  Forget();
  return ProxyOk();
}

}  // namespace ferrowyn
