/*
 * Turns the build's FERROWYN_ macros into QStrings. QStringLiteral needs string literals, so a
 * macro that is missing or unquoted stops the compilation here.
 */
#include "ui/core/config/build_settings.h"

namespace ferrowyn::ui::build_settings {

QString apiBaseUrl() { return QStringLiteral(FERROWYN_API_BASE_URL); }
QString websiteUrl() { return QStringLiteral(FERROWYN_WEBSITE_URL); }
QString downloadHost() { return QStringLiteral(FERROWYN_DOWNLOAD_HOST); }
QString companyName() { return QStringLiteral(FERROWYN_COMPANY_NAME); }
QString productName() { return QStringLiteral(FERROWYN_PRODUCT_NAME); }
QString productVersion() { return QStringLiteral(FERROWYN_PRODUCT_VERSION); }

}  // namespace ferrowyn::ui::build_settings
