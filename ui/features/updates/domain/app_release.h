#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace ferrowyn::ui {

// A release the website offers.
struct AppRelease {
  QString versionName;
  int64_t versionCode = 0;
  QStringList releaseNotes;

  bool isNewerThan(int64_t installedBuildNumber) const {
    return versionCode > installedBuildNumber;
  }
};

// The hosts a download address may name: the download host and the website's host.
struct ReleaseHosts {
  QString downloadHost;
  QString websiteHost;
};

// The release read from the Windows manifest. Every rule of the manifest is checked in order;
// the size, digest and download address are checked for form only and not kept. Throws
// FormatError("Invalid Windows release manifest") at the first broken rule.
AppRelease readDesktopAppRelease(const nlohmann::ordered_json& manifest, const ReleaseHosts& hosts);

// The installed application's version: the product version split at the first "+".
struct InstalledVersion {
  QString versionName;
  int64_t buildNumber = 0;

  // Throws FormatError when the build number is not an integer.
  static InstalledVersion fromProductVersion(const QString& productVersion);
};

}  // namespace ferrowyn::ui
