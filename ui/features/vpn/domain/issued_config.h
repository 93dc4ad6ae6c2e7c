#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "ui/features/vpn/domain/reality_config.h"

namespace ferrowyn::ui {

// The answer of the config-issue call: this installation's peer id and its profile.
class IssuedConfig {
 public:
  // Reads the object in "data" when there is one. Throws FormatError "Missing Reality config
  // payload." or "Missing peer id payload.", or the profile's own format error.
  static IssuedConfig fromJson(const nlohmann::ordered_json& json);
  // {"peer_id": ..., "config": {...}}
  nlohmann::ordered_json toJson() const;

  const QString& peerId() const { return _peerId; }
  const RealityConfig& config() const { return _config; }

 private:
  IssuedConfig(QString peerId, RealityConfig config)
      : _peerId(std::move(peerId)), _config(std::move(config)) {}

  QString _peerId;
  RealityConfig _config;
};

}  // namespace ferrowyn::ui
