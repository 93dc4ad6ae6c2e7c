/*
 * Puts a common layer around route handlers: Wrap logs the request, looks for a scripted answer
 * and otherwise runs the handler. Answer plays a script with its delay and, if asked, a slow body,
 * while watching the shared stopping flag. The wrapped handlers keep a pointer to the router, so
 * it must outlive their use by the server.
 */
#include "tools/provider-devserver/src/api/api_router.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "tools/provider-devserver/src/api/body_reading.h"
#include "tools/provider-devserver/src/api/http_helpers.h"

namespace ferrowyn::devserver {
namespace {

constexpr const char* kControlPrefix = "/__control/";

// Sleeps in short steps so that a shutdown is never held up; false when stopping.
bool SleepUnlessStopping(std::chrono::milliseconds duration, const std::atomic<bool>& stopping) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    if (stopping.load()) return false;
    // The last step is cut to the time left, so 50 ms are slept as 20, 20 and 10.
    auto step = std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(20), deadline - std::chrono::steady_clock::now());
    std::this_thread::sleep_for(step);
  }
  // Checked once more, as a stop may come during the last step or with a duration of zero.
  return !stopping.load();
}

std::string PathOf(const httplib::Request& req) {
  // Works on the raw request target, so "/a?b=1" gives "/a" and any percent-encoding stays as
  // sent.
  auto query = req.target.find('?');
  return query == std::string::npos ? req.target : req.target.substr(0, query);
}

}  // namespace

ApiRouter::ApiRouter(httplib::Server& server, RequestLog& log, RouteScripts& scripts,
                     const std::atomic<bool>& stopping)
    : server_(server), log_(log), scripts_(scripts), stopping_(stopping) {}

void ApiRouter::Get(const std::string& pattern, Handler handler) {
  server_.Get(pattern, Wrap(std::move(handler)));
}

void ApiRouter::Post(const std::string& pattern, Handler handler) {
  server_.Post(pattern, ReadingBody(Wrap(std::move(handler))));
}

void ApiRouter::Delete(const std::string& pattern, Handler handler) {
  server_.Delete(pattern, Wrap(std::move(handler)));
}

void ApiRouter::AddFallbacks() {
  auto not_found = [](const httplib::Request&, httplib::Response& res) {
    SendError(res, 404, "not found");
  };
  // The server tries patterns in the order of registration, so these would hide any route of the
  // same method added later.
  server_.Get(".*", Wrap(not_found));
  server_.Post(".*", ReadingBody(Wrap(not_found)));
  server_.Put(".*", ReadingBody(Wrap(not_found)));
  server_.Patch(".*", ReadingBody(Wrap(not_found)));
  server_.Delete(".*", Wrap(not_found));
  server_.Options(".*", Wrap(not_found));
}

httplib::Server::Handler ApiRouter::Wrap(Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind(kControlPrefix, 0) == 0) {  // unknown control call: not logged
      SendError(res, 404, "not found");
      return;
    }
    log_.Record(req);
    // Comes after the logging, so requests answered by a script are recorded as well.
    if (auto script = scripts_.Take(req.method, PathOf(req))) {
      Answer(*script, res);
      return;
    }
    try {
      handler(req, res);
    } catch (const std::exception&) {
      SendError(res, 500, "internal error");
    }
  };
}

void ApiRouter::Answer(const RouteScript& script, httplib::Response& res) {
  if (!SleepUnlessStopping(std::chrono::milliseconds(script.delay_ms), stopping_)) return;
  res.status = script.status;
  // A rate of zero or less means no slowing; this also keeps zero out of the division below.
  if (script.drip_bytes_per_s <= 0 || script.body.empty()) {
    res.set_content(script.body, script.content_type.c_str());
    return;
  }
  // The provider runs after this method has returned, so it shares ownership of a copy of the body
  // instead of referring to the script.
  auto body = std::make_shared<std::string>(script.body);
  auto rate = static_cast<size_t>(script.drip_bytes_per_s);
  // Ten pieces a second, at least one byte each.
  size_t piece = std::max<size_t>(1, rate / 10);
  const std::atomic<bool>& stopping = stopping_;
  res.set_content_provider(
      body->size(), script.content_type.c_str(),
      [body, rate, piece, &stopping](size_t offset, size_t length, httplib::DataSink& sink) {
        // At 1000 bytes a second a piece is 100 bytes after a pause of 100 ms; at 5 it is 1 byte
        // after 200 ms. The pause comes before the write, so the first piece is delayed too.
        size_t count = std::min(piece, length);
        auto pause = std::chrono::milliseconds(static_cast<int64_t>(count * 1000 / rate));
        if (!SleepUnlessStopping(pause, stopping)) return false;
        return sink.write(body->data() + offset, count);
      });
}

}  // namespace ferrowyn::devserver
