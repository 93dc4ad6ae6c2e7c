/*
 * Turns an exception from the VPN calls into the AppException the pages show, with channel errors
 * taking their text from _platformErrorMessage.
 */
#include "ui/features/vpn/platform/vpn_platform_errors.h"

#include <optional>
#include <string>

#include "ui/core/errors/format_error.h"

namespace ferrowyn::ui {

QString _platformErrorMessage(const ChannelError& error, const QString& fallback) {
  std::optional<QString> message;
  if (error.message()) {
    // A blank message says nothing; the details or the fallback speak instead.
    const QString trimmed = error.message()->trimmed();
    if (!trimmed.isEmpty()) message = trimmed;
  }
  std::optional<QString> details;
  if (const auto* text = std::get_if<std::string>(&error.details())) {
    const QString trimmed = QString::fromStdString(*text).trimmed();
    if (!trimmed.isEmpty()) details = trimmed;
  }
  // Compared after trimming: "Denied" with details " Denied " gives one line, while "Denied" with
  // "code 5" gives two.
  if (message && details && *message != *details) return *message + QLatin1Char('\n') + *details;
  if (message) return *message;
  if (details) return *details;
  return fallback;
}

AppException vpnAppException(std::exception_ptr error, const QString& fallback) {
  try {
    // Rethrowing is how the type inside the pointer is found; the pointer must not be null. The
    // last clause catches whatever the typed ones did not, so no exception type escapes unmapped.
    std::rethrow_exception(error);
  } catch (const AppException& e) {
    return e;
  } catch (const ChannelError& e) {
    return AppException(AppExceptionType::unexpected, _platformErrorMessage(e, fallback),
                        std::nullopt, std::nullopt, error);
  } catch (const FormatError& e) {
    return AppException(AppExceptionType::unexpected, QString::fromUtf8(e.what()), std::nullopt,
                        std::nullopt, error);
  } catch (...) {
    return AppException(AppExceptionType::unexpected, fallback, std::nullopt, std::nullopt, error);
  }
}

}  // namespace ferrowyn::ui
