#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "ui/features/countries/domain/country_summary.h"
#include "ui/features/home/presentation/home_screen_inputs.h"

namespace ferrowyn::ui::home {

// The country the orb connects to: the first whose code matches the preferred code ignoring
// case and surrounding blanks, else the first of the list; none for an empty list.
std::optional<CountrySummary> selectedCountry(const std::vector<CountrySummary>& countries,
                                              const QString& preferredCode);

// The top bar's name of a region code: HK, SG, US and JP (exact, case-sensitive) by name, any
// other code as the code itself.
QString regionCodeName(const QString& code);
// "加载中" while loading, "暂无地区" without a country, else regionCodeName of its code.
QString regionName(const std::optional<CountrySummary>& country, bool loading);

// The top bar's title: while a tunnel is active "正在连接：…" or "当前连接：…" with the region of
// the last quick connect ("地区未知" without one); otherwise regionName of the selected country.
QString regionTitle(const HomeScreenInputs& inputs, const std::optional<CountrySummary>& selected,
                    bool loading);
// "下次连接：… · 断开后重新连接生效" while a tunnel is active and the selected country is not the
// one it was made for; none otherwise.
std::optional<QString> nextRegionHint(const HomeScreenInputs& inputs,
                                      const std::optional<CountrySummary>& selected);

// Whole days left, counting the day in progress: 5 minutes ahead gives 1, exactly 24 hours 2,
// an expiry in the past 0.
int daysRemaining(const QDateTime& expiry, const QDateTime& now);
// The expiry's local date as yyyy-MM-dd.
QString formatDate(const QDateTime& expiry);

struct SubscriptionInfo {
  QString text;
  bool active = false;
  int days = 0;  // only while active
};
SubscriptionInfo subscriptionInfo(const std::optional<QDateTime>& expiry, const QDateTime& now);
// The footer's one line: "已订阅 · 剩 N 天" while active, else the text alone.
QString membershipLine(const SubscriptionInfo& info);

}  // namespace ferrowyn::ui::home
