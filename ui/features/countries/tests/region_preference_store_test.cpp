/*
 * Checks how the chosen region code is kept in secure storage, using a fake store that can be told
 * to fail. Codes are trimmed but keep their case, blanks count as no code, and storage failures do
 * not reach the caller in either direction.
 */
#include "ui/features/countries/data/region_preference_store.h"

#include <gtest/gtest.h>

#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeSecureStore;
using testing::runTask;

class RegionPreferenceStoreTest : public ::testing::Test {
 protected:
  FakeSecureStore secure;
  // Built from the fake, so it has to be declared after it.
  RegionPreferenceStore store{secure};
  const QString key = QStringLiteral("selected_region_code");
};

TEST_F(RegionPreferenceStoreTest, ReadsTheStoredCodeTrimmedInItsOwnCase) {
  const std::pair<QString, std::optional<QString>> cases[] = {
      {"  hk \t", QStringLiteral("hk")},
      {"SG", QStringLiteral("SG")},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stored, expected] : cases) {
    secure.values()[key] = stored;
    EXPECT_EQ(runTask(store.readSelectedRegion()), expected) << stored.toStdString();
  }
  // Here the key is absent, unlike the blank values above; both read as no code.
  secure.values().clear();
  EXPECT_EQ(runTask(store.readSelectedRegion()), std::nullopt);
}

TEST_F(RegionPreferenceStoreTest, AFailedReadGivesNone) {
  // A valid value is stored first, so the empty result can only come from the failing read.
  secure.values()[key] = "US";
  secure.failReads(key);
  EXPECT_EQ(runTask(store.readSelectedRegion()), std::nullopt);
}

TEST_F(RegionPreferenceStoreTest, WritesTheTrimmedCodeAndNothingForABlankOne) {
  runTask(store.writeSelectedRegion(" jp "));
  EXPECT_EQ(secure.value(key), QStringLiteral("jp"));
  EXPECT_EQ(secure.writeCount(key), 1);

  runTask(store.writeSelectedRegion("  "));
  runTask(store.writeSelectedRegion(""));
  EXPECT_EQ(secure.value(key), QStringLiteral("jp"));
  // The count is still 1, so the blank codes caused no write at all. The value alone would not
  // rule out a second write of jp.
  EXPECT_EQ(secure.writeCount(key), 1);
}

TEST_F(RegionPreferenceStoreTest, AFailedWriteIsDropped) {
  secure.failWrites(key);
  EXPECT_NO_THROW(runTask(store.writeSelectedRegion("HK")));
  // Shows that the write did fail, so the missing exception above means something.
  EXPECT_FALSE(secure.contains(key));
}

}  // namespace
}  // namespace ferrowyn::ui
