// The selection page inside the home flow while a connection is kept: the flow refreshes the
// controller every 2 s and redraws its page on every notice.

#include <QCoreApplication>
#include <QPointer>
#include <vector>

#include "ui/app/home_flow/tests/home_flow_fixture.h"
#include "ui/features/countries/presentation/country_row.h"
#include "ui/features/countries/presentation/country_selection_screen.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::pumpUntil;

class CountrySelectionWhileConnectedTest : public testing::HomeFlowTest {};

TEST_F(CountrySelectionWhileConnectedTest, TheRowsOutliveTheControllersRefreshes) {
  signIn();
  AuthenticatedHomeFlow& f = open();
  tapOrb();
  runCountdown();
  ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
  ASSERT_TRUE(waitForQuickConnectEnd());
  navigate(1);
  ASSERT_TRUE(pumpUntil([&] { return f.state().step == HomeFlowStep::countrySelection; }));
  auto* selection = qobject_cast<CountrySelectionScreen*>(f.page());
  ASSERT_NE(selection, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !selection->isLoading(); }));
  const std::vector<CountryRow*> rows = selection->rows();
  ASSERT_GE(rows.size(), 2u);
  std::vector<QPointer<CountryRow>> alive(rows.begin(), rows.end());

  // A press before the refreshes and the release after them make one click.
  QTest::mousePress(rows[1], Qt::LeftButton);
  const int readsBefore = runner.count(testing::method::kGetTunnelState);
  for (auto elapsed = 0ms; elapsed < 5s; elapsed += 500ms) {
    clock.advance(500ms);
    drainEvents();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_GE(runner.count(testing::method::kGetTunnelState), readsBefore + 2);
  ASSERT_EQ(f.page(), selection);
  EXPECT_EQ(selection->rows(), rows);
  for (const QPointer<CountryRow>& row : alive) EXPECT_FALSE(row.isNull());

  const QString code = rows[1]->country().code();
  QTest::mouseRelease(rows[1], Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return f.state().preferredRegionCode == code; }));
}

}  // namespace
}  // namespace ferrowyn::ui
