/*
 * Turns a parsed Windows manifest into an AppRelease and splits an installed product version into
 * name and build number. The small helpers take the pointer that member returns and treat a
 * missing value like one of the wrong type, so the reader can chain them without checks of its
 * own. Every broken manifest rule ends in invalid(), so callers see one error whatever the cause.
 * Members the reader does not ask for are ignored.
 */
#include "ui/features/updates/domain/app_release.h"

#include <QRegularExpression>
#include <QUrl>
#include <limits>
#include <string_view>

#include "ui/core/errors/format_error.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void invalid() { throw FormatError("Invalid Windows release manifest"); }

// The pointer leads into the manifest and is valid only while that lives. A missing name gives
// null; a JSON null gives a pointer to a null value, which the type checks then refuse.
const Json* member(const Json& json, std::string_view name) {
  const auto it = json.find(name);
  return it == json.end() ? nullptr : &*it;
}

QString text(const Json* value) {
  if (value == nullptr || !value->is_string()) invalid();
  return QString::fromStdString(value->get_ref<const std::string&>());
}

// A JSON integer (a real such as 21.0 is not one) within [min, max].
int64_t integerIn(const Json* value, int64_t min, int64_t max) {
  if (value == nullptr) invalid();
  if (value->is_number_unsigned()) {
    const uint64_t u = value->get<uint64_t>();
    if (u > static_cast<uint64_t>(max)) invalid();
    return static_cast<int64_t>(u);
  }
  if (value->is_number_integer()) {
    const int64_t i = value->get<int64_t>();
    if (i < min || i > max) invalid();
    return i;
  }
  invalid();
}

bool isAllowedDownloadUrl(const QString& address, const ReleaseHosts& hosts) {
  // StrictMode refuses malformed addresses that the default mode would try to repair.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https")) return false;
  if (!url.userInfo().isEmpty() || url.port() != -1 || url.hasQuery() || url.hasFragment()) {
    return false;
  }
  // An explicit port, even the default one or an empty one, is refused.
  QString authority = address.mid(8).section(QLatin1Char('/'), 0, 0);
  if (authority.startsWith(QLatin1Char('['))) authority = authority.section(QLatin1Char(']'), 1);
  if (authority.contains(QLatin1Char(':'))) return false;
  // The encoded form of an international name is ASCII, so the configured hosts must be given in
  // that form to match. An empty host is refused on its own, so it cannot match an empty setting.
  const QString host = url.host(QUrl::FullyEncoded);
  if (host.isEmpty() || (host.compare(hosts.downloadHost, Qt::CaseInsensitive) != 0 &&
                         host.compare(hosts.websiteHost, Qt::CaseInsensitive) != 0)) {
    return false;
  }
  // The file name may hold neither a slash nor a percent sign, which rules out subfolders and
  // encoded characters: "ferrowyn-windows-1.2.exe" passes, "ferrowyn-windows-1%2F2.exe" does not.
  static const QRegularExpression kPath(
      QStringLiteral("^/releases/windows/ferrowyn-windows-[A-Za-z0-9.+-]+\\.exe$"));
  return kPath.match(url.path(QUrl::FullyEncoded)).hasMatch();
}

}  // namespace

AppRelease readDesktopAppRelease(const Json& manifest, const ReleaseHosts& hosts) {
  if (!manifest.is_object()) invalid();
  const Json* schema = member(manifest, "schemaVersion");
  // Compared as a double, so 1 and 1.0 are both accepted, unlike the integer members below.
  if (schema == nullptr || !schema->is_number() || schema->get<double>() != 1.0) invalid();
  if (text(member(manifest, "platform")) != QLatin1String("windows")) invalid();
  if (text(member(manifest, "applicationId")) != QLatin1String("win.ferrowyn.client")) invalid();

  AppRelease release;
  release.versionCode = integerIn(member(manifest, "versionCode"), 1, 2100000000);
  release.versionName = text(member(manifest, "versionName"));
  // size() counts UTF-16 units, so a character outside the basic plane counts as two.
  if (release.versionName.isEmpty() || release.versionName.size() > 80) invalid();
  integerIn(member(manifest, "sizeBytes"), 1, std::numeric_limits<int64_t>::max());
  // Only lower-case hex digits match; a digest in upper case is refused.
  static const QRegularExpression kSha256(QStringLiteral("^[a-f0-9]{64}$"));
  if (!kSha256.match(text(member(manifest, "sha256"))).hasMatch()) invalid();

  const Json* notes = member(manifest, "releaseNotes");
  // An empty list passes, a missing one does not.
  if (notes == nullptr || !notes->is_array() || notes->size() > 20) invalid();
  for (const Json& note : *notes) {
    const QString line = text(&note);
    if (line.size() > 500) invalid();
    release.releaseNotes.append(line);
  }

  const Json* download = member(manifest, "downloadUrl");
  // A missing or non-text address becomes an empty string, which has no https scheme and is
  // refused by the check below.
  const QString address = download != nullptr && download->is_string()
                              ? QString::fromStdString(download->get_ref<const std::string&>())
                              : QString();
  if (!isAllowedDownloadUrl(address, hosts)) invalid();
  return release;
}

InstalledVersion InstalledVersion::fromProductVersion(const QString& productVersion) {
  // "0.1.19+20" gives the name "0.1.19" and build 20. Without a "+" the build text is empty, and
  // with a second one, as in "1.0+2+3", it is "2+3"; neither converts, so both throw.
  const qsizetype plus = productVersion.indexOf(QLatin1Char('+'));
  const QString name = plus < 0 ? productVersion : productVersion.left(plus);
  const QString build = plus < 0 ? QString() : productVersion.mid(plus + 1);
  bool ok = false;
  const qlonglong number = build.toLongLong(&ok);
  if (!ok) throw FormatError("Invalid build number.");
  return InstalledVersion{name, number};
}

}  // namespace ferrowyn::ui
