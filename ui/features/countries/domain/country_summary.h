#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace ferrowyn::ui {

// One exit country the user can connect to. Its code is the country's key everywhere (the
// preferred region, the profile request) and is kept exactly as the server sends it.
class CountrySummary {
 public:
  CountrySummary(QString code, QString name, QString flagEmoji = {}, bool premiumOnly = false,
                 std::int64_t onlineCount = 0);

  // Throws FormatError "Invalid country summary payload." when "code" or "name" is not a text.
  // Optional members of the wrong kind count as absent; snake_case keys come first, their
  // camelCase twins are read only when the first is absent or of the wrong kind.
  static CountrySummary fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  const QString& code() const { return _code; }
  const QString& name() const { return _name; }
  const QString& flagEmoji() const { return _flagEmoji; }
  bool premiumOnly() const { return _premiumOnly; }
  std::int64_t onlineCount() const { return _onlineCount; }

  bool operator==(const CountrySummary&) const = default;

 private:
  QString _code;
  QString _name;
  QString _flagEmoji;
  bool _premiumOnly;
  std::int64_t _onlineCount;
};

}  // namespace ferrowyn::ui
