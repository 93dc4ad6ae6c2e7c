/*
 * Pins down which release manifests are accepted and how a product version string is split. The
 * manifest tests start from one valid document and change a single field at a time, so a refusal
 * can be traced to that field. Every refusal must carry the same error text, whichever rule was
 * broken.
 */
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "ui/core/errors/format_error.h"
#include "ui/features/updates/domain/app_release.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

// The download URL may name either of these hosts; the first test reads one manifest for each.
const ReleaseHosts kHosts{"dl.ferrowyn.test", "www.ferrowyn.test"};

// Returns a fresh copy on each call, so a test can alter its manifest without touching another's.
// The unknown "extra" key shows that additional fields are tolerated, and the empty second note
// that a note may be blank.
Json validManifest() {
  return Json{{"schemaVersion", 1},
              {"platform", "windows"},
              {"applicationId", "win.ferrowyn.client"},
              {"versionCode", 21},
              {"versionName", "1.2.0"},
              {"sizeBytes", 52428800},
              {"sha256", std::string(64, 'a')},
              {"releaseNotes", Json::array({"更快的连接", ""})},
              {"downloadUrl", "https://dl.ferrowyn.test/releases/windows/ferrowyn-windows-1.2.0.exe"},
              {"extra", "ignored"}};
}

// Newer means strictly greater: release 21 is newer than build 20 but not than build 21.
TEST(AppReleaseTest, ReadsAValidManifest) {
  const AppRelease release = readDesktopAppRelease(validManifest(), kHosts);
  EXPECT_EQ(release.versionName, "1.2.0");
  EXPECT_EQ(release.versionCode, 21);
  EXPECT_EQ(release.releaseNotes, (QStringList{"更快的连接", ""}));
  EXPECT_TRUE(release.isNewerThan(20));
  EXPECT_FALSE(release.isNewerThan(21));

  // The second host is accepted as well, and the file name may carry a build suffix such as +7
  // although versionName is plain 1.2.0.
  Json websiteHost = validManifest();
  websiteHost["downloadUrl"] = "https://www.ferrowyn.test/releases/windows/ferrowyn-windows-1.2.0+7.exe";
  EXPECT_NO_THROW(readDesktopAppRelease(websiteHost, kHosts));
}

// Several cases sit one step past a limit: a name of 81 characters, 21 notes, a note of 501
// characters. Others change only the type, such as the text "1" for the number 1 or 21.5 for a
// whole version code.
TEST(AppReleaseTest, EveryBrokenRuleGivesTheSameError) {
  const std::string base = "https://dl.ferrowyn.test/releases/windows/ferrowyn-windows-1.exe";
  const struct {
    const char* name;
    std::function<void(Json&)> change;
  } cases[] = {
      {"schema 2", [](Json& m) { m["schemaVersion"] = 2; }},
      {"schema text", [](Json& m) { m["schemaVersion"] = "1"; }},
      {"platform", [](Json& m) { m["platform"] = "Windows"; }},
      {"application id", [](Json& m) { m["applicationId"] = "win.other"; }},
      {"version code 0", [](Json& m) { m["versionCode"] = 0; }},
      {"version code too big", [](Json& m) { m["versionCode"] = 2100000001; }},
      {"version code real", [](Json& m) { m["versionCode"] = 21.5; }},
      {"version code huge", [](Json& m) { m["versionCode"] = UINT64_MAX; }},
      {"name empty", [](Json& m) { m["versionName"] = ""; }},
      {"name of 81", [](Json& m) { m["versionName"] = std::string(81, 'v'); }},
      {"size 0", [](Json& m) { m["sizeBytes"] = 0; }},
      {"size missing", [](Json& m) { m.erase("sizeBytes"); }},
      {"sha upper case", [](Json& m) { m["sha256"] = std::string(64, 'A'); }},
      {"sha short", [](Json& m) { m["sha256"] = std::string(63, 'a'); }},
      {"21 notes", [](Json& m) { m["releaseNotes"] = Json(std::vector<std::string>(21, "n")); }},
      {"note of 501", [](Json& m) { m["releaseNotes"] = Json::array({std::string(501, 'n')}); }},
      {"note not text", [](Json& m) { m["releaseNotes"] = Json::array({1}); }},
      {"url not text", [](Json& m) { m["downloadUrl"] = 5; }},
      {"port 443", [](Json& m) {
         // 443 is the default port for https, so this address reaches the same place as the valid
         // one; it is refused for spelling the port out.
         m["downloadUrl"] = "https://dl.ferrowyn.test:443/releases/windows/ferrowyn-windows-1.exe";
       }},
      {"empty port", [](Json& m) {
         // A colon with nothing after it also means the default port, and is refused too.
         m["downloadUrl"] = "https://dl.ferrowyn.test:/releases/windows/ferrowyn-windows-1.exe";
       }},
      {"query", [base](Json& m) { m["downloadUrl"] = base + "?x=1"; }},
      {"fragment", [base](Json& m) { m["downloadUrl"] = base + "#top"; }},
      {"user info", [](Json& m) {
         m["downloadUrl"] = "https://me@dl.ferrowyn.test/releases/windows/ferrowyn-windows-1.exe";
       }},
      {"http", [](Json& m) {
         m["downloadUrl"] = "http://dl.ferrowyn.test/releases/windows/ferrowyn-windows-1.exe";
       }},
      {"other host", [](Json& m) {
         m["downloadUrl"] = "https://evil.test/releases/windows/ferrowyn-windows-1.exe";
       }},
      {"path outside", [](Json& m) {
         // With the dots resolved this is /releases/ferrowyn-windows-1.exe, outside the windows
         // folder, though the raw text starts with the right prefix.
         m["downloadUrl"] = "https://dl.ferrowyn.test/releases/windows/../ferrowyn-windows-1.exe";
       }},
      {"other file", [](Json& m) {
         m["downloadUrl"] = "https://dl.ferrowyn.test/releases/windows/ferrowyn-windows-1.msi";
       }},
  };
  for (const auto& c : cases) {
    // Rebuilt for every case so that changes don't add up.
    Json manifest = validManifest();
    c.change(manifest);
    try {
      readDesktopAppRelease(manifest, kHosts);
      // Reached only when the reader did not throw; it names the case and lets the loop go on to
      // the others.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "Invalid Windows release manifest") << c.name;
    }
  }
}

// "0.1.19+20" gives the name 0.1.19 and build 20. A build part that is not a number and a missing
// build part both throw instead of falling back to a default.
TEST(AppReleaseTest, InstalledVersionSplitsAtTheFirstPlus) {
  const InstalledVersion version = InstalledVersion::fromProductVersion("0.1.19+20");
  EXPECT_EQ(version.versionName, "0.1.19");
  EXPECT_EQ(version.buildNumber, 20);
  EXPECT_THROW(InstalledVersion::fromProductVersion("0.1.19+x"), FormatError);
  EXPECT_THROW(InstalledVersion::fromProductVersion("0.1.19"), FormatError);
}

}  // namespace
}  // namespace ferrowyn::ui
