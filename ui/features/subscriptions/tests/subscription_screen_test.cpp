#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStackedLayout>
#include <optional>

#include "ui/core/localization/translate.h"
#include "ui/core/testing/dev_server.h"
#include "ui/core/testing/event_loop.h"
#include "ui/core/testing/fake_clock.h"
#include "ui/core/testing/fake_secure_store.h"
#include "ui/features/subscriptions/data/subscription_repository.h"
#include "ui/features/subscriptions/presentation/subscription_screen.h"
#include "ui/shared/background/shanshui_background.h"
#include "ui/core/testing/ticker_rig.h"
#include "ui/shared/testing/page_renderer.h"

namespace ferrowyn::ui {
namespace {

using testing::DevServer;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::PageRenderer;
using testing::pumpUntil;

const std::string kPlans = "/api/v1/plans";
const std::string kFourPlans = R"({"data":[
  {"id":"week","name":"周卡","duration_days":7,"price_cents":199,"currency":"USDT"},
  {"id":"month","name":"月卡","duration_days":30,"price_cents":599,"currency":"USDT"},
  {"id":"quarter","name":"季卡","duration_days":90,"price_cents":1599,"currency":"USDT"},
  {"id":"year","name":"年卡","duration_days":365,"price_cents":5499,"currency":"USDT"}]})";

// The page over the still landscape, as the home flow shows it.
class Backdrop : public QWidget {
 public:
  Backdrop(Ticker& ticker, QWidget* page) {
    auto* layers = new QStackedLayout(this);
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(page);
    layers->addWidget(new ShanshuiBackground(ticker, false, this));
    page->raise();
  }
};

class SubscriptionScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  std::unique_ptr<SubscriptionScreen> makeScreen(PageRenderer& renderer) {
    return std::make_unique<SubscriptionScreen>(
        repository,
        [this](SubscriptionPlan plan) -> QCoro::Task<void> {
          chosen = plan;
          co_return;
        },
        [] {}, [this] { ++orderListOpened; }, renderer.language(), &rig.ticker);
  }

  static QStringList cardNames(QWidget& page) {
    QStringList names;
    for (auto* button : page.findChildren<QPushButton*>()) {
      if (button->isVisibleTo(&page) && button->accessibleName().contains(QLatin1String("USDT"))) {
        names.append(button->accessibleName());
      }
    }
    return names;
  }

  DevServer server;
  FakeSecureStore store;
  FakeClock clock;
  SubscriptionRepository repository{store, clock, server.baseUrl()};
  testing::TickerRig rig;
  std::optional<SubscriptionPlan> chosen;
  int orderListOpened = 0;
};

TEST_P(SubscriptionScreenTest, FourPlansWithSealsAndATapSubscribes) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  server.script({.method = "GET", .path = kPlans, .body = kFourPlans});
  auto screen = makeScreen(renderer);
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  ASSERT_EQ(cardNames(*screen).size(), 4);
  {
    Backdrop framed(rig.ticker, screen.get());
    renderer.save(framed, {1280, 720}, QStringLiteral("plans"));
    renderer.save(framed, {720, 540}, QStringLiteral("plans-small"));
    screen->setParent(nullptr);
  }

  QPushButton* year = nullptr;
  for (auto* button : screen->findChildren<QPushButton*>()) {
    if (button->accessibleName().contains(QLatin1String("54.99"))) year = button;
  }
  ASSERT_NE(year, nullptr);
  year->click();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "year");
  for (auto* button : screen->findChildren<QPushButton*>()) {
    if (button->accessibleName() == i18n::tr(QStringLiteral("我的订单 · 继续付款"))) button->click();
  }
  EXPECT_EQ(orderListOpened, 1);
}

TEST_P(SubscriptionScreenTest, AnEmptyListStaysWhileRetryingAndAFailureShowsProgressOnRetry) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  server.script({.method = "GET", .path = kPlans, .body = R"({"data":[]})"});
  auto screen = makeScreen(renderer);
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  const QString empty = screen->errorText();
  EXPECT_FALSE(empty.isEmpty());
  {
    Backdrop framed(rig.ticker, screen.get());
    renderer.save(framed, {1280, 720}, QStringLiteral("plans-empty"));
    screen->setParent(nullptr);
  }

  server.script({.method = "GET", .path = kPlans, .status = 500, .body = "{}", .delay_ms = 300});
  screen->reload();
  EXPECT_TRUE(screen->isLoading());
  EXPECT_EQ(screen->errorText(), empty) << "the empty list's text stays until the answer";
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  EXPECT_FALSE(screen->plans());
  EXPECT_NE(screen->errorText(), empty);
  {
    Backdrop framed(rig.ticker, screen.get());
    renderer.save(framed, {1280, 720}, QStringLiteral("plans-failed"));
    screen->setParent(nullptr);
  }

  screen->reload();
  EXPECT_EQ(screen->errorText(), QString()) << "a retry after a failure shows the progress ring";
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  EXPECT_GE(cardNames(*screen).size(), 1);
}

TEST_P(SubscriptionScreenTest, OnlyTheNewestRequestCounts) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  server.script({.method = "GET", .path = kPlans, .body = kFourPlans, .delay_ms = 400});
  auto screen = makeScreen(renderer);
  // The first request must have taken the slow answer before the second is sent.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kPlans) == 1; }));
  server.script({.method = "GET", .path = kPlans, .body = R"({"data":[]})"});
  screen->reload();
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kPlans) == 2 && !screen->isLoading(); }));
  EXPECT_TRUE(screen->plans() && screen->plans()->isEmpty());
  // The first, slower answer arrives later and changes nothing.
  pumpUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_TRUE(screen->plans() && screen->plans()->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, SubscriptionScreenTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
