// The flow's pages as the user sees them, into build/screenshots/ for review: the home page
// idle, counting down and connected, and the account page, in both languages at 1280 x 720 and
// at the small layout.
#include <gtest/gtest.h>

#include "ui/app/home_flow/tests/home_flow_fixture.h"
#include "ui/core/testing/event_loop.h"
#include "ui/shared/background/shanshui_still_builder.h"

namespace ferrowyn::ui {
namespace {

using testing::pumpUntil;

constexpr QSize kLarge{1280, 720};
constexpr QSize kSmall{860, 600};

class HomeFlowScreenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(HomeFlowScreenshots, HomeAndAccount) {
  for (const QSize size : {kLarge, kSmall}) {
    const QString suffix = size == kLarge ? QString() : QStringLiteral("-small");
    testing::HomeFlowFixture fixture(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(fixture.serverOk());
    fixture.signIn();
    fixture.navigator.resize(size);
    AuthenticatedHomeFlow& f = fixture.open();
    const auto save = [&](const char* name) {
      EXPECT_FALSE(fixture.renderer.save(fixture.navigator, size, QString::fromLatin1(name) + suffix)
                       .isEmpty())
          << name;
    };
    fixture.rig.frames->runFor(std::chrono::milliseconds(1000));
    save("home-flow-idle");

    fixture.tapOrb();
    ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 3; }));
    fixture.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 2; }));
    fixture.rig.frames->runFor(std::chrono::milliseconds(700));
    save("home-flow-countdown");

    fixture.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return f.state().countdown == 1; }));
    fixture.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return f.homeTunnelState() == TunnelState::connected; }));
    ASSERT_TRUE(fixture.waitForQuickConnectEnd());
    // The landscape clears once the picture its reveal starts with has come from its worker.
    ASSERT_TRUE(ShanshuiStillBuilder::waitForBuilds(60000));
    testing::drainEvents();
    fixture.rig.frames->runFor(std::chrono::milliseconds(3000));
    save("home-flow-connected");

    QTest::mouseClick(fixture.home()->topBar()->menuButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return fixture.account() != nullptr; }));
    fixture.rig.frames->runFor(std::chrono::milliseconds(500));
    save("home-flow-account");
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HomeFlowScreenshots, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
