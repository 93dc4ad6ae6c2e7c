// Renders the home page and the country selection inside the desktop shell into
// build/screenshots/ for review: both languages at 1280 x 720, and the small layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/features/countries/presentation/country_selection_screen.h"
#include "ui/features/home/presentation/home_screen.h"
#include "ui/features/vpn/presentation/widgets/connect_orb.h"
#include "ui/shared/shell/windows_desktop_shell.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui {
namespace {

using namespace std::chrono_literals;
using testing::DevServer;
using testing::FakeClock;
using testing::PageRenderer;
using testing::pumpUntil;
using testing::TickerRig;

constexpr QSize kLarge{1280, 720};
constexpr QSize kSmall{860, 600};

// One picture: the tunnel state the page takes once it has loaded, and how long the test's frames
// run before the image is saved. Rows that stop after settle get the large window and leave the
// keyboard alone.
struct Shot {
  const char* name;
  TunnelState state;
  std::chrono::milliseconds settle;
  QSize size = kLarge;
  bool keyboardOnOrb = false;
};

class HomeScreenshots : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  // A connected page differs in both region codes: HK stays as the connecting region while the
  // preferred one changes to SG. Idle leaves the connecting region empty.
  HomeScreenInputs inputsFor(TunnelState state) {
    HomeScreenInputs inputs;
    inputs.tunnelState = state;
    // Counted from the same fake clock the page is given, so the time left does not depend on the
    // day of the run.
    inputs.membershipExpiry = clock.nowUtc().addDays(23);
    inputs.preferredRegionCode = QStringLiteral("HK");
    if (state != TunnelState::idle) inputs.connectingRegionCode = QStringLiteral("HK");
    if (state == TunnelState::connected) inputs.preferredRegionCode = QStringLiteral("SG");
    inputs.busy = isBusyTunnelState(state);
    return inputs;
  }

  // Members are built in this order, and the repository needs the clock and the server's address
  // in its own initializer, so both must stay above it.
  DevServer server;
  FakeClock clock;
  CountriesRepository repository{clock, server.baseUrl()};
  TickerRig rig;
};

// Six home pictures and two of the country selection per language, 16 in all. A failed ASSERT ends
// the run for that language, while a failed save lets the remaining pictures go on.
TEST_P(HomeScreenshots, HomeAndCountrySelection) {
  PageRenderer renderer(QString::fromUtf8(GetParam()));
  const Shot shots[] = {
      {"home-idle", TunnelState::idle, 1000ms},
      // The water risen part of the way, the arc turning.
      {"home-connecting", TunnelState::connecting, 700ms},
      {"home-connected", TunnelState::connected, 3000ms},
      {"home-error", TunnelState::error, 0ms},
      {"home-connected-small", TunnelState::connected, 3000ms, kSmall},
      // Tab has put the keyboard on the orb: its ring shows.
      {"home-connected-keyboard", TunnelState::connected, 3000ms, kLarge, true},
  };
  for (const auto& shot : shots) {
    // Starts idle for every shot; the wanted state is set only after loading, so the settle time
    // counts from that change and not from the page's creation.
    auto* page = new HomeScreen(repository, rig.ticker, clock, {}, inputsFor(TunnelState::idle));
    WindowsDesktopShell shell(renderer.language(), page, {});
    renderer.render(shell, shot.size);
    ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
    page->setInputs(inputsFor(shot.state));
    if (shot.keyboardOnOrb) {
      shell.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&shell));
      page->orb()->setFocus(Qt::TabFocusReason);
      // Moves on with Tab and back with Backtab, the second key going to whichever widget holds
      // the focus by then, so the orb is reached by real key events.
      QTest::keyClick(page->orb(), Qt::Key_Tab);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      ASSERT_EQ(QApplication::focusWidget(), page->orb());
    }
    // With 0 ms the picture shows the page just as the new state left it.
    rig.frames->runFor(shot.settle);
    EXPECT_FALSE(renderer.save(shell, shot.size, shot.name).isEmpty()) << shot.name;
  }

  for (QSize size : {kLarge, kSmall}) {
    CountrySelectionScreen::Fields fields;
    fields.preferredCode = QStringLiteral("sg");
    auto* page = new CountrySelectionScreen(repository, rig.ticker, fields);
    WindowsDesktopShell::Fields shellFields;
    shellFields.selectedIndex = 1;
    WindowsDesktopShell shell(renderer.language(), page, shellFields);
    renderer.render(shell, size);
    ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(renderer.save(shell, size, size == kLarge ? "country-selection" : "country-selection-small")
                     .isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HomeScreenshots, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
