/*
 * Builds a RealityConfig from JSON and writes it back. Five members are required and rejected
 * together, the other texts have defaults, and an unusable "video_routing" is dropped without
 * failing the profile. VideoRouting parses its outbounds through RealityConfig::fromJson, so the
 * two types call each other; the recursion ends because an outbound with its own "video_routing"
 * is refused there.
 */
#include "ui/features/vpn/domain/reality_config.h"

#include <cmath>
#include <optional>

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/json_text_member.h"
#include "ui/features/vpn/domain/video_routing.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// An integer as it is; another number cut toward zero; anything else (and a number beyond the
// 64-bit range) absent.
std::optional<int64_t> wholeNumber(const Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end()) return std::nullopt;
  // is_number_integer is also true for unsigned numbers, hence the second test; without it 2^63
  // would be read as signed and come out negative.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned()) {
    const auto value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  if (it->is_number_float()) {
    // Cut first, then range-checked: 443.9 gives 443 and -0.5 gives 0. The check has to precede
    // the cast, since casting a double that does not fit is undefined behaviour.
    const double value = std::trunc(it->get<double>());
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<int64_t>(value);
  }
  return std::nullopt;
}

QString textOr(const Json& json, const char* key, const char* fallback) {
  // The fallback replaces only an absent result; an optional that holds an empty text is kept as
  // it is.
  return jsonText(json, key).value_or(QString::fromUtf8(fallback));
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

RealityConfig RealityConfig::fromJson(const Json& json) {
  const std::optional<QString> address = jsonText(json, "address");
  const std::optional<int64_t> port = wholeNumber(json, "port");
  const std::optional<QString> uuid = jsonText(json, "uuid");
  const std::optional<QString> sni = jsonText(json, "sni");
  const std::optional<QString> publicKey = jsonText(json, "public_key");
  // The port is checked for presence and kind but not for range, so 0 or 70000 passes here.
  if (!address || !port || !uuid || !sni || !publicKey)
    throw FormatError("Invalid Reality config payload.");

  RealityConfig config;
  config._address = *address;
  config._port = *port;
  config._uuid = *uuid;
  config._sni = *sni;
  config._publicKey = *publicKey;
  config._flow = textOr(json, "flow", "");
  config._encryption = textOr(json, "encryption", "none");
  config._network = textOr(json, "network", "tcp");
  config._security = textOr(json, "security", "reality");
  config._shortId = textOr(json, "short_id", "");
  config._fingerprint = textOr(json, "fingerprint", "chrome");
  config._remark = textOr(json, "remark", "");
  config._shareLink = textOr(json, "share_link", "");
  const auto routing = json.find("video_routing");
  // A missing member is handed over as a null pointer, for which tryParse returns none, so absent
  // and invalid rules both leave _videoRouting null.
  if (std::optional<VideoRouting> parsed =
          VideoRouting::tryParse(routing == json.end() ? nullptr : &*routing)) {
    // Held by pointer because VideoRouting itself contains RealityConfig objects and is only
    // forward declared in the header; copies of this config share the one immutable rule.
    config._videoRouting = std::make_shared<const VideoRouting>(std::move(*parsed));
  }
  return config;
}

Json RealityConfig::toJson() const {
  Json json = Json::object();
  json["address"] = utf8(_address);
  json["port"] = _port;
  json["uuid"] = utf8(_uuid);
  // Leaving out an empty flow loses nothing, as fromJson defaults it to empty; the other texts are
  // written even when empty.
  if (!_flow.isEmpty()) json["flow"] = utf8(_flow);
  json["encryption"] = utf8(_encryption);
  json["network"] = utf8(_network);
  json["security"] = utf8(_security);
  json["sni"] = utf8(_sni);
  json["public_key"] = utf8(_publicKey);
  json["short_id"] = utf8(_shortId);
  json["fingerprint"] = utf8(_fingerprint);
  json["remark"] = utf8(_remark);
  json["share_link"] = utf8(_shareLink);
  if (_videoRouting) json["video_routing"] = _videoRouting->toJson();
  return json;
}

}  // namespace ferrowyn::ui
