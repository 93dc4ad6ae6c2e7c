#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

namespace ferrowyn::ui {

class VideoRouting;

// One VLESS endpoint secured with REALITY, as the API issues it. Parsed strictly only where the
// runner depends on it; the runner validates it again.
class RealityConfig {
 public:
  // Throws FormatError "Invalid Reality config payload." when address, port, uuid, sni or
  // public_key is missing or of another kind. A number with a fraction is cut toward zero.
  static RealityConfig fromJson(const nlohmann::ordered_json& json);
  // The members in their fixed order; "flow" only when not empty, "video_routing" only when
  // present.
  nlohmann::ordered_json toJson() const;

  const QString& address() const { return _address; }
  int64_t port() const { return _port; }
  const QString& uuid() const { return _uuid; }
  const QString& flow() const { return _flow; }
  const QString& encryption() const { return _encryption; }
  const QString& network() const { return _network; }
  const QString& security() const { return _security; }
  const QString& sni() const { return _sni; }
  const QString& publicKey() const { return _publicKey; }
  const QString& shortId() const { return _shortId; }
  const QString& fingerprint() const { return _fingerprint; }
  const QString& remark() const { return _remark; }
  const QString& shareLink() const { return _shareLink; }
  // None when the answer had none or an invalid one.
  const VideoRouting* videoRouting() const { return _videoRouting.get(); }

 private:
  RealityConfig() = default;

  QString _address;
  int64_t _port = 0;
  QString _uuid;
  QString _flow;
  QString _encryption;
  QString _network;
  QString _security;
  QString _sni;
  QString _publicKey;
  QString _shortId;
  QString _fingerprint;
  QString _remark;
  QString _shareLink;
  std::shared_ptr<const VideoRouting> _videoRouting;
};

}  // namespace ferrowyn::ui
