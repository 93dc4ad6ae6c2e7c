#pragma once

#include <QString>

namespace ferrowyn::ui::build_settings {

// The API host's origin without a trailing slash; every API path is appended to it.
QString apiBaseUrl();
// The website's origin without a trailing slash (download page, invitation text).
QString websiteUrl();
// The host that release downloads may come from, besides the website's own host.
QString downloadHost();
// The version resource's company and product names; they name the secure store's folder.
QString companyName();
QString productName();
// The version resource's product version: a version and a build number joined by "+".
QString productVersion();

}  // namespace ferrowyn::ui::build_settings
