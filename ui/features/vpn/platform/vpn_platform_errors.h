#pragma once

#include <QString>
#include <exception>

#include "ui/core/errors/app_exception.h"
#include "ui/features/vpn/platform/channel_error.h"

namespace ferrowyn::ui {

// What a failure out of the bridge becomes for the pages: an AppException passes unchanged; a
// channel error, a format error and anything else become type unexpected with the error as
// cause (a channel error's code stays reachable there). No status code is set.
AppException vpnAppException(std::exception_ptr error, const QString& fallback);

// The channel error's trimmed message and its trimmed text details, joined by a line break when
// both are present and differ; either alone; else the fallback. Blank texts count as absent.
QString _platformErrorMessage(const ChannelError& error, const QString& fallback);

}  // namespace ferrowyn::ui
