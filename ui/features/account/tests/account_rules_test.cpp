/*
 * Checks the plain rules behind the account page by calling them directly, without any widgets.
 * Times are passed in as arguments, so the expiry cases do not depend on when the tests run.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "ui/core/localization/active_language.h"
#include "ui/features/account/presentation/account_rules.h"

namespace ferrowyn::ui {
namespace {

namespace rules = account_rules;

TEST(AccountRulesTest, MemberNumberAndDisplayName) {
  // Worked out: 97 * 961 + 98 * 31 + 99 = 96354, added to 100000000. The range below keeps longer
  // addresses at nine digits too.
  EXPECT_EQ(rules::memberId("abc"), 100096354);
  EXPECT_EQ(rules::memberId(" ABC "), 100096354);
  const int long_id = rules::memberId("someone.with.a.long.address@example.com");
  EXPECT_GE(long_id, 100000000);
  EXPECT_LE(long_id, 999999999);

  EXPECT_EQ(rules::displayName("  Ming.Li@example.com "), "Ming.Li");
  // With nothing before the @ there is no name to cut out, so the whole text stays.
  EXPECT_EQ(rules::displayName("@example.com"), "@example.com");
  EXPECT_EQ(rules::displayName("nobody"), "nobody");
  EXPECT_FALSE(rules::isSignedIn(std::nullopt));
  EXPECT_FALSE(rules::isSignedIn(QStringLiteral("   ")));
  EXPECT_TRUE(rules::isSignedIn(QStringLiteral("a@b")));
}

TEST(AccountRulesTest, MembershipStateFromTheExpiry) {
  // The expected expiry lines are Chinese, so the language is fixed first.
  i18n::setActiveLanguageCode(QStringLiteral("zh"));
  const QDateTime now(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
  const auto none = rules::subscriptionInfo(std::nullopt, now);
  EXPECT_EQ(none.statusLabel, "未订阅");
  EXPECT_EQ(none.expiryLine, "订阅到期时间：暂无");
  EXPECT_FALSE(none.active);

  const auto past = rules::subscriptionInfo(now.addSecs(-1), now);
  EXPECT_EQ(past.statusLabel, "已到期");
  EXPECT_FALSE(past.active);
  EXPECT_EQ(past.expiryLine, "订阅到期时间：" + rules::formatExpiration(now.addSecs(-1)));

  // The boundary: an expiry equal to now still counts as active, one second earlier does not.
  const auto current = rules::subscriptionInfo(now, now);
  EXPECT_EQ(current.statusLabel, "已订阅");
  EXPECT_TRUE(current.active);
}

TEST(AccountRulesTest, ExpiryIsShownInLocalTime) {
  const QDateTime utc(QDate(2025, 3, 7), QTime(1, 5), Qt::UTC);
  // The expected text is computed through local time as well, so the test holds in any time zone.
  EXPECT_EQ(rules::formatExpiration(utc), utc.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
  // 09:05 in Shanghai is 01:05 UTC, the same instant, so both must read alike.
  const QDateTime shanghai(QDate(2025, 3, 7), QTime(9, 5), QTimeZone("Asia/Shanghai"));
  EXPECT_EQ(rules::formatExpiration(shanghai), rules::formatExpiration(utc));
}

TEST(AccountRulesTest, FriendlyErrorLines) {
  EXPECT_EQ(rules::friendlyAuthErrorMessage("Invalid Email or Password"), "邮箱或密码错误");
  EXPECT_EQ(rules::friendlyAuthErrorMessage("Password must have min 8 chars"), "密码至少 8 位");
  EXPECT_EQ(rules::friendlyAuthErrorMessage("user is banned"), "user is banned");
}

TEST(AccountRulesTest, InlineFormRules) {
  EXPECT_EQ(rules::inlineEmail(" "), "请输入正确邮箱");
  EXPECT_EQ(rules::inlineEmail("abc"), "请输入正确邮箱");
  EXPECT_FALSE(rules::inlineEmail(" a@b "));
  EXPECT_FALSE(rules::inlineReferralCode(""));
  EXPECT_EQ(rules::inlineReferralCode("XYZ"), "请输入 16 位邀请码");
  // Six characters that read as a number pass, hence "+12345" and "0x1a2b". Outer blanks are
  // ignored, an inner one is not.
  const struct {
    const char* code;
    bool passes;
  } codes[] = {{"123456", true}, {"+12345", true}, {"abcdef", false}, {"12345", false},
               {"0x1a2b", true}, {"1 2345", false}, {" 123456 ", true}};
  for (const auto& c : codes) {
    EXPECT_EQ(!rules::inlineCode(c.code).has_value(), c.passes) << c.code;
  }
  // The flag is true for registering, which alone demands eight characters.
  EXPECT_FALSE(rules::inlinePassword("x", false));
  EXPECT_EQ(rules::inlinePassword("x", true), "密码至少 8 位");
  EXPECT_EQ(rules::inlinePassword("", false), "请输入密码");
}

}  // namespace
}  // namespace ferrowyn::ui
