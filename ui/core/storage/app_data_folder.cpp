/*
 * Composes the per-user data path from the platform's location and the build settings, without
 * creating the folder.
 */
#include "ui/core/storage/app_data_folder.h"

#include <QDir>
#include <QStandardPaths>

#include "ui/core/config/build_settings.h"

namespace ferrowyn::ui {

QString appDataFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(base).filePath(build_settings::companyName() + QLatin1Char('/') +
                             build_settings::productName());
}

}  // namespace ferrowyn::ui
