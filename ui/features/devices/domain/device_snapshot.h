#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace ferrowyn::ui {

// One device bound to the account.
struct BoundDevice {
  QString deviceId;
  // "设备" when the server sends no name or only blanks.
  QString deviceName;
  bool isCurrent = false;
  // The server has not confirmed an earlier removal; the device still holds a slot.
  bool removalPending = false;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> lastSeenAt;

  // Throws FormatError for a missing id or a name of another kind than text.
  static BoundDevice fromJson(const nlohmann::ordered_json& json);
};

struct DeviceSnapshot {
  int64_t maxDevices = 0;
  QList<BoundDevice> devices;

  // Throws FormatError unless "max_devices" is an integer and "devices" a list of objects.
  static DeviceSnapshot fromJson(const nlohmann::ordered_json& json);
};

}  // namespace ferrowyn::ui
