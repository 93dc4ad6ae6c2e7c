/*
 * Converts between the config-issue answer and an IssuedConfig, leaving the inner profile to
 * RealityConfig. The "data" wrapper is optional on reading, so the unwrapped form that toJson
 * writes has the shape fromJson accepts.
 */
#include "ui/features/vpn/domain/issued_config.h"

#include "ui/core/errors/format_error.h"
#include "ui/features/auth/domain/json_text_member.h"

namespace ferrowyn::ui {

using Json = nlohmann::ordered_json;

IssuedConfig IssuedConfig::fromJson(const Json& json) {
  const auto data = json.find("data");
  // Without an object in "data" the top level itself is the payload; both branches are references,
  // so nothing is copied.
  const Json& payload = data != json.end() && data->is_object() ? *data : json;
  const auto config = payload.find("config");
  if (config == payload.end() || !config->is_object())
    throw FormatError("Missing Reality config payload.");
  // "peerId" counts only when "peer_id" is not a text; an empty "peer_id" is not replaced.
  const std::optional<QString> peerId = jsonText(payload, "peer_id", "peerId");
  if (!peerId || peerId->isEmpty()) throw FormatError("Missing peer id payload.");
  return IssuedConfig(*peerId, RealityConfig::fromJson(*config));
}

Json IssuedConfig::toJson() const {
  Json json = Json::object();
  json["peer_id"] = _peerId.toStdString();
  json["config"] = _config.toJson();
  return json;
}

}  // namespace ferrowyn::ui
