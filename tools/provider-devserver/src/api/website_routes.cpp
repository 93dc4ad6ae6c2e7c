/*
 * Serves the website side of the server: a JSON release manifest and a small HTML download page,
 * both built per request from the release held in the state store. Both handlers take the file
 * name from InstallerName, so a version changed through the control routes shows up in the
 * manifest and on the page alike. Each one gathers its data inside With and writes the response
 * after that call has returned.
 */
#include <openssl/sha.h>

#include "tools/provider-devserver/src/api/http_helpers.h"
#include "tools/provider-devserver/src/api/routes.h"

namespace ferrowyn::devserver {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The high half of each byte goes first, so 0xaf becomes "af" and the 32 digest bytes become 64
  // lower-case characters.
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

std::string InstallerName(const Release& release) {
  return "ferrowyn-windows-" + release.version + ".exe";
}

void Manifest(StateStore& store, const Request&, Response& res) {
  json manifest = store.With([](State& state, TimePoint) {
    const Release& release = state.release;
    std::string installer = InstallerName(release);
    return json{
        {"schemaVersion", 1},
        {"platform", "windows"},
        {"applicationId", "win.ferrowyn.client"},
        {"versionCode", release.build},
        {"versionName", release.version},
        {"sizeBytes", release.size_bytes},
        // Stands for the installer's digest; nothing downloads it here.
        {"sha256", Sha256Hex(installer)},
        {"releaseNotes", release.notes},
        {"downloadUrl", "https://" + release.download_host + "/releases/windows/" + installer}};
  });
  // With no-cache a client may store the manifest but has to check back before using it, so a
  // changed release is noticed.
  res.set_header("Cache-Control", "no-cache");
  SendJson(res, 200, manifest);
}

void DownloadPage(StateStore& store, const Request& req, Response& res) {
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test: "/en" and "/en/" give the English page, "/" the Chinese one.
  bool english = req.path.rfind("/en", 0) == 0;
  std::string installer =
      store.With([](State& state, TimePoint) { return InstallerName(state.release); });
  std::string page = std::string("<!doctype html>\n<html lang=\"") + (english ? "en" : "zh") +
                     "\"><head><meta charset=\"utf-8\"><title>Ferrowyn</title></head><body>\n"
                     "<h1>" +
                     (english ? "Ferrowyn VPN" : "澜帆 VPN") +
                     "</h1>\n"
                     "<section id=\"download\"><h2>" +
                     (english ? "Download" : "下载") +
                     "</h2>\n"
                     "<p><a href=\"/releases/windows/" +
                     installer + "\">Windows: " + installer +
                     "</a></p>\n"
                     "</section>\n</body></html>\n";
  res.status = 200;
  res.set_content(page, "text/html; charset=utf-8");
}

}  // namespace

void AddWebsiteRoutes(ApiRouter& router, StateStore& store) {
  router.Get("/releases/windows/latest.json", BindStore(store, Manifest));
  router.Get("/", BindStore(store, DownloadPage));
  // Routes match the whole path, so the form with the trailing slash needs its own entry.
  router.Get("/en", BindStore(store, DownloadPage));
  router.Get("/en/", BindStore(store, DownloadPage));
}

}  // namespace ferrowyn::devserver
