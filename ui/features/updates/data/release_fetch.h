#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/core/network/http_client.h"
#include "ui/core/time/clock.h"
#include "ui/features/updates/domain/app_release.h"

namespace ferrowyn::ui {

struct ReleaseSource {
  // The website's origin, without a trailing slash.
  QString websiteUrl;
  ReleaseHosts hosts;
};

// The website's manifest path, the whole answer's limit and its body cap.
inline constexpr const char* kReleaseManifestPath = "/releases/windows/latest.json";
inline constexpr std::chrono::seconds kReleaseFetchTimeout{8};
inline constexpr qint64 kReleaseManifestMaxBytes = 32768;

// Fetches and checks the Windows release manifest. With a client, that client is used and left
// open; otherwise one of its own is made for the call. Fails with FormatError "Release manifest
// unavailable" (status other than 200, or a body over the cap), "Invalid release JSON" (not an
// object) or "Invalid Windows release manifest"; time-outs, transport and decoding errors pass
// as they are.
QCoro::Task<AppRelease> fetchWindowsRelease(Clock& clock, ReleaseSource source,
                                            HttpClient* client = nullptr);

// The website's settings compiled into this build.
ReleaseSource buildReleaseSource();

}  // namespace ferrowyn::ui
