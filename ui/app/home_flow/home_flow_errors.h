#pragma once

#include <QString>
#include <exception>

#include "ui/features/countries/domain/country_summary.h"

namespace ferrowyn::ui {

// The name a new connection controller is given: Hong Kong, Singapore and the United States
// by their translated names (the code in any letter case), any other country by the server's.
QString _displayRegionName(const CountrySummary& country);

// The code shown in a failure: a channel error's own code (also as the cause of an
// AppException), else the exception's HTTP status, else its type's name; "state_error" for a
// state error; the type's name for anything else.
QString _errorCode(const std::exception_ptr& error);
// The text shown in a failure, as it came (never translated).
QString _errorMessage(const std::exception_ptr& error);

// "连接失败（错误码：{0}）{1}" of both, translated.
QString connectionFailureText(const std::exception_ptr& error);

}  // namespace ferrowyn::ui
