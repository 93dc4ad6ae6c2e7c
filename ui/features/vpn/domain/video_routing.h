#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "ui/features/vpn/domain/reality_config.h"

namespace ferrowyn::ui {

// A version-1 rule that sends a list of domains through up to two dedicated endpoints.
class VideoRouting {
 public:
  // None as soon as one rule fails (version, list sizes, domain form, every outbound's fields);
  // never throws. Duplicate domains are dropped, keeping the first.
  static std::optional<VideoRouting> tryParse(const nlohmann::ordered_json* json);
  // {"version": 1, "domains": [...], "outbounds": [...]}
  nlohmann::ordered_json toJson() const;

  const QList<QString>& domains() const { return _domains; }
  const QList<RealityConfig>& outbounds() const { return _outbounds; }

 private:
  VideoRouting(QList<QString> domains, QList<RealityConfig> outbounds)
      : _domains(std::move(domains)), _outbounds(std::move(outbounds)) {}

  QList<QString> _domains;
  QList<RealityConfig> _outbounds;
};

}  // namespace ferrowyn::ui
