/*
 * Checks how InstallationIdentity reads or makes the device id kept under "vpn_device_id", using a
 * fake secure store that counts writes and can be made to fail them. Each test starts from an
 * empty store and looks at both the returned id and what the store holds afterwards.
 */
#include "ui/core/device/installation_identity.h"

#include <gtest/gtest.h>

#include <QUuid>

#include "ui/core/storage/secure_store_error.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeSecureStore;
using testing::runTask;

TEST(InstallationIdentity, SimultaneousCallsOnAFreshInstallationMakeOneId) {
  FakeSecureStore store;
  InstallationIdentity identity(store);
  auto first = identity.readOrCreate();
  // Started before the first call's result is taken, so both calls meet an empty store; without
  // sharing or queueing, each could make and write its own id.
  auto second = identity.readOrCreate();
  const QString a = runTask(std::move(first));
  const QString b = runTask(std::move(second));
  EXPECT_EQ(a, b);
  EXPECT_EQ(store.writeCount(QStringLiteral("vpn_device_id")), 1);
  // 36 characters is a UUID without braces: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(a.size(), 36);
  EXPECT_EQ(QUuid::fromString(a).version(), QUuid::Random);
  EXPECT_EQ(store.value(QStringLiteral("vpn_device_id")), a);
}

TEST(InstallationIdentity, KeepsAStoredIdAndReplacesAnEmptyOne) {
  FakeSecureStore store;
  InstallationIdentity identity(store);
  store.values().insert(QStringLiteral("vpn_device_id"), QStringLiteral("kept-id"));
  EXPECT_EQ(runTask(identity.readOrCreate()), QStringLiteral("kept-id"));

  store.values().insert(QStringLiteral("vpn_device_id"), QString());
  const QString made = runTask(identity.readOrCreate());
  EXPECT_EQ(made.size(), 36);
  EXPECT_EQ(store.value(QStringLiteral("vpn_device_id")), made);
}

TEST(InstallationIdentity, AFailedWriteFailsTheCallButNotTheNextOne) {
  FakeSecureStore store;
  InstallationIdentity identity(store);
  store.failWrites(QStringLiteral("vpn_device_id"));
  auto failing = identity.readOrCreate();
  // Started before the first failure is collected, so it fails as well. The call after heal()
  // succeeds, which shows that the failure is not remembered.
  auto later = identity.readOrCreate();
  EXPECT_THROW(runTask(std::move(failing)), SecureStoreError);
  EXPECT_THROW(runTask(std::move(later)), SecureStoreError);
  EXPECT_FALSE(store.contains(QStringLiteral("vpn_device_id")));
  store.heal();
  EXPECT_EQ(runTask(identity.readOrCreate()).size(), 36);
}

}  // namespace
}  // namespace ferrowyn::ui
