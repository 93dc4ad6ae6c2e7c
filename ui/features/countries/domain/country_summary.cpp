/*
 * Converts one country between the API's JSON and a value object. Small helpers look a member up
 * and give none when it is missing or of the wrong kind; fromJson then decides which gaps are
 * fatal (code and name) and which take a default. Writing uses the snake_case keys, the ones that
 * reading tries first.
 */
#include "ui/features/countries/domain/country_summary.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "ui/core/errors/format_error.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// The result points into json, so it holds only while json lives unchanged. A member that is JSON
// null gives a pointer, not nullptr, and the readers below reject it by its kind.
const Json* member(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  return it == json.end() ? nullptr : &*it;
}

std::optional<QString> textOf(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<bool> booleanOf(const Json* value) {
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// An integer, or any number cut toward zero. A number no 64-bit count can hold counts as being
// of the wrong kind rather than wrapping around.
std::optional<std::int64_t> countOf(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // This test must come first, because is_number_integer() is true for unsigned values too: 2^63
  // taken by that branch would come out negative.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    // 2.9 becomes 2 and -2.9 becomes -2; NaN and infinity pass through trunc unchanged and are
    // caught by the check.
    const double truncated = std::trunc(value->get<double>());
    // 2^63 is exact in a double; everything below it converts safely.
    if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 ||
        truncated < -9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
  }
  return std::nullopt;
}

template <typename Read>
auto firstOf(const Json& json, std::string_view first, std::string_view twin, Read read) {
  // The test asks whether there is a value, not what it is: a false or a 0 under the first key is
  // kept and the twin is not read.
  auto value = read(member(json, first));
  return value ? value : read(member(json, twin));
}

}  // namespace

CountrySummary::CountrySummary(QString code, QString name, QString flagEmoji, bool premiumOnly,
                               std::int64_t onlineCount)
    : _code(std::move(code)),
      _name(std::move(name)),
      _flagEmoji(std::move(flagEmoji)),
      _premiumOnly(premiumOnly),
      _onlineCount(onlineCount) {}

CountrySummary CountrySummary::fromJson(const Json& json) {
  const std::optional<QString> code = json.is_object() ? textOf(member(json, "code")) : std::nullopt;
  const std::optional<QString> name = json.is_object() ? textOf(member(json, "name")) : std::nullopt;
  if (!code || !name) throw FormatError("Invalid country summary payload.");
  return CountrySummary(*code, *name,
                        firstOf(json, "flag_emoji", "flagEmoji", textOf).value_or(QString()),
                        firstOf(json, "premium_only", "premiumOnly", booleanOf).value_or(false),
                        firstOf(json, "online_count", "onlineCount", countOf).value_or(0));
}

Json CountrySummary::toJson() const {
  Json json = Json::object();
  json["code"] = _code.toStdString();
  json["name"] = _name.toStdString();
  json["flag_emoji"] = _flagEmoji.toStdString();
  json["premium_only"] = _premiumOnly;
  json["online_count"] = _onlineCount;
  return json;
}

}  // namespace ferrowyn::ui
