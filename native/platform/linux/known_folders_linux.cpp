#include <cstdlib>
#include <string>

#include "native/platform/known_folders.h"

namespace ferrowyn {
namespace {

// The folder named by the variable, or fallback when it is unset. Set but empty or relative is a
// failure: an empty or relative root would put the system's files somewhere unintended.
OsResult<std::string> FolderFromVariable(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return OsResult<std::string>::Ok(fallback);
  if (value[0] != '/') return OsResult<std::string>::Fail(win::kFileNotFound);
  return OsResult<std::string>::Ok(value);
}

class EnvironmentKnownFolders : public KnownFolders {
 public:
  OsResult<std::string> ProgramFiles() override {
    return FolderFromVariable("FERROWYN_PROGRAM_FILES", "/opt");
  }
  OsResult<std::string> ProgramData() override {
    return FolderFromVariable("FERROWYN_PROGRAM_DATA", "/var/lib");
  }
};

}  // namespace

KnownFolders& SystemKnownFolders() {
  static EnvironmentKnownFolders folders;
  return folders;
}

}  // namespace ferrowyn
