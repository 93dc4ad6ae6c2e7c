/*
 * Lists, binds and removes the devices of the signed-in user. Each handler starts with
 * DeviceOwner, which resolves the bearer token to a session and then to its user; on null the
 * error has been sent and the handler must only return. The devices live in user->devices, the
 * same list IssueConfig reads and extends, so a device bound here takes up a slot there as well.
 */
#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"
#include "tools/provider-devserver/src/store/random_token.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// The signed-in user of the request; otherwise answers 401 and gives null.
User* DeviceOwner(State& state, const Request& req, Response& res, TimePoint now,
                  Session** session_out) {
  Session* session = Authenticate(state, req, res, now);
  // Authenticate has already sent the 401, so a second answer is not needed.
  if (session == nullptr) return nullptr;
  User* user = state.FindUserById(session->user_id);
  if (user == nullptr) SendError(res, 401, "invalid or expired token");
  *session_out = session;
  return user;
}

void ListDevices(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = nullptr;
    User* user = DeviceOwner(state, req, res, now, &session);
    if (user == nullptr) return;
    json devices = json::array();
    for (const auto& device : user->devices) {
      // The current device is the one this session was opened with. removal_pending is fixed
      // because RemoveDevice drops the entry at once.
      devices.push_back({{"device_id", device.device_id},
                         {"device_name", device.device_name},
                         {"is_current", device.device_id == session->device_id},
                         {"removal_pending", false},
                         {"created_at", IsoUtc(device.created_at)},
                         {"last_seen_at", IsoUtc(device.last_seen_at)}});
    }
    SendData(res, 200, json{{"max_devices", user->max_devices}, {"devices", devices}});
  });
}

// Binds this installation when a slot is free; a full account still answers success so that the
// user can see the list and free a slot.
void BindCurrent(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = nullptr;
    User* user = DeviceOwner(state, req, res, now, &session);
    if (user == nullptr) return;
    auto body = ReadJsonObject(req, res);
    if (!body) return;
    auto device_id = RequireText(*body, "device_id", res);
    if (!device_id) return;
    auto device_name = OptionalText(*body, "device_name", "", res);
    if (!device_name) return;
    if (device_id->empty()) return SendError(res, 400, "device_id is required");
    // Comes before the limit check, so a known device is confirmed even on a full account and
    // never takes a second slot.
    for (auto& device : user->devices) {
      if (device.device_id != *device_id) continue;
      // An absent or empty name keeps the stored one. created_at and the credentials stay as they
      // are too.
      if (!device_name->empty()) device.device_name = *device_name;
      device.last_seen_at = now;
      return SendData(res, 200, json{{"bound", true}});
    }
    // With max_devices 2 and two other devices bound, 2 >= 2 holds and nothing is added.
    // IssueConfig answers 403 in the same situation.
    if (static_cast<int64_t>(user->devices.size()) >= user->max_devices) {
      return SendData(res, 200, json{{"bound", false}, {"reason", "device limit reached"}});
    }
    Device device;
    device.device_id = *device_id;
    device.device_name = *device_name;
    device.created_at = now;
    device.last_seen_at = now;
    // IssueConfig finds this entry by device_id and hands out these same credentials, so they have
    // to be filled in already at binding.
    device.peer_id = "peer-" + RandomHex(8);
    device.uuid = RandomUuidV4();
    user->devices.push_back(std::move(device));
    SendData(res, 201, json{{"bound", true}});
  });
}

void RemoveDevice(StateStore& store, const Request& req, Response& res) {
  store.With([&](State& state, TimePoint now) {
    Session* session = nullptr;
    User* user = DeviceOwner(state, req, res, now, &session);
    if (user == nullptr) return;
    // Group 1 of the route pattern, the part of the path after "/devices/".
    std::string device_id = req.matches[1];
    // Only the caller's own list is searched, so another user's device id is answered as not
    // found. The number erased tells the two outcomes apart.
    auto removed =
        std::erase_if(user->devices, [&](const Device& d) { return d.device_id == device_id; });
    if (removed == 0) return SendError(res, 404, "device not found");
    // Removing a device also ends its sign-ins; its profile credentials went with the entry.
    state.RevokeSessions(user->id, device_id);
    SendData(res, 200, json{{"removed", true}});
  });
}

}  // namespace

void AddDeviceRoutes(ApiRouter& router, StateStore& store) {
  router.Get("/api/v1/devices", BindStore(store, ListDevices));
  router.Post("/api/v1/devices/current", BindStore(store, BindCurrent));
  // The pattern (.+) also matches slashes, so an id such as "a/b" reaches RemoveDevice whole.
  router.Delete(R"(/api/v1/devices/(.+))", BindStore(store, RemoveDevice));
}

}  // namespace ferrowyn::devserver
