/*
 * Calls the home page's text functions directly, with a fixed country list and chosen times in
 * place of widgets, a server or a clock. Tables hold the edge cases, and their loops print the
 * input of a failing row. The active language is state shared by the whole process: the tests
 * expect Chinese, so one that switches to "en" has to go back to "zh" before it ends, or those
 * after it would compare against the wrong words.
 */
#include "ui/features/home/presentation/home_screen_texts.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "ui/core/localization/active_language.h"

namespace ferrowyn::ui::home {
namespace {

// The order counts: HK is first and so the fallback, and the tests pick entries by index. TW is a
// code that regionCodeName() has no name for.
const std::vector<CountrySummary> kCountries = {
    {"HK", "Hong Kong"}, {"SG", "Singapore"}, {"TW", "Taiwan"}, {"JP", "Japan"}};

TEST(HomeScreenTextsTest, SelectedCountryIgnoresCaseAndFallsBackToTheFirst) {
  // "DE" is not in the list, and "" and the blanks are empty once trimmed, so these three end at
  // HK.
  const std::pair<QString, QString> cases[] = {
      {"sg", "SG"}, {" tw ", "TW"}, {"JP", "JP"}, {"DE", "HK"}, {"", "HK"}, {"   ", "HK"},
  };
  for (const auto& [preferred, expected] : cases) {
    const auto selected = selectedCountry(kCountries, preferred);
    // Stops the test before the next line would read an empty optional.
    ASSERT_TRUE(selected) << preferred.toStdString();
    EXPECT_EQ(selected->code(), expected) << preferred.toStdString();
  }
  EXPECT_FALSE(selectedCountry({}, "HK"));
}

TEST(HomeScreenTextsTest, TopBarKnowsFourCodesExactly) {
  // The second row holds codes that come back unchanged: other spellings of known codes, codes
  // without a name, and the empty one.
  const std::pair<QString, QString> cases[] = {
      {"HK", "香港"}, {"SG", "新加坡"}, {"US", "美国"}, {"JP", "日本"},
      {"hk", "hk"},   {"Jp", "Jp"},     {"TW", "TW"},   {"GB", "GB"}, {"", ""},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(regionCodeName(code), name) << code.toStdString();

  // Loading wins even when a country is at hand.
  EXPECT_EQ(regionName(kCountries[0], true), QStringLiteral("加载中"));
  EXPECT_EQ(regionName(std::nullopt, false), QStringLiteral("暂无地区"));
  EXPECT_EQ(regionName(kCountries[0], false), QStringLiteral("香港"));
  EXPECT_EQ(regionName(kCountries[2], false), QStringLiteral("TW"));
}

// One row: the tunnel's state, the region of the last quick connect, and the title expected while
// HK is selected.
struct TitleCase {
  TunnelState state;
  std::optional<QString> connectingCode;
  const char* title;
};

TEST(HomeScreenTextsTest, RegionTitleWhileActiveNamesTheConnectingRegion) {
  // HK is selected throughout, so a title with another region must have taken it from the
  // connecting code. Idle and error are not active, so their SG is passed over.
  const TitleCase cases[] = {
      {TunnelState::idle, QStringLiteral("SG"), "香港"},
      {TunnelState::error, QStringLiteral("SG"), "香港"},
      {TunnelState::requestingPermission, QStringLiteral("SG"), "正在连接：新加坡"},
      {TunnelState::issuingConfig, QStringLiteral("HK"), "正在连接：香港"},
      {TunnelState::connecting, QStringLiteral("TW"), "正在连接：TW"},
      {TunnelState::connected, QStringLiteral("SG"), "当前连接：新加坡"},
      {TunnelState::connected, std::nullopt, "当前连接：地区未知"},
      {TunnelState::disconnecting, QStringLiteral("US"), "当前连接：美国"},
  };
  for (const auto& c : cases) {
    HomeScreenInputs inputs;
    inputs.tunnelState = c.state;
    inputs.connectingRegionCode = c.connectingCode;
    // The expected title is a plain char string, so it is decoded as UTF-8 for the comparison.
    EXPECT_EQ(regionTitle(inputs, kCountries[0], false), QString::fromUtf8(c.title))
        << tunnelStateName(c.state).toStdString();
  }
  HomeScreenInputs idle;
  EXPECT_EQ(regionTitle(idle, std::nullopt, true), QStringLiteral("加载中"));

  i18n::setActiveLanguageCode("en");
  HomeScreenInputs connecting;
  connecting.tunnelState = TunnelState::connecting;
  connecting.connectingRegionCode = QStringLiteral("HK");
  // The phase, the region and the pattern around them are each translated, so the full-width colon
  // gives way to a colon and a space.
  EXPECT_EQ(regionTitle(connecting, kCountries[0], false), QStringLiteral("Connecting: Hong Kong"));
  i18n::setActiveLanguageCode("zh");
}

TEST(HomeScreenTextsTest, HintNamesTheNextRegionWhileActive) {
  HomeScreenInputs inputs;
  inputs.tunnelState = TunnelState::connected;
  inputs.connectingRegionCode = QStringLiteral("HK");
  EXPECT_EQ(nextRegionHint(inputs, kCountries[1]),
            QStringLiteral("下次连接：新加坡 · 断开后重新连接生效"));
  EXPECT_EQ(nextRegionHint(inputs, kCountries[0]), std::nullopt);
  // Without a selected country there is no next region to name.
  EXPECT_EQ(nextRegionHint(inputs, std::nullopt), std::nullopt);
  // The comparison is exact: "hk" is another code than "HK".
  EXPECT_TRUE(nextRegionHint(inputs, CountrySummary("hk", "Hong Kong")));
  // A tunnel from an earlier run has no region of its own.
  inputs.connectingRegionCode.reset();
  // No selected code can equal a missing one, so the hint shows even for HK.
  EXPECT_TRUE(nextRegionHint(inputs, kCountries[0]));
  inputs.tunnelState = TunnelState::idle;
  EXPECT_EQ(nextRegionHint(inputs, kCountries[1]), std::nullopt);
}

TEST(HomeScreenTextsTest, DaysRemainingCountsTheDayInProgress) {
  const QDateTime now(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
  // Milliseconds ahead and the days expected. 24 hours are 1 whole day plus 1, a millisecond less
  // is 0 plus 1. At the expiry itself 0 still gives 1, and -1 is the first value to give 0.
  const std::pair<qint64, int> cases[] = {
      {5 * 60 * 1000LL, 1},          {24 * 3600 * 1000LL, 2}, {24 * 3600 * 1000LL - 1, 1},
      {0, 1},                        {-1, 0},                 {-7 * 24 * 3600 * 1000LL, 0},
      {30 * 24 * 3600 * 1000LL, 31},
  };
  for (const auto& [ahead, days] : cases) {
    EXPECT_EQ(daysRemaining(now.addMSecs(ahead), now), days) << ahead;
  }
}

TEST(HomeScreenTextsTest, FooterForActiveExpiredAndNone) {
  const QDateTime now(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
  const SubscriptionInfo none = subscriptionInfo(std::nullopt, now);
  EXPECT_EQ(none.text, QStringLiteral("未订阅"));
  EXPECT_FALSE(none.active);
  EXPECT_EQ(membershipLine(none), QStringLiteral("未订阅"));

  const SubscriptionInfo active = subscriptionInfo(now.addDays(3), now);
  EXPECT_TRUE(active.active);
  // Exactly 3 days ahead are 3 whole days plus the one in progress.
  EXPECT_EQ(active.days, 4);
  EXPECT_EQ(membershipLine(active), QStringLiteral("已订阅 · 剩 4 天"));

  // Noon in local time, so the printed date is 5 March in whichever time zone the test runs. It
  // lies months before now and has expired in all of them.
  const QDateTime expiry(QDate(2026, 3, 5), QTime(12, 0), Qt::LocalTime);
  const SubscriptionInfo expired = subscriptionInfo(expiry, now);
  EXPECT_FALSE(expired.active);
  EXPECT_EQ(membershipLine(expired), QStringLiteral("已到期 · 2026-03-05"));

  i18n::setActiveLanguageCode("en");
  // Built again after the switch, as the text in active was translated when it was made and stays
  // Chinese.
  EXPECT_EQ(membershipLine(subscriptionInfo(now.addDays(3), now)),
            QStringLiteral("Subscribed · 4 days left"));
  // The date keeps its form in English; only the words before it change.
  EXPECT_EQ(membershipLine(subscriptionInfo(expiry, now)), QStringLiteral("Expired · 2026-03-05"));
  i18n::setActiveLanguageCode("zh");
}

TEST(HomeScreenTextsTest, DatesArePaddedInLocalTime) {
  // A year below 1000 shows the padding to four digits: 987 becomes 0987, and the month 3 becomes
  // 03.
  EXPECT_EQ(formatDate(QDateTime(QDate(987, 3, 4), QTime(12, 0), Qt::LocalTime)),
            QStringLiteral("0987-03-04"));
  const QDateTime utc(QDate(2026, 1, 9), QTime(12, 0), Qt::UTC);
  // The expected date is converted to local time as well, so the result doesn't hang on the
  // machine's time zone.
  EXPECT_EQ(formatDate(utc), utc.toLocalTime().date().toString("yyyy-MM-dd"));
}

}  // namespace
}  // namespace ferrowyn::ui::home
