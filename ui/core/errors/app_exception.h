#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

#include "ui/core/errors/app_exception_type.h"

namespace ferrowyn::ui {

// The UI application's one error type: what pages show, and why it happened.
class AppException : public std::exception {
 public:
  AppException(AppExceptionType type, QString message, std::optional<int> statusCode = std::nullopt,
               std::optional<QString> details = std::nullopt, std::exception_ptr cause = nullptr);

  AppExceptionType type() const { return _type; }
  const QString& message() const { return _message; }
  std::optional<int> statusCode() const { return _statusCode; }
  const std::optional<QString>& details() const { return _details; }
  std::exception_ptr cause() const { return _cause; }
  // The cause's own text, or none without a cause.
  std::optional<QString> causeText() const;

  // "AppException(type: AppExceptionType.<name>, message: ..., statusCode: ..., details: ...,
  // cause: ...)"
  QString toString() const;
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  AppExceptionType _type;
  QString _message;
  std::optional<int> _statusCode;
  std::optional<QString> _details;
  std::exception_ptr _cause;
  std::string _what;
};

}  // namespace ferrowyn::ui
