/*
 * Tests the update controller's decisions without network or real time: when a check fetches, what
 * it reports and how long a dismissal holds. The fixture supplies the installed build, the
 * release, the store and the clock as replaceable values, and the tests move the clock between
 * checks. Two separate limits are at work, a six-hour throttle on automatic checks and a one-day
 * dismissal per version, so many steps first pass the throttle in order to see the dismissal
 * alone.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <stdexcept>

#include "ui/core/async/operation_cancelled.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/updates/presentation/update_controller.h"

namespace ferrowyn::ui {
namespace {

using testing::FakeSecureStore;
using testing::runTask;

// A controller whose release, time and installed build the test sets.
class UpdateControllerTest : public ::testing::Test {
 protected:
  // The callbacks read the fixture's fields at call time, so a test can change a value between two
  // checks on the same controller.
  UpdateControllerTest()
      : controller(UpdateController::Collaborators{
            [this] { return InstalledVersion{"1.0.0", installedBuild}; },
            [this]() -> QCoro::Task<AppRelease> {
              // Counted before the throws, so failed and cancelled fetches are included.
              ++fetches;
              if (fetchFails) throw std::runtime_error("offline");
              if (fetchCancelled) throw OperationCancelled();
              co_return AppRelease{"1.1.0", releaseCode, {}};
            },
            &store, [this] { return now; }}) {}

  UpdateResult check(bool force = false) { return runTask(controller.check(force)); }
  void later(qint64 minutes) { now = now.addSecs(minutes * 60); }

  QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
  int64_t installedBuild = 20;
  int64_t releaseCode = 21;
  bool fetchFails = false;
  bool fetchCancelled = false;
  int fetches = 0;
  FakeSecureStore store;
  // Declared last, so it is built after the values it uses and destroyed before the store it
  // points to.
  UpdateController controller;
};

// Release 21 against build 20 is available, 20 against 20 is current. The second check is forced
// because the clock has not moved and the throttle would skip it.
TEST_F(UpdateControllerTest, ANewerCodeIsAvailableAndTheSameCodeIsCurrent) {
  EXPECT_EQ(check(), UpdateResult::available);
  releaseCode = 20;
  EXPECT_EQ(check(true), UpdateResult::current);
  EXPECT_FALSE(controller.isChecking());
  ASSERT_TRUE(controller.installedVersion());
  EXPECT_EQ(controller.installedVersion()->versionName, "1.0.0");
}

// The first check runs at 9:00. At 14:59 an automatic one is a minute too early, while two forced
// ones both fetch, making three. They also restart the interval, so the next automatic fetch, the
// fourth, comes at 20:59.
TEST_F(UpdateControllerTest, AutomaticChecksRunAtMostEverySixHoursAndManualOnesAlways) {
  EXPECT_EQ(check(), UpdateResult::available);
  later(6 * 60 - 1);
  EXPECT_EQ(check(), UpdateResult::skipped);
  EXPECT_EQ(check(true), UpdateResult::available);
  EXPECT_EQ(check(true), UpdateResult::available);
  EXPECT_EQ(fetches, 3);
  later(6 * 60);  // six hours after the last (manual) check started
  EXPECT_EQ(check(), UpdateResult::available);
  EXPECT_EQ(fetches, 4);
}

// The failure at 9:00 still blocks the automatic check at 10:00. Moving the clock back a day puts
// now 23 hours before the last attempt; without handling for that, checks would stay blocked until
// the clock caught up.
TEST_F(UpdateControllerTest, AFailedCheckCountsForTheThrottleAndAClockSetBackDoesNot) {
  fetchFails = true;
  EXPECT_EQ(check(), UpdateResult::failed);
  later(60);
  EXPECT_EQ(check(), UpdateResult::skipped);
  fetchFails = false;
  later(-24 * 60);  // the clock went back a day
  EXPECT_EQ(check(), UpdateResult::available);
}

// The client's owner went away under the fetch: the awaiter sees that, not a failed check.
TEST_F(UpdateControllerTest, ACancelledFetchIsNoFailedCheck) {
  int notices = 0;
  QObject::connect(&controller, &UpdateController::changed, [&] { ++notices; });
  fetchCancelled = true;
  EXPECT_THROW(check(true), OperationCancelled);
  EXPECT_EQ(notices, 1);  // only the start of the check
  // The checking flag must be cleared although the check ended by an exception, and the next
  // forced check must work normally.
  EXPECT_FALSE(controller.isChecking());
  fetchCancelled = false;
  EXPECT_EQ(check(true), UpdateResult::available);
}

// Version 21 is dismissed at 9:00 and held back at 15:00. Version 22 comes through at 21:00
// because the dismissal names code 21 only, and 21 itself returns at 9:00 the next day, after 6 +
// 6 + 12 hours.
TEST_F(UpdateControllerTest, ADismissedVersionWaitsADayButAHigherOneComesAtOnce) {
  EXPECT_EQ(check(), UpdateResult::available);
  runTask(controller.dismiss());
  const auto record = nlohmann::json::parse(store.value(UpdateController::kDismissalKey).toStdString());
  EXPECT_EQ(record["code"], 21);
  // The time is stored as local time with milliseconds and no zone offset.
  EXPECT_EQ(record["at"], "2026-12-16T09:00:00.000");

  later(6 * 60);
  EXPECT_EQ(check(), UpdateResult::skipped);
  EXPECT_EQ(check(true), UpdateResult::available);  // manual ignores the dismissal
  releaseCode = 22;
  later(6 * 60);
  EXPECT_EQ(check(), UpdateResult::available);
  releaseCode = 21;
  later(12 * 60);  // 24 h after the dismissal
  EXPECT_EQ(check(), UpdateResult::available);
}

// The first record was dismissed at 8:00, an hour before now, so it holds. The others lack a
// usable code or time and must lead to an offer rather than an error.
TEST_F(UpdateControllerTest, AStoredDismissalIsReadOnceAndBrokenRecordsAreIgnored) {
  const struct {
    const char* stored;
    UpdateResult result;
  } cases[] = {
      {R"({"code":21,"at":"2026-12-16T08:00:00"})", UpdateResult::skipped},
      {R"({"code":21,"at":"yesterday"})", UpdateResult::available},  // code kept, time not
      {R"({"code":"21","at":"2026-12-16T08:00:00"})", UpdateResult::available},
      {R"({"code":21})", UpdateResult::available},
      {R"([21])", UpdateResult::available},
      {"not json", UpdateResult::available},
  };
  for (const auto& c : cases) {
    FakeSecureStore freshStore;
    freshStore.values()[UpdateController::kDismissalKey] = c.stored;
    // A new controller for each record has no earlier check, so a skip can come only from the
    // stored dismissal and not from the throttle.
    UpdateController fresh({[] { return InstalledVersion{"1.0.0", 20}; },
                            []() -> QCoro::Task<AppRelease> { co_return AppRelease{"1.1.0", 21, {}}; },
                            &freshStore, [this] { return now; }});
    EXPECT_EQ(runTask(fresh.check(false)), c.result) << c.stored;
  }
  // A store that cannot be read counts as holding no dismissal.
  store.failReads(UpdateController::kDismissalKey);
  EXPECT_EQ(check(), UpdateResult::available);
}

TEST_F(UpdateControllerTest, AFailedDismissalWriteStillHoldsForThisRun) {
  store.failWrites(UpdateController::kDismissalKey);
  EXPECT_EQ(check(), UpdateResult::available);
  runTask(controller.dismiss());
  // Six hours pass the throttle, so this skip shows that the dismissal was kept in memory despite
  // the failed write.
  later(6 * 60);
  EXPECT_EQ(check(), UpdateResult::skipped);
}

// The version "1.0.0+dev" makes the installed-version callback throw, which the check turns into a
// failed result. After dispose() even a forced check ends as skipped, with no fetch and no change
// signal.
TEST_F(UpdateControllerTest, ABadBuildNumberFailsAndADisposedControllerSkips) {
  UpdateController broken({[]() -> InstalledVersion {
                             return InstalledVersion::fromProductVersion("1.0.0+dev");
                           },
                           []() -> QCoro::Task<AppRelease> { co_return AppRelease{}; }, &store,
                           [this] { return now; }});
  EXPECT_EQ(runTask(broken.check(true)), UpdateResult::failed);

  int notices = 0;
  QObject::connect(&controller, &UpdateController::changed, [&] { ++notices; });
  controller.dispose();
  EXPECT_EQ(check(true), UpdateResult::skipped);
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(notices, 0);
}

}  // namespace
}  // namespace ferrowyn::ui
