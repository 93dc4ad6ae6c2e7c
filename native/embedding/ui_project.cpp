/*
 * Builds the library and asset paths on demand from the data folder.
 */
#include "native/embedding/ui_project.h"

#include <QCoreApplication>

namespace ferrowyn {

UiProject::UiProject(std::string data_folder) : data_folder_(std::move(data_folder)) {}

std::string UiProject::ResolvedDataFolder() const {
  if (!data_folder_.empty() && data_folder_.front() == '/') return data_folder_;
  // With the executable in /opt/app, the folder "data" becomes /opt/app/data and the library
  // /opt/app/data/app.so.
  return QCoreApplication::applicationDirPath().toStdString() + "/" + data_folder_;
}

std::string UiProject::AppLibraryPath() const { return ResolvedDataFolder() + "/app.so"; }

std::string UiProject::AssetsFolder() const { return ResolvedDataFolder() + "/assets"; }

}  // namespace ferrowyn
