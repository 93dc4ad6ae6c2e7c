#pragma once

#include <QString>

#include "ui/core/config/connection_modes.h"

namespace ferrowyn::ui {

// The routing mode is stored under "windows_routing_mode" and sent as "routing_mode", the
// capture mode under "windows_capture_mode" and as "capture_mode", both by name.
inline const QString kRoutingModeStoreKey = QStringLiteral("windows_routing_mode");
inline const QString kCaptureModeStoreKey = QStringLiteral("windows_capture_mode");

QString routingModeName(MihomoRoutingMode mode);
QString captureModeName(WindowsCaptureMode mode);
// A stored text names a mode only when it matches exactly; anything else is the default.
MihomoRoutingMode storedRoutingMode(const QString& text);
WindowsCaptureMode storedCaptureMode(const QString& text);

}  // namespace ferrowyn::ui
