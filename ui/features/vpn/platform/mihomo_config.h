#pragma once

#include <QString>

namespace ferrowyn::ui {

// How mihomo routes traffic; stored under "windows_routing_mode" and sent as "routing_mode" by
// name ("smart", "global").
enum class MihomoRoutingMode { smart, global };
// How traffic reaches mihomo; stored under "windows_capture_mode" and sent as "capture_mode" by
// name ("systemProxy", "tun").
enum class WindowsCaptureMode { systemProxy, tun };

inline const QString kRoutingModeStoreKey = QStringLiteral("windows_routing_mode");
inline const QString kCaptureModeStoreKey = QStringLiteral("windows_capture_mode");

QString routingModeName(MihomoRoutingMode mode);
QString captureModeName(WindowsCaptureMode mode);
// A stored text names a mode only when it matches exactly; anything else is the default.
MihomoRoutingMode storedRoutingMode(const QString& text);
WindowsCaptureMode storedCaptureMode(const QString& text);

}  // namespace ferrowyn::ui
