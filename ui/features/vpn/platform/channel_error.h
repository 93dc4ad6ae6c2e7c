#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

#include "native/channel/encodable_value.h"

namespace ferrowyn::ui {

// The error form of the VPN method channel: made by the runner, or by the bridge itself for
// "invalid_tunnel_state" and "disconnect_required". The connection controller keeps it as the
// cause of its AppException, so the home flow can still show the code.
class ChannelError : public std::runtime_error {
 public:
  ChannelError(QString code, std::optional<QString> message, EncodableValue details = {})
      : std::runtime_error(
            (code + QStringLiteral(": ") + message.value_or(QString())).toStdString()),
        _code(std::move(code)),
        _message(std::move(message)),
        _details(std::move(details)) {}

  const QString& code() const { return _code; }
  const std::optional<QString>& message() const { return _message; }
  const EncodableValue& details() const { return _details; }

 private:
  QString _code;
  std::optional<QString> _message;
  EncodableValue _details;
};

// The other end has no handler for the method.
class ChannelNotImplementedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ferrowyn::ui
