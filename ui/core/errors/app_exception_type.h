#pragma once

#include <QString>

namespace ferrowyn::ui {

enum class AppExceptionType { network, api, unauthorized, storage, unexpected };

// The value's name ("network", "api", ...), also shown as an error code.
QString appExceptionTypeName(AppExceptionType type);

}  // namespace ferrowyn::ui
