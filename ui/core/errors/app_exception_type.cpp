/*
 * Maps each error type to a fixed name. The switch has no default, so a compiler can warn about an
 * unhandled enumerator; the last return covers values outside the enum.
 */
#include "ui/core/errors/app_exception_type.h"

namespace ferrowyn::ui {

QString appExceptionTypeName(AppExceptionType type) {
  switch (type) {
    case AppExceptionType::network:
      return QStringLiteral("network");
    case AppExceptionType::api:
      return QStringLiteral("api");
    case AppExceptionType::unauthorized:
      return QStringLiteral("unauthorized");
    case AppExceptionType::storage:
      return QStringLiteral("storage");
    case AppExceptionType::unexpected:
      return QStringLiteral("unexpected");
  }
  return QStringLiteral("unexpected");
}

}  // namespace ferrowyn::ui
