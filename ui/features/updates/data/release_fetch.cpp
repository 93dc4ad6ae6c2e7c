/*
 * Downloads the Windows release manifest from the website and passes the parsed JSON to
 * readDesktopAppRelease, which checks its content. Status, size and encoding are checked first, so
 * a body that fails one of them does not reach the parser. buildReleaseSource supplies the address
 * and the permitted hosts.
 */
#include "ui/features/updates/data/release_fetch.h"

#include <QStringDecoder>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>

#include "ui/core/config/build_settings.h"
#include "ui/core/errors/format_error.h"
#include "ui/core/network/http_errors.h"

namespace ferrowyn::ui {

QCoro::Task<AppRelease> fetchWindowsRelease(Clock& clock, ReleaseSource source,
                                            HttpClient* client) {
  std::unique_ptr<HttpClient> own;
  if (client == nullptr) {
    own = std::make_unique<HttpClient>(clock, kReleaseFetchTimeout);
    client = own.get();
  }
  HttpRequest request{"GET", QUrl(source.websiteUrl + QLatin1String(kReleaseManifestPath)), {}, {}};
  // Asks caches on the way to revalidate, so that a newly published release is not hidden by an
  // old copy.
  request.headers.append({QByteArray("Cache-Control"), QByteArray("no-cache")});
  request.maxBodyBytes = kReleaseManifestMaxBytes;

  HttpResponse response;
  try {
    response = co_await client->send(std::move(request));
  } catch (const HttpBodyTooLargeError&) {
    throw FormatError("Release manifest unavailable");
  }
  // `own` closes with this frame on every path.
  if (response.status != 200 || response.body.size() > kReleaseManifestMaxBytes) {
    throw FormatError("Release manifest unavailable");
  }

  // Stateless makes a sequence cut off at the end of the body an error instead of input kept for a
  // next call. Decoding runs when the result is turned into a QString, so hasError must be asked
  // after that.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(response.body);
  if (utf8.hasError()) throw FormatError("Release manifest is not valid UTF-8");
  nlohmann::ordered_json manifest;
  try {
    manifest = nlohmann::ordered_json::parse(text.toStdString());
  } catch (const nlohmann::json::exception& e) {
    throw FormatError(e.what());
  }
  if (!manifest.is_object()) throw FormatError("Invalid release JSON");
  co_return readDesktopAppRelease(manifest, source.hosts);
}

ReleaseSource buildReleaseSource() {
  const QString website = build_settings::websiteUrl();
  // The website's host is derived from its address, so the two cannot disagree.
  return ReleaseSource{website,
                       ReleaseHosts{build_settings::downloadHost(), QUrl(website).host()}};
}

}  // namespace ferrowyn::ui
