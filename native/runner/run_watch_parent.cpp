#include <limits>
#include <memory>
#include <string>

#include "native/engine/path_join.h"
#include "native/engine/system_proxy.h"
#include "native/engine/utf16_length.h"
#include "native/runner/decimal_argument.h"
#include "native/runner/process_identity.h"
#include "native/runner/recovery_watcher.h"
#include "native/runner/runner_names.h"

namespace ferrowyn {
namespace {

// The longest LOCALAPPDATA value the watcher uses (an environment buffer of 32767 characters).
constexpr size_t kMaxLocalAppDataLength = 32767;

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// The parent is the runner that asked for this watcher: the same executable, started at the
// time it told us. An unknown creation time (0) never matches.
bool IsOurRunner(Process& parent, uint64_t creation_time, ProcessEnv& env) {
  auto image = parent.ImagePath();
  if (!image) return false;
  const uint64_t started = GetProcessCreationTime(parent);
  if (started == 0 || started != creation_time) return false;
  const std::string own_path = GetOwnExecutablePath(env);
  return !own_path.empty() && EqualIgnoringCase(*image, own_path);
}

void RemoveRunnerConfig(RecoveryPlatform& platform) {
  const std::optional<std::string> local = platform.env.GetVariable("LOCALAPPDATA");
  if (!local || local->empty() || Utf16Length(*local) > kMaxLocalAppDataLength) return;
  const std::string path =
      JoinPath(JoinPath(JoinPath(*local, "Ferrowyn"), "runtime"), "mihomo.yaml");
  platform.files.Remove(path);  // a missing file or a failed removal changes nothing
}

}  // namespace

int RunWatchParent(const std::vector<std::string>& arguments, RecoveryPlatform& platform) {
  if (arguments.size() != 3 || arguments[0] != kWatchParentArgument) return 1;
  const std::optional<uint64_t> parent_id = ParseDecimalArgument(arguments[1]);
  const std::optional<uint64_t> creation_time = ParseDecimalArgument(arguments[2]);
  if (!parent_id || !creation_time || *parent_id == 0 ||
      *parent_id > std::numeric_limits<uint32_t>::max()) {
    return 1;
  }
  const uint32_t pid = static_cast<uint32_t>(*parent_id);

  auto opened = platform.launcher.Open(pid);
  if (!opened) return 1;
  std::unique_ptr<Process> parent = std::move(opened).value();
  if (!IsOurRunner(*parent, *creation_time, platform.env)) return 1;

  {
    auto ready = platform.named_objects.OpenNamedEvent(RecoveryEventName(pid, *creation_time));
    if (!ready || !(*ready)->Set().ok()) return 1;
  }

  if (!parent->Wait(kInfiniteWait).ok()) return 1;
  parent.reset();

  auto created = platform.named_objects.CreateNamedMutex(kClientMutexName, false);
  if (!created) return 1;
  std::unique_ptr<NamedMutex> mutex = std::move(created).value().mutex;
  const MutexWaitResult wait = mutex->Wait(kWatcherMutexWaitMs);
  // A runner that owns the instance now replays the journal itself when its engine starts.
  if (wait != MutexWaitResult::kAcquired && wait != MutexWaitResult::kAbandoned) return 1;

  const bool replayed =
      SystemProxy(platform.user_settings, platform.files, platform.env).RecoverFromJournal().ok;
  if (replayed) RemoveRunnerConfig(platform);
  mutex->Release();
  return replayed ? 0 : 1;
}

}  // namespace ferrowyn
