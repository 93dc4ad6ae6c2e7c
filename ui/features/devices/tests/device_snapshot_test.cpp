/*
 * Checks how DeviceSnapshot::fromJson reads a device list, and where it draws the line between
 * tolerating a value and rejecting the list. Odd optional fields fall back to a default, while a
 * wrong limit, list, id or name type throws FormatError.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/core/errors/format_error.h"
#include "ui/features/devices/domain/device_snapshot.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

TEST(DeviceSnapshotTest, NamesFlagsAndDates) {
  // A last_seen_at that is a number counts as no date and does not fail the list.
  const DeviceSnapshot snapshot = DeviceSnapshot::fromJson(Json::parse(R"({"max_devices":2,
    "devices":[{"device_id":"a","device_name":"  办公室 PC  ","is_current":true,
                "created_at":"2026-12-01T08:00:00Z","last_seen_at":12},
               {"device_id":"b","device_name":"   ","is_current":"true","removal_pending":true},
               {"device_id":"c","device_name":null}]})"));
  EXPECT_EQ(snapshot.maxDevices, 2);
  ASSERT_EQ(snapshot.devices.size(), 3);
  // Spaces around a real name are kept; only a blank or null name is replaced by the default.
  EXPECT_EQ(snapshot.devices[0].deviceName, "  办公室 PC  ");
  EXPECT_TRUE(snapshot.devices[0].isCurrent);
  EXPECT_TRUE(snapshot.devices[0].createdAt);
  EXPECT_FALSE(snapshot.devices[0].lastSeenAt);
  EXPECT_EQ(snapshot.devices[1].deviceName, "设备");
  EXPECT_FALSE(snapshot.devices[1].isCurrent);  // the text "true" is not the value true
  EXPECT_TRUE(snapshot.devices[1].removalPending);
  EXPECT_EQ(snapshot.devices[2].deviceName, "设备");
}

// Each body breaks one thing, from a missing limit to a numeric name. One bad entry rejects the
// whole list, so no partial snapshot comes back.
TEST(DeviceSnapshotTest, ABrokenListFailsAsAWhole) {
  for (const char* body : {
           R"({"devices":[]})",
           R"({"max_devices":"2","devices":[]})",
           R"({"max_devices":2})",
           R"({"max_devices":2,"devices":[1]})",
           R"({"max_devices":2,"devices":[{"device_name":"x"}]})",
           R"({"max_devices":2,"devices":[{"device_id":7}]})",
           R"({"max_devices":2,"devices":[{"device_id":"a","device_name":5}]})",
       }) {
    EXPECT_THROW(DeviceSnapshot::fromJson(Json::parse(body)), FormatError) << body;
  }
}

}  // namespace
}  // namespace ferrowyn::ui
