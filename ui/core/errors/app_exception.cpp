/*
 * Carries an error's type, message and optional extras, and renders them as one line of text.
 * toString() includes causeText(), which calls toString() on a cause of the same class, so a chain
 * of nested causes is written out to its end.
 */
#include "ui/core/errors/app_exception.h"

#include <utility>

namespace ferrowyn::ui {

// The UTF-8 copy in _what is made here because what() returns a pointer into it. _what is declared
// after _message, so the message is already in place when it is converted.
AppException::AppException(AppExceptionType type, QString message, std::optional<int> statusCode,
                           std::optional<QString> details, std::exception_ptr cause)
    : _type(type),
      _message(std::move(message)),
      _statusCode(statusCode),
      _details(std::move(details)),
      _cause(std::move(cause)),
      _what(_message.toStdString()) {}

std::optional<QString> AppException::causeText() const {
  if (!_cause) return std::nullopt;
  try {
    // Rethrowing is how the cause's type is found. AppException derives from std::exception, so
    // its handler has to stand first.
    std::rethrow_exception(_cause);
  } catch (const AppException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString AppException::toString() const {
  const QString null = QStringLiteral("null");
  return QStringLiteral("AppException(type: AppExceptionType.") + appExceptionTypeName(_type) +
         QStringLiteral(", message: ") + _message + QStringLiteral(", statusCode: ") +
         (_statusCode ? QString::number(*_statusCode) : null) + QStringLiteral(", details: ") +
         _details.value_or(null) + QStringLiteral(", cause: ") + causeText().value_or(null) +
         QStringLiteral(")");
}

}  // namespace ferrowyn::ui
