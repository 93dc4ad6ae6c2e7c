/*
 * Hands a signed-in member the connection profile for one device in one country. IssueConfig runs
 * all its checks first, then finds or binds the device, and ProfileJson builds the answer from the
 * node, the device and the country. Binding comes last, so a refused request never takes a device
 * slot.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"
#include "tools/provider-devserver/src/store/random_token.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because a negative char would be invalid for isalnum and would
  // index outside kHex. Bytes are encoded one by one: a space (0x20) becomes "%20" and a two-byte
  // "é" becomes "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

// The same settings go out twice, as separate fields and packed into share_link. The remark is
// plain in its field but encoded in the link, so "Japan 01" ends the link as "#Japan%2001". The
// country supplies only this label; the address and keys come from node.
json ProfileJson(const Node& node, const Device& device, const Country& country) {
  std::string remark = country.name + " 01";
  std::string share_link = "vless://" + device.uuid + "@" + node.address + ":" +
                           std::to_string(node.port) + "?encryption=none&flow=" + node.flow +
                           "&security=reality&sni=" + node.sni + "&fp=" + node.fingerprint +
                           "&pbk=" + node.public_key + "&sid=" + node.short_id + "&type=tcp#" +
                           PercentEncode(remark);
  json config = {{"address", node.address},
                 {"port", node.port},
                 {"uuid", device.uuid},
                 {"flow", node.flow},
                 {"encryption", "none"},
                 {"network", "tcp"},
                 {"security", "reality"},
                 {"sni", node.sni},
                 {"public_key", node.public_key},
                 {"short_id", node.short_id},
                 {"fingerprint", node.fingerprint},
                 {"remark", remark},
                 {"share_link", share_link}};
  return {{"peer_id", device.peer_id}, {"config", config}};
}

void IssueConfig(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = Authenticate(state, req, res, now);
    if (session == nullptr) return;
    auto body = ReadJsonObject(req, res);
    if (!body) return;
    auto device_id = RequireText(*body, "device_id", res);
    if (!device_id) return;
    auto country_code = RequireText(*body, "country_code", res);
    if (!country_code) return;
    // RequireText accepts an empty string, so this is tested separately; otherwise a device with
    // an empty id could be bound.
    if (device_id->empty()) return SendError(res, 400, "device_id is required");
    User* user = state.FindUserById(session->user_id);
    if (user == nullptr) return SendError(res, 401, "invalid or expired token");
    if (user->banned) return SendError(res, 403, "user is banned");
    if (!state.HasActiveMembership(*user, now))
      return SendError(res, 402, "subscription is not active");
    const Country* country = state.FindCountry(*country_code);
    if (country == nullptr) return SendError(res, 404, "country not found");
    if (country->online_count <= 0) return SendError(res, 503, "no online nodes available");

    Device* device = nullptr;
    for (auto& bound : user->devices)
      if (bound.device_id == *device_id) device = &bound;
    if (device == nullptr) {
      // The limit applies to new devices only; one already bound gets its profile even when the
      // account is full. With max_devices 3, a third device fits (2 >= 3 is false) and a fourth is
      // refused.
      if (static_cast<int64_t>(user->devices.size()) >= user->max_devices) {
        return SendError(res, 403, "device limit reached");
      }
      Device fresh;
      fresh.device_id = *device_id;
      // The session knows the name of its own device only, so a different device_id is bound
      // without a name.
      fresh.device_name = session->device_id == *device_id ? session->device_name : "";
      fresh.created_at = now;
      fresh.peer_id = "peer-" + RandomHex(8);
      // The peer id and uuid are made once, when the device is bound, so later calls for this
      // device return the same ones whatever the country.
      fresh.uuid = RandomUuidV4();
      user->devices.push_back(std::move(fresh));
      // Must follow push_back: the pointer has to refer to the stored device, since fresh is a
      // moved-from local.
      device = &user->devices.back();
    }
    device->last_seen_at = now;
    SendData(res, 200, ProfileJson(state.node, *device, *country));
  });
}

}  // namespace

void AddConfigRoutes(ApiRouter& router, StateStore& store) {
  router.Post("/api/v1/config/issue", BindStore(store, IssueConfig));
}

}  // namespace ferrowyn::devserver
