/*
 * Parses and writes the video routing rule on an all-or-nothing basis. tryParse checks the version
 * and list sizes first, then each domain, then each outbound through parseOutbound, and the first
 * failure makes the whole result none. parseOutbound is stricter than RealityConfig::fromJson,
 * which it calls only after its own checks have passed.
 */
#include "ui/features/vpn/domain/video_routing.h"

#include <QRegularExpression>
#include <QSet>
#include <exception>

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

constexpr qsizetype kMaxDomains = 32;
constexpr qsizetype kMaxOutbounds = 2;
constexpr qsizetype kMaxDomainLength = 253;
constexpr qsizetype kMaxFieldLength = 255;

// Whole-text matches: anchoredPattern keeps "$" from accepting a trailing line break.
bool matches(const QString& text, const char* pattern) {
  const QRegularExpression expression(
      QRegularExpression::anchoredPattern(QString::fromUtf8(pattern)));
  return expression.match(text).hasMatch();
}

qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

bool isDomain(const Json& value) {
  if (!value.is_string()) return false;
  const QString domain = QString::fromStdString(value.get_ref<const std::string&>());
  // Each label before the last has 1 to 63 characters (1 + 61 + 1) with no hyphen at either end,
  // and the last has 2 to 63 letters. "example.com" passes; "Example.com" fails for its capital
  // and "localhost" for lack of a dot.
  return characterCount(domain) <= kMaxDomainLength &&
         matches(domain, R"((?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63})");
}

// A text member, or the default when absent; none when present but not a text.
std::optional<QString> textOrDefault(const Json& json, const char* key, const char* fallback) {
  const auto it = json.find(key);
  // Only a missing key gets the default. A JSON null is present but not a text, so {"network":
  // null} gives none.
  if (it == json.end()) return QString::fromUtf8(fallback);
  if (!it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get_ref<const std::string&>());
}

bool isRequiredField(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || !it->is_string()) return false;
  const QString text = QString::fromStdString(it->get_ref<const std::string&>());
  // Trimming serves the emptiness test only: "  " is refused, while the length is counted with the
  // surrounding spaces.
  return !text.trimmed().isEmpty() && characterCount(text) <= kMaxFieldLength;
}

// Call only after isRequiredField has accepted the key: at() throws for a missing member and
// get_ref for one that is not a text.
QString text(const Json& json, const char* key) {
  return QString::fromStdString(json.at(key).get_ref<const std::string&>());
}

bool isKnownFingerprint(const QString& fingerprint) {
  static const QSet<QString> known = {QStringLiteral("chrome"),  QStringLiteral("firefox"),
                                      QStringLiteral("safari"),  QStringLiteral("ios"),
                                      QStringLiteral("android"), QStringLiteral("edge"),
                                      QStringLiteral("360"),     QStringLiteral("qq"),
                                      QStringLiteral("random"),  QStringLiteral("randomized")};
  return known.contains(fingerprint);
}

