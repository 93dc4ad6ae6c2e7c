/*
 * Derives folders by joining text onto two kinds of base: known folders for the machine-wide
 * roots, environment values for the per-user ones. An empty string means the base is unknown, and
 * both helpers pass it on instead of joining, so a bare "runtime" or "bin" is not returned as if
 * it were a full path. Nothing is cached here; each call asks its source again.
 */
#include "native/engine/program_folders.h"

#include <optional>

#include "native/engine/path_join.h"
#include "native/engine/utf16_length.h"

namespace ferrowyn {
namespace {

// GetModuleFileNameW's buffer: a name of this length or longer was cut off.
constexpr size_t kModuleNameBuffer = 260;

std::string BelowKnownFolder(const OsResult<std::string>& folder, const char* name) {
  if (!folder.ok() || folder.value().empty()) return std::string();
  return JoinPath(folder.value(), name);
}

std::string BelowIfKnown(const std::string& base, const char* name) {
  return base.empty() ? std::string() : JoinPath(base, name);
}

}  // namespace

ProgramFolders::ProgramFolders(KnownFolders& known_folders, ProcessEnv& env)
    : known_folders_(known_folders), env_(env) {}

std::string ProgramFolders::GetInstallRoot() {
  return BelowKnownFolder(known_folders_.ProgramFiles(), "Ferrowyn");
}

std::string ProgramFolders::GetServiceDataRoot() {
  return BelowKnownFolder(known_folders_.ProgramData(), "FerrowynTun");
}

std::string ProgramFolders::GetLocalAppDataPath() {
  // Windows has no set-but-empty variables, so an empty value means unset.
  std::optional<std::string> value = env_.GetVariable("LOCALAPPDATA");
  if (!value.has_value() || value->empty()) return GetExecutableDirectory();
  return *value;
}

std::string ProgramFolders::GetExecutableDirectory() {
  OsResult<std::string> executable = env_.ExecutablePath();
  if (executable.ok()) {
    const size_t length = Utf16Length(executable.value());
    // The length is counted in UTF-16 units because that is what the Windows buffer holds: 259
    // passes, 260 counts as cut off. An empty or cut-off name, or one without a folder part, falls
    // through to the current directory.
    if (length >= 1 && length < kModuleNameBuffer) {
      std::string folder = DirectoryPart(executable.value());
      if (!folder.empty()) return folder;
    }
  }
  OsResult<std::string> current = env_.CurrentDirectory();
  return current.ok() ? current.value() : std::string();
}

std::string ProgramFolders::GetServiceRuntimeFolder() {
  return BelowIfKnown(GetServiceDataRoot(), "runtime");
}

std::string ProgramFolders::GetUserFolder() {
  return BelowIfKnown(GetLocalAppDataPath(), "Ferrowyn");
}

std::string ProgramFolders::GetUserRuntimeFolder() {
  return BelowIfKnown(GetUserFolder(), "runtime");
}

std::string ProgramFolders::GetUserBinFolder() { return BelowIfKnown(GetUserFolder(), "bin"); }

}  // namespace ferrowyn
