#pragma once

#include <string>
#include <vector>

namespace ferrowyn {

// Where the UI application lies and what it is started with: the folder "data" holding the
// compiled application app.so and its asset folder assets/, plus the entry arguments. A relative
// folder is taken beside the running executable. (The toolkit's ICU data file is not needed with
// Qt; its absence is not an error.)
class UiProject {
 public:
  explicit UiProject(std::string data_folder);

  const std::string& data_folder() const { return data_folder_; }
  // data_folder as an absolute path. Needs the QCoreApplication for a relative folder.
  std::string ResolvedDataFolder() const;
  std::string AppLibraryPath() const;
  std::string AssetsFolder() const;

  void set_entry_arguments(std::vector<std::string> arguments) {
    entry_arguments_ = std::move(arguments);
  }
  const std::vector<std::string>& entry_arguments() const { return entry_arguments_; }

 private:
  std::string data_folder_;
  std::vector<std::string> entry_arguments_;
};

}  // namespace ferrowyn
