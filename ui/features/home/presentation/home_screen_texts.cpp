/*
 * Turns the inputs, the selected country and the membership expiry into the home page's texts,
 * without keeping state. The title and the hint both follow from the tunnel state and the region
 * of the last quick connect, while the footer's line runs from daysRemaining() through
 * subscriptionInfo() to membershipLine(). The caller passes in the current time, and the words are
 * translated at the call, so a text already built keeps its language.
 */
#include "ui/features/home/presentation/home_screen_texts.h"

#include <algorithm>
#include <climits>

#include "ui/core/localization/translate.h"

namespace ferrowyn::ui::home {

std::optional<CountrySummary> selectedCountry(const std::vector<CountrySummary>& countries,
                                              const QString& preferredCode) {
  if (countries.empty()) return std::nullopt;
  // Blanks are trimmed from the preferred code only, not from the list's codes. One made of blanks
  // becomes empty and skips the search.
  const QString wanted = preferredCode.trimmed().toUpper();
  if (!wanted.isEmpty()) {
    for (const auto& country : countries) {
      if (country.code().toUpper() == wanted) return country;
    }
  }
  return countries.front();
}

QString regionCodeName(const QString& code) {
  if (code == QLatin1String("HK")) return i18n::tr(QStringLiteral("香港"));
  if (code == QLatin1String("SG")) return i18n::tr(QStringLiteral("新加坡"));
  if (code == QLatin1String("US")) return i18n::tr(QStringLiteral("美国"));
  if (code == QLatin1String("JP")) return i18n::tr(QStringLiteral("日本"));
  return code;
}

QString regionName(const std::optional<CountrySummary>& country, bool loading) {
  if (loading) return i18n::tr(QStringLiteral("加载中"));
  if (!country) return i18n::tr(QStringLiteral("暂无地区"));
  return regionCodeName(country->code());
}

QString regionTitle(const HomeScreenInputs& inputs, const std::optional<CountrySummary>& selected,
                    bool loading) {
  if (!inputs.isActive()) return regionName(selected, loading);
  // Disconnecting is active but not connecting, so it keeps the wording of a standing connection.
  const QString phase = inputs.isConnecting() ? i18n::tr(QStringLiteral("正在连接"))
                                              : i18n::tr(QStringLiteral("当前连接"));
  const QString region = inputs.connectingRegionCode
                             ? regionCodeName(*inputs.connectingRegionCode)
                             : i18n::tr(QStringLiteral("地区未知"));
  return i18n::tr(QStringLiteral("{0}：{1}"), {phase, region});
}

std::optional<QString> nextRegionHint(const HomeScreenInputs& inputs,
                                      const std::optional<CountrySummary>& selected) {
  if (!inputs.isActive() || !selected) return std::nullopt;
  // A tunnel without a known region passes this check, so the hint then shows for whichever
  // country is selected.
  if (inputs.connectingRegionCode && selected->code() == *inputs.connectingRegionCode)
    return std::nullopt;
  return i18n::tr(QStringLiteral("下次连接：{0} · 断开后重新连接生效"),
                  {regionName(selected, false)});
}

int daysRemaining(const QDateTime& expiry, const QDateTime& now) {
  const qint64 left = now.msecsTo(expiry);
  // An expiry equal to now is not past yet: 0 goes on and gives one day.
  if (left < 0) return 0;
  constexpr qint64 kDay = 24LL * 60 * 60 * 1000;
  // 36 hours give 1 whole day plus the one in progress, so 2. The cap is applied in 64 bits,
  // before the cast could overflow.
  return static_cast<int>(std::min<qint64>(left / kDay + 1, INT_MAX));
}

QString formatDate(const QDateTime& expiry) {
  // The local day can differ from the UTC one: 23:00 UTC is already the next day at UTC+8.
  const QDate date = expiry.toLocalTime().date();
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

SubscriptionInfo subscriptionInfo(const std::optional<QDateTime>& expiry, const QDateTime& now) {
  if (!expiry) return {i18n::tr(QStringLiteral("未订阅")), false, 0};
  // An expiry still ahead gives at least 1, so 0 is enough to tell that it has passed.
  const int days = daysRemaining(*expiry, now);
  if (days > 0) return {i18n::tr(QStringLiteral("已订阅")), true, days};
  return {i18n::tr(QStringLiteral("已到期 · {0}"), {formatDate(*expiry)}), false, 0};
}

QString membershipLine(const SubscriptionInfo& info) {
  if (!info.active) return info.text;
  return i18n::tr(QStringLiteral("{0} · 剩 {1} 天"), {info.text, info.days});
}

}  // namespace ferrowyn::ui::home