std::optional<RealityConfig> parseOutbound(const Json& entry) {
  // Refusing a nested "video_routing", even a null one, keeps fromJson and tryParse from recursing
  // into each other.
  if (!entry.is_object() || entry.contains("video_routing")) return std::nullopt;
  const auto port = entry.find("port");
  // A float is refused here, so 443.0 fails although RealityConfig::fromJson alone would read it
  // as 443.
  if (port == entry.end() || !port->is_number_integer()) return std::nullopt;
  // Each number is read in its stored signedness, so no value wraps before it is compared with 1
  // and 65535.
  const bool portInRange = port->is_number_unsigned()
                               ? port->get<uint64_t>() >= 1 && port->get<uint64_t>() <= 65535
                               : port->get<int64_t>() >= 1 && port->get<int64_t>() <= 65535;
  if (!portInRange) return std::nullopt;
  for (const char* key : {"address", "uuid", "sni", "public_key"}) {
    if (!isRequiredField(entry, key)) return std::nullopt;
  }
  if (!matches(text(entry, "uuid"),
               "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"))
    return std::nullopt;
  // 43 base64url characters hold 258 bits, two more than a 32-byte key needs. Those two are zero
  // in the canonical form, which leaves only these 16 choices for the last character.
  if (!matches(text(entry, "public_key"), "[A-Za-z0-9_-]{42}[AEIMQUYcgkosw048]"))
    return std::nullopt;
  const std::optional<QString> shortId = textOrDefault(entry, "short_id", "");
  // Zero to eight hex pairs, so an empty id and "ab12" pass while "abc" fails for its odd length.
  if (!shortId || !matches(*shortId, "(?:[0-9a-fA-F]{2}){0,8}")) return std::nullopt;
  const std::optional<QString> fingerprint = textOrDefault(entry, "fingerprint", "chrome");
  if (!fingerprint || !isKnownFingerprint(*fingerprint)) return std::nullopt;
  // An empty optional is unequal to any value, so a member that is not a text is refused by the
  // same comparison as a different text. The next two checks rely on this too.
  if (textOrDefault(entry, "network", "tcp") != QStringLiteral("tcp")) return std::nullopt;
  if (textOrDefault(entry, "security", "reality") != QStringLiteral("reality")) return std::nullopt;
  if (textOrDefault(entry, "encryption", "none") != QStringLiteral("none")) return std::nullopt;
  const std::optional<QString> flow = textOrDefault(entry, "flow", "");
  if (!flow || !(flow->isEmpty() || *flow == QStringLiteral("xtls-rprx-vision")))
    return std::nullopt;
  // Turns a parse exception into none, which tryParse needs to keep its promise not to throw.
  try {
    return RealityConfig::fromJson(entry);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<VideoRouting> VideoRouting::tryParse(const Json* json) {
  if (json == nullptr || !json->is_object()) return std::nullopt;
  const auto version = json->find("version");
  // The integer test is needed because 1.0 would compare equal to 1; the comparison itself goes by
  // value, whether the 1 is stored signed or unsigned.
  if (version == json->end() || !version->is_number_integer() || *version != Json(1))
    return std::nullopt;
  const auto domains = json->find("domains");
  const auto outbounds = json->find("outbounds");
  // The limit applies to the list as sent, before duplicates are dropped: 33 copies of one domain
  // are refused.
  if (domains == json->end() || !domains->is_array() || domains->empty() ||
      static_cast<qsizetype>(domains->size()) > kMaxDomains)
    return std::nullopt;
  if (outbounds == json->end() || !outbounds->is_array() || outbounds->empty() ||
      static_cast<qsizetype>(outbounds->size()) > kMaxOutbounds)
    return std::nullopt;

  QList<QString> uniqueDomains;
  QSet<QString> seen;
  for (const Json& domain : *domains) {
    if (!isDomain(domain)) return std::nullopt;
    const QString name = QString::fromStdString(domain.get_ref<const std::string&>());
    // The set answers the lookup and the list keeps the order: a.com, b.com, a.com becomes a.com,
    // b.com.
    if (!seen.contains(name)) {
      seen.insert(name);
      uniqueDomains.append(name);
    }
  }
  QList<RealityConfig> parsed;
  for (const Json& entry : *outbounds) {
    std::optional<RealityConfig> outbound = parseOutbound(entry);
    // One bad outbound discards the rule, including outbounds already parsed.
    if (!outbound) return std::nullopt;
    parsed.append(std::move(*outbound));
  }
  return VideoRouting(std::move(uniqueDomains), std::move(parsed));
}

Json VideoRouting::toJson() const {
  Json domains = Json::array();
  for (const QString& domain : _domains) domains.push_back(domain.toStdString());
  Json outbounds = Json::array();
  // These objects never contain "video_routing", because parseOutbound refuses entries that have
  // it.
  for (const RealityConfig& outbound : _outbounds) outbounds.push_back(outbound.toJson());
  Json json = Json::object();
  json["version"] = 1;
  json["domains"] = std::move(domains);
  json["outbounds"] = std::move(outbounds);
  return json;
}

}  // namespace ferrowyn::ui
