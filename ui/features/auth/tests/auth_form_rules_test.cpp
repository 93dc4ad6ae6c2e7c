/*
 * Calls the auth form validators and the splash text as plain functions, with no window or server.
 * A rule answers with an empty optional when the input passes, or with the text to show the user.
 * The single-field rules share one table, while the reset steps and the splash text are called
 * directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui/features/auth/presentation/auth_form_rules.h"

namespace ferrowyn::ui {
namespace {

namespace rules = auth_form_rules;

// std::function lets rules be listed side by side and called the same way. The rule name serves
// only to label a failing row.
struct RuleCase {
  const char* rule;
  std::function<std::optional<QString>(const QString&)> check;
  const char* input;
  const char* text;  // nullptr: passes
};

TEST(AuthFormRulesTest, FieldRules) {
  // Rows sit on the limits: 7 characters fail and 8 pass for a new password, and a referral code
  // fails with 15 characters or with 16 ending in G. A single space passes as a login password, so
  // that field is not trimmed, while " abcdef " passes as a six-character code.
  const RuleCase cases[] = {
      {"email", rules::email, "  a@b.c  ", nullptr},
      {"email", rules::email, "   ", "请输入邮箱。"},
      {"email", rules::email, "ab.c", "请输入有效邮箱。"},
      {"login password", rules::loginPassword, " ", nullptr},
      {"login password", rules::loginPassword, "", "请输入密码。"},
      {"registration password", rules::registrationPassword, "", "请输入密码。"},
      {"registration password", rules::registrationPassword, "1234567", "密码至少需要 8 个字符。"},
      {"registration password", rules::registrationPassword, "12345678", nullptr},
      {"code", rules::registrationCode, " abcdef ", nullptr},
      {"code", rules::registrationCode, "12345", "请输入 6 位邮箱验证码。"},
      {"code", rules::registrationCode, "1234567", "请输入 6 位邮箱验证码。"},
      {"referral", rules::referralCode, "", nullptr},
      {"referral", rules::referralCode, "   ", nullptr},
      {"referral", rules::referralCode, "5a1B2c3D4e5F6071", nullptr},
      {"referral", rules::referralCode, "5A1B2C3D4E5F607", "请输入 16 位邀请码"},
      {"referral", rules::referralCode, "5A1B2C3D4E5F607G", "请输入 16 位邀请码"},
  };
  for (const auto& c : cases) {
    const auto result = c.check(QString::fromUtf8(c.input));
    if (c.text == nullptr) {
      EXPECT_FALSE(result) << c.rule << " '" << c.input << "'";
    } else {
      // A rule that passes by mistake becomes an empty string here, so the row fails with a
      // readable comparison.
      EXPECT_EQ(result.value_or(QString()), QString::fromUtf8(c.text))
          << c.rule << " '" << c.input << "'";
    }
  }
}

TEST(AuthFormRulesTest, ResetStepsLetTheLaterCheckWin) {
  EXPECT_EQ(rules::resetCodeRequest(" x "), "请输入有效邮箱。");
  EXPECT_FALSE(rules::resetCodeRequest(" x@y "));
  // Two faults at once, an empty code and a mismatch: the mismatch is the one reported.
  EXPECT_EQ(rules::resetPassword("", "abcdefgh", "different"), "两次输入的密码不一致。");
  EXPECT_EQ(rules::resetPassword("code", "1234567", "1234567"), "请输入重置码和至少 8 位的新密码。");
  EXPECT_EQ(rules::resetPassword("  ", "12345678", "12345678"), "请输入重置码和至少 8 位的新密码。");
  EXPECT_FALSE(rules::resetPassword("code", "12345678", "12345678"));
}

TEST(AuthFormRulesTest, SplashStatusByPosition) {
  AuthState state;
  EXPECT_EQ(rules::splashStatus(state), "正在准备登录…");
  state.status = AuthStatus::authenticating;
  EXPECT_EQ(rules::splashStatus(state), "正在恢复登录状态…");
  state.status = AuthStatus::authenticated;
  EXPECT_EQ(rules::splashStatus(state), "正在准备连接…");
  state.status = AuthStatus::error;
  EXPECT_EQ(rules::splashStatus(state), "暂时无法恢复登录，请重试。");
  // The state's own error message replaces the general text used just above.
  state.error = AppException(AppExceptionType::network, QStringLiteral("Failed to reach the account service."));
  EXPECT_EQ(rules::splashStatus(state), "Failed to reach the account service.");
}

}  // namespace
}  // namespace ferrowyn::ui
