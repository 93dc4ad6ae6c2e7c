/*
 * Checks the lookup between the Chinese keys and their English texts, the filling of numbered
 * placeholders, and the table itself. translate() takes the target language as an argument, while
 * tr() reads the active language, which is shared by the whole process. The table tests walk every
 * row, because the reverse lookup from English to Chinese works only as well as the rows behind
 * it.
 */
#include "ui/core/localization/translate.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "ui/core/localization/active_language.h"
#include "ui/core/localization/translation_table.h"

namespace ferrowyn::ui::i18n {
namespace {

const QString en = QStringLiteral("en");
const QString zh = QStringLiteral("zh");

TEST(Translate, ServerMessagesInBothLanguages) {
  struct Case {
    const char* server;
    const char* chinese;
    const char* english;
  };
  const Case cases[] = {
      {"email already registered", "邮箱已注册", "This email is already registered"},
      {"invalid email or password", "邮箱或密码错误", "Incorrect email or password."},
      {"user is banned", "账号已被禁用", "This account has been disabled"},
      {"invalid email", "邮箱格式无效", "Invalid email address"},
      {"password must be at least 8 characters", "密码至少需要 8 个字符",
       "Password must contain at least 8 characters"},
  };
  for (const auto& c : cases) {
    // Names the server message in a failure, since every row runs through the same two checks.
    SCOPED_TRACE(c.server);
    EXPECT_EQ(translate(QString::fromUtf8(c.server), zh), QString::fromUtf8(c.chinese));
    EXPECT_EQ(translate(QString::fromUtf8(c.server), en), QString::fromUtf8(c.english));
  }
  // Other server messages: Chinese through the reverse table, English unchanged.
  EXPECT_EQ(translate(QStringLiteral("device limit reached"), zh),
            QStringLiteral("设备数量已达上限"));
  EXPECT_EQ(translate(QStringLiteral("device limit reached"), en),
            QStringLiteral("device limit reached"));
}

TEST(Translate, KeysToEnglishAndBack) {
  EXPECT_EQ(translate(QStringLiteral("澜帆 VPN"), en), QStringLiteral("Ferrowyn VPN"));
  EXPECT_EQ(translate(QStringLiteral("澜帆 VPN"), zh), QStringLiteral("澜帆 VPN"));
  EXPECT_EQ(translate(QStringLiteral("Failed to reach the account service."), zh),
            QStringLiteral("无法连接账号服务，请稍后重试。"));
  // Of two keys with the same English text, the later one wins.
  EXPECT_EQ(translate(QStringLiteral("Sign in"), zh), QStringLiteral("登录"));
  EXPECT_EQ(translate(QStringLiteral("Connect"), zh), QStringLiteral("连接"));
  // Any code other than "en" is Chinese.
  EXPECT_EQ(translate(QStringLiteral("Sign in"), QStringLiteral("fr")), QStringLiteral("登录"));
  // A text that the table does not know comes back as it went in, in either direction.
  EXPECT_EQ(translate(QStringLiteral("no such text"), en), QStringLiteral("no such text"));
  EXPECT_EQ(translate(QStringLiteral("没有的文字"), zh), QStringLiteral("没有的文字"));
}

TEST(Translate, Placeholders) {
  const QString failed = QStringLiteral("连接失败（错误码：{0}）{1}");
  EXPECT_EQ(translate(failed, en, {QStringLiteral("vpn_busy"), QStringLiteral(" busy")}),
            QStringLiteral("Connection failed (code: vpn_busy) busy"));
  // Only one argument is given, so {0} is filled and {1} stays in the text as written.
  EXPECT_EQ(translate(failed, zh, {QStringLiteral("x")}),
            QStringLiteral("连接失败（错误码：x）{1}"));
  // A null QVariant fills its place with nothing and the number 3 becomes "3", so the result is
  // just "3".
  EXPECT_EQ(translate(QStringLiteral("{0}{1}"), zh, {QVariant(), 3}), QStringLiteral("3"));
  // The argument looks like a placeholder itself and must end up in the result as plain text.
  EXPECT_EQ(translate(QStringLiteral("选择 {0}"), en, {QStringLiteral("{0}")}),
            QStringLiteral("Select {0}"));
  // None of these names a usable argument: a letter, nothing at all, and a number too large for 64
  // bits. All three stay as they are, and the long one must not overflow into a valid index.
  EXPECT_EQ(translate(QStringLiteral("{x} {} {99999999999999999999}"), en, {1}),
            QStringLiteral("{x} {} {99999999999999999999}"));
}

TEST(Translate, TrFollowsTheActiveLanguage) {
  EXPECT_EQ(tr(QStringLiteral("澜帆 VPN")), QStringLiteral("澜帆 VPN"))
      << "Chinese until told otherwise";
  setActiveLanguageCode(en);
  EXPECT_EQ(tr(QStringLiteral("澜帆 VPN")), QStringLiteral("Ferrowyn VPN"));
  // Puts the shared language back to Chinese, which the first check of this test and any later use
  // of tr() in the process start from.
  setActiveLanguageCode(zh);
}

TEST(TranslationTable, EveryRowKeepsItsPlaceholdersAndOnlyTheKnownDuplicatesShareAText) {
  const auto& table = translationTable();
  ASSERT_EQ(table.size(), 307u);
  const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
  // Collects the placeholders in the order in which they appear, so the comparison below fails on
  // a missing one and also on a changed order.
  const auto placeholders = [&](const QString& text) {
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) found << it.next().captured();
    return found;
  };
  QSet<QString> keys;
  for (const auto& pair : table) {
    SCOPED_TRACE(pair.key.toStdString());
    EXPECT_FALSE(pair.value.isEmpty());
    EXPECT_EQ(placeholders(pair.key), placeholders(pair.value));
    keys.insert(pair.key);
  }
  // As many distinct keys as rows, so no key appears twice.
  EXPECT_EQ(keys.size(), 307);
  // 14 English texts are shared by two keys each.
  EXPECT_EQ(englishToChinese().size(), 307 - 14);
  for (const auto& pair : table) {
    // An English text that is also a key could be looked up in either direction with different
    // results. It is allowed only where both sides are the same, as in "{0} · {1}".
    if (keys.contains(pair.value)) {
      EXPECT_EQ(pair.value, pair.key);
    }
  }
  EXPECT_EQ(translate(QStringLiteral("{0} · {1}"), zh), QStringLiteral("{0} · {1}"));
}

TEST(TranslationTable, InvitationTextNamesTheWebsiteInBothLanguages) {
  // The row is taken by its position, so adding or removing a row before it makes this test look
  // at another text.
  const auto& row = translationTable()[215];
  EXPECT_TRUE(
      row.key.startsWith(QStringLiteral("邀请你使用澜帆 VPN！我的邀请码：{0}\n下载客户端：")));
  EXPECT_TRUE(row.key.contains(QStringLiteral("/#download\n")));
  EXPECT_TRUE(row.value.startsWith(
      QStringLiteral("Join me on Ferrowyn VPN! My referral code: {0}\nDownload the app: ")));
  EXPECT_TRUE(row.value.contains(QStringLiteral("/en/#download\n")));
  // Two line breaks make three lines in each language, so neither translation may add or lose one.
  EXPECT_EQ(row.key.count(QLatin1Char('\n')), 2);
  EXPECT_EQ(row.value.count(QLatin1Char('\n')), 2);
}

}  // namespace
}  // namespace ferrowyn::ui::i18n
