/*
 * Turns the server's device list into typed values. The snapshot checks the outer object and has
 * each entry parsed in turn, so one malformed entry makes the whole list fail with FormatError.
 * Required members are strict, while flags and the device name have defaults.
 */
#include "ui/features/devices/domain/device_snapshot.h"

#include <string_view>

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/iso_date_time.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// Only a JSON true counts: a missing member, null, 1 or "true" all give false without an error.
bool isTrue(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  return it != json.end() && it->is_boolean() && it->get<bool>();
}

std::optional<QDateTime> dateTime(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  // A missing member and an explicit null both mean that the time is not known.
  if (it == json.end() || it->is_null()) return std::nullopt;
  // Any other kind is written out as text first, which then fails to parse.
  const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  return parseIsoDateTime(QString::fromStdString(text));
}

}  // namespace

BoundDevice BoundDevice::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("Malformed device list.");
  const auto id = json.find("device_id");
  if (id == json.end() || !id->is_string()) throw FormatError("Malformed device list.");
  BoundDevice device;
  device.deviceId = QString::fromStdString(id->get<std::string>());
  // The default goes in first and is replaced only by a name with visible characters. Trimming
  // serves the test alone: " Mac " is stored with its blanks.
  device.deviceName = QStringLiteral("设备");
  const auto name = json.find("device_name");
  if (name != json.end() && !name->is_null()) {
    if (!name->is_string()) throw FormatError("Malformed device list.");
    const QString text = QString::fromStdString(name->get<std::string>());
    if (!text.trimmed().isEmpty()) device.deviceName = text;
  }
  device.isCurrent = isTrue(json, "is_current");
  device.removalPending = isTrue(json, "removal_pending");
  device.createdAt = dateTime(json, "created_at");
  device.lastSeenAt = dateTime(json, "last_seen_at");
  return device;
}

DeviceSnapshot DeviceSnapshot::fromJson(const Json& json) {
  const auto max = json.find("max_devices");
  const auto devices = json.find("devices");
  // Looking up a key in something other than an object finds nothing, so such input ends here too.
  // A number written as 3.0 is a float and is refused.
  if (max == json.end() || !max->is_number_integer() || devices == json.end() ||
      !devices->is_array()) {
    throw FormatError("Malformed device list.");
  }
  DeviceSnapshot snapshot;
  // Values above the signed maximum, from 9223372036854775808 on, would not survive the conversion
  // to int64_t below, so they are refused first.
  if (max->is_number_unsigned() && max->get<uint64_t>() > INT64_MAX) {
    throw FormatError("Malformed device list.");
  }
  snapshot.maxDevices = max->get<int64_t>();
  for (const Json& entry : *devices) snapshot.devices.append(BoundDevice::fromJson(entry));
  return snapshot;
}

}  // namespace ferrowyn::ui
