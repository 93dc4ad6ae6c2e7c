/*
 * Builds the subscription screen on the dev server's plans and checks, in Chinese and English,
 * what the cards show and how the screen moves between loading, empty, failed and loaded. Cards
 * are found and read through their accessible names and descriptions. A test scripts an answer
 * before the request that should take it, then pumps the event loop until the screen has stopped
 * loading. Several tests also save renderings of the page over the landscape.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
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
#include "ui/shared/theme/icons.h"

namespace ferrowyn::ui {
namespace {

using testing::DevServer;
using testing::FakeClock;
using testing::FakeSecureStore;
using testing::PageRenderer;
using testing::pumpUntil;

const std::string kPlans = "/api/v1/plans";
// Plans beyond the dev server's seed: one in the band that shows its own name, and a year whose
// name is also a band title.
const std::string kLongPlans = R"({"data":[
  {"id":"half","name":"半年会员","duration_days":180,"price_cents":2999,"currency":"USDT"},
  {"id":"year","name":"12个月","duration_days":365,"price_cents":5499,"currency":"USDT"}]})";

// The page over the still landscape, as the home flow shows it.
class Backdrop : public QWidget {
 public:
  // Adding the page to the layout makes this widget its parent, so a page still inside is deleted
  // together with the backdrop.
  Backdrop(Ticker& ticker, QWidget* page) {
    auto* layers = new QStackedLayout(this);
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(page);
    layers->addWidget(new ShanshuiBackground(ticker, false, this));
    // The landscape was added after the page; raising the page keeps it in front.
    page->raise();
  }
};

// The parameter is the language code handed to PageRenderer, whose language the screen then uses.
class SubscriptionScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

  // Creating the screen already sends the first plan request, so a scripted answer has to be in
  // place before this call. The callbacks write into the fixture: a choice is kept in chosen and
  // each opening of the order list is counted.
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
      // isVisibleTo asks whether the button would show if the page did, so it also works while the
      // page is not on screen. "USDT" in the name tells plan cards from the other buttons.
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

// The title and tagline a card shows, from its accessible texts.
struct CardTexts {
  QString title;
  QString poem;
};

// The title is the name's first part before " · ", and the tagline is the first line of the
// description. A text without the separator comes back whole.
CardTexts cardTexts(QPushButton& card) {
  return {card.accessibleName().section(QStringLiteral(" · "), 0, 0),
          card.accessibleDescription().section(QLatin1Char('\n'), 0, 0)};
}

// The currency is part of the match because prices can end alike: "USDT 5.99" does not match a
// card ending in "USDT 15.99", while "5.99" alone would. Gives null when no card fits.
QPushButton* cardOf(QWidget& page, const QString& price) {
  for (auto* button : page.findChildren<QPushButton*>()) {
    if (button->accessibleName().endsWith(QStringLiteral("USDT ") + price)) return button;
  }
  return nullptr;
}

// The seeded plans are named like their band titles ("1周", "1个月", "3个月"); the name must not
// stand in for the translated title or replace the tagline.
TEST_P(SubscriptionScreenTest, TheSeededPlansShowTheirBandTitlesAndTaglines) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  auto screen = makeScreen(renderer);
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  ASSERT_EQ(cardNames(*screen).size(), 3);
  {
    Backdrop framed(rig.ticker, screen.get());
    renderer.save(framed, {1280, 720}, QStringLiteral("plans"));
    renderer.save(framed, {720, 540}, QStringLiteral("plans-small"));
    // Takes the page out before framed is destroyed at the end of this block. Otherwise framed
    // would delete it as its child and the unique_ptr would delete it again.
    screen->setParent(nullptr);
  }
  // The texts are the Chinese source strings and go through i18n::tr before they are compared, so
  // one table serves both languages. A null bonus means that the card must show none.
  const struct {
    const char* price;
    const char* title;
    const char* poem;
    const char* bonus;
  } cards[] = {
      {"1.99", "1周", "小试澜帆，先看一程风景", nullptr},
      {"5.99", "1个月", "一月清游，随心往来山水间", "随赠 1-3 天"},
      {"15.99", "3个月", "三月烟雨，行舟不必挂帆", "随赠 7-15 天"},
  };
  for (const auto& c : cards) {
    QPushButton* card = cardOf(*screen, QString::fromLatin1(c.price));
    ASSERT_NE(card, nullptr) << c.price;
    const CardTexts shown = cardTexts(*card);
    EXPECT_EQ(shown.title, i18n::tr(QString::fromUtf8(c.title))) << c.price;
    EXPECT_EQ(shown.poem, i18n::tr(QString::fromUtf8(c.poem))) << c.price;
    // The bonus the card shows is also read: a line of its description.
    const QStringList described = card->accessibleDescription().split(QLatin1Char('\n'));
    if (c.bonus != nullptr) {
      EXPECT_TRUE(described.contains(i18n::tr(QString::fromUtf8(c.bonus))))
          << c.price << ": " << card->accessibleDescription().toStdString();
    } else {
      // Without a bonus the description has exactly two lines, so a bonus line shown by mistake
      // would make it three.
      EXPECT_EQ(described.size(), 2) << c.price << ": " << card->accessibleDescription().toStdString();
    }
  }

  // The support note leads with the support-agent glyph, which the shipped icon font has.
  const QLabel* agent = nullptr;
  for (auto* child : screen->findChildren<QLabel*>()) {
    if (child->text() == iconText(icons::supportAgent)) agent = child;
  }
  ASSERT_NE(agent, nullptr);
  // A font can lack a glyph without any error, so the label's text alone does not prove that the
  // icon can be drawn.
  EXPECT_TRUE(QFontMetrics(agent->font()).inFontUcs4(icons::supportAgent));

  QPushButton* month = cardOf(*screen, QStringLiteral("5.99"));
  ASSERT_NE(month, nullptr);
  month->click();
  // click() emits its signal synchronously and a QCoro task starts at once, so chosen is set
  // without pumping the event loop.
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "plan-month");
  // The button is found by its translated name. The count of 1 below fails both when no button
  // matches and when the list opens twice.
  for (auto* button : screen->findChildren<QPushButton*>()) {
    if (button->accessibleName() == i18n::tr(QStringLiteral("我的订单 · 继续付款"))) button->click();
  }
  EXPECT_EQ(orderListOpened, 1);
}

TEST_P(SubscriptionScreenTest, OnlyTheMiddleBandShowsThePlansOwnName) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  server.script({.method = "GET", .path = kPlans, .body = kLongPlans});
  auto screen = makeScreen(renderer);
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  // The scripted 2999 and 5499 cents are shown as 29.99 and 54.99, which tells the two cards
  // apart.
  QPushButton* half = cardOf(*screen, QStringLiteral("29.99"));
  QPushButton* year = cardOf(*screen, QStringLiteral("54.99"));
  ASSERT_TRUE(half && year);
  // The plan's own name comes from the server and is expected untranslated in both languages, as
  // title and as tagline.
  EXPECT_EQ(cardTexts(*half).title, QStringLiteral("半年会员"));
  EXPECT_EQ(cardTexts(*half).poem, QStringLiteral("半年会员"));
  // The year's name equals the Chinese band title, so only the English run can tell the translated
  // title from the raw name.
  EXPECT_EQ(cardTexts(*year).title, i18n::tr(QStringLiteral("12个月")));
  EXPECT_EQ(cardTexts(*year).poem, i18n::tr(QStringLiteral("四季山水，长伴澜帆远行")));
  {
    Backdrop framed(rig.ticker, screen.get());
    renderer.save(framed, {1280, 720}, QStringLiteral("plans-long"));
    screen->setParent(nullptr);
  }
}

TEST_P(SubscriptionScreenTest, AnEmptyListStaysWhileRetryingAndAFailureShowsProgressOnRetry) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  server.script({.method = "GET", .path = kPlans, .body = R"({"data":[]})"});
  auto screen = makeScreen(renderer);
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  // An empty list is a successful answer, yet it gives a text too. It is kept to tell it from the
  // failure text later.
  const QString empty = screen->errorText();
  EXPECT_FALSE(empty.isEmpty());
  {
    Backdrop framed(rig.ticker, screen.get());
    renderer.save(framed, {1280, 720}, QStringLiteral("plans-empty"));
    screen->setParent(nullptr);
  }

  // The delay holds the answer back while the checks right after reload look at the waiting state.
  server.script({.method = "GET", .path = kPlans, .status = 500, .body = "{}", .delay_ms = 300});
  screen->reload();
  EXPECT_TRUE(screen->isLoading());
  EXPECT_EQ(screen->errorText(), empty) << "the empty list's text stays until the answer";
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  // A failure leaves plans() unset, whereas an empty answer leaves a list with no entries.
  EXPECT_FALSE(screen->plans());
  EXPECT_NE(screen->errorText(), empty);
  {
    Backdrop framed(rig.ticker, screen.get());
    renderer.save(framed, {1280, 720}, QStringLiteral("plans-failed"));
    screen->setParent(nullptr);
  }

  // No script is left, so this request gets the seeded plans.
  screen->reload();
  EXPECT_EQ(screen->errorText(), QString()) << "a retry after a failure shows the progress ring";
  ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
  EXPECT_GE(cardNames(*screen).size(), 1);
}

TEST_P(SubscriptionScreenTest, OnlyTheNewestRequestCounts) {
  PageRenderer renderer(QString::fromLatin1(GetParam()));
  server.script({.method = "GET", .path = kPlans, .body = kLongPlans, .delay_ms = 400});
  auto screen = makeScreen(renderer);
  // The first request must have taken the slow answer before the second is sent.
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kPlans) == 1; }));
  // The second answer has no delay and overtakes the first, which is still held for 400 ms.
  server.script({.method = "GET", .path = kPlans, .body = R"({"data":[]})"});
  screen->reload();
  ASSERT_TRUE(pumpUntil([&] { return server.countOf("GET", kPlans) == 2 && !screen->isLoading(); }));
  // Both parts matter: a failed request would leave plans() unset, and the slow answer would have
  // brought two plans.
  EXPECT_TRUE(screen->plans() && screen->plans()->isEmpty());
  // The first, slower answer arrives later and changes nothing.
  pumpUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_TRUE(screen->plans() && screen->plans()->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, SubscriptionScreenTest, ::testing::Values("zh", "en"));

}  // namespace
}  // namespace ferrowyn::ui
