#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QMetaObject>
#include <cerrno>
#include <coroutine>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ui/core/storage/file_secure_store.h"
#include "ui/core/storage/secure_store_error.h"

namespace ferrowyn::ui {
namespace {

using Json = nlohmann::ordered_json;

const char kFileName[] = "secure_store.json";
// Where an unreadable store file is moved, whole, so that it neither locks the user out nor is
// overwritten.
const char kSetAsideName[] = "secure_store.json.unreadable";
const char kTempName[] = ".secure_store.json.tmp";

[[noreturn]] void fail(const std::string& what) {
  throw SecureStoreError(what + ": " + std::strerror(errno));
}

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : _fd(fd) {}
  ~ScopedFd() {
    if (_fd >= 0) ::close(_fd);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return _fd; }
  int release() { return std::exchange(_fd, -1); }

 private:
  int _fd;
};

Json load(const std::string& path) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Json::object();
    fail("cannot open the secure store");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read the secure store");
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // This call fails as the damage is found; the next one starts from an empty store.
    const std::string aside = path.substr(0, path.rfind('/') + 1) + kSetAsideName;
    if (::rename(path.c_str(), aside.c_str()) != 0)
      fail("cannot set the damaged secure store aside");
    throw SecureStoreError("the secure store file is not a JSON object; it was set aside");
  }
  return parsed;
}

void writeAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write the secure store");
    }
    written += static_cast<size_t>(n);
  }
}

void ensureFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) throw SecureStoreError("cannot create the secure store folder");
  if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
    fail("cannot protect the secure store folder");
  }
}

// Temporary file, fsync, rename over the old file, fsync the folder: a crash leaves either the
// old or the new contents, never a torn file.
void save(const QString& folder, const Json& contents) {
  ensureFolder(folder);
  const std::string dir = QFile::encodeName(folder).toStdString();
  const std::string temp = dir + "/" + kTempName;
  const std::string target = dir + "/" + kFileName;
  {
    ScopedFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) fail("cannot create the secure store");
    if (::fchmod(fd.get(), 0600) != 0) fail("cannot protect the secure store");
    writeAll(fd.get(), contents.dump());
    if (::fsync(fd.get()) != 0) fail("cannot flush the secure store");
    if (::close(fd.release()) != 0) fail("cannot close the secure store");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) fail("cannot replace the secure store");
  ScopedFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0 || ::fsync(dirFd.get()) != 0) fail("cannot flush the secure store folder");
}


// The outcome of one call's work on the worker, and the caller waiting for it.
struct WorkerCall {
  std::optional<QString> value;
  std::exception_ptr error;
};

// Always suspends; resumed by a queued call on the thread of `replies` once the work is done.
class WorkerAwaiter {
 public:
  WorkerAwaiter(QThreadPool& worker, QObject& replies, std::atomic<int>& queued,
                std::function<std::optional<QString>()> work)
      : _worker(worker), _replies(replies), _queued(queued), _work(std::move(work)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> caller) {
    auto call = _call;
    ++_queued;
    _worker.start([call, caller, work = std::move(_work), replies = &_replies,
                   queued = &_queued] {
      try {
        call->value = work();
      } catch (...) {
        call->error = std::current_exception();
      }
      --*queued;
      QMetaObject::invokeMethod(replies, [caller] { caller.resume(); }, Qt::QueuedConnection);
    });
  }
  WorkerCall await_resume() const { return *_call; }

 private:
  QThreadPool& _worker;
  QObject& _replies;
  std::atomic<int>& _queued;
  std::function<std::optional<QString>()> _work;
  std::shared_ptr<WorkerCall> _call = std::make_shared<WorkerCall>();
};

std::optional<QString> readKey(const std::string& path, const QString& key) {
  const Json contents = load(path);
  const auto it = contents.find(key.toStdString());
  if (it == contents.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// The workers of the stores alive now. The process may end without destroying a store (exit(),
// as Qt exits when the display connection breaks, or a return from main with the store still
// alive); its exit handler waits for the changes each of them has on its way, so that every
// change a store accepted is on the disk, in order, before the process is gone.
struct LiveWorkers {
  std::mutex lock;
  std::set<QThreadPool*> workers;
};

LiveWorkers& liveWorkers() {
  static LiveWorkers* live = new LiveWorkers;  // never destroyed: exit handlers may outlive statics
  return *live;
}

void finishChangesAtExit() {
  LiveWorkers& live = liveWorkers();
  std::lock_guard<std::mutex> guard(live.lock);
  for (QThreadPool* worker : live.workers) worker->waitForDone();
}

}  // namespace

FileSecureStore::FileSecureStore(QString folder)
    : _folder(std::move(folder)), _worker(std::make_unique<QThreadPool>()) {
  _worker->setMaxThreadCount(1);
  static const bool atExit = std::atexit(finishChangesAtExit) == 0;
  (void)atExit;
  LiveWorkers& live = liveWorkers();
  std::lock_guard<std::mutex> guard(live.lock);
  live.workers.insert(_worker.get());
}

FileSecureStore::~FileSecureStore() {
  {
    LiveWorkers& live = liveWorkers();
    std::lock_guard<std::mutex> guard(live.lock);
    live.workers.erase(_worker.get());
  }
  _worker->waitForDone();
}

QString FileSecureStore::filePath() const { return QDir(_folder).filePath(kFileName); }

QCoro::Task<std::optional<QString>> FileSecureStore::_onWorker(
    std::function<std::optional<QString>()> work) {
  WorkerAwaiter awaiter(*_worker, _replies, _queued, std::move(work));
  const WorkerCall call = co_await awaiter;
  if (call.error) std::rethrow_exception(call.error);
  co_return call.value;
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key) {
  const std::string path = QFile::encodeName(filePath()).toStdString();
  // Behind changes on their way, so that it sees them.
  if (_queued == 0) co_return readKey(path, key);
  // Named, not a temporary of the co_await: GCC destroys those twice.
  std::function<std::optional<QString>()> work = [path, key] { return readKey(path, key); };
  co_return co_await _onWorker(std::move(work));
}

QCoro::Task<void> FileSecureStore::write(QString key, QString value) {
  const std::string path = QFile::encodeName(filePath()).toStdString();
  std::function<std::optional<QString>()> work = [path, folder = _folder, key, value] {
    Json contents = load(path);
    contents[key.toStdString()] = value.toStdString();
    save(folder, contents);
    return std::optional<QString>();
  };
  co_await _onWorker(std::move(work));
}

QCoro::Task<void> FileSecureStore::remove(QString key) {
  const std::string path = QFile::encodeName(filePath()).toStdString();
  std::function<std::optional<QString>()> work = [path, folder = _folder, key] {
    Json contents = load(path);
    if (contents.erase(key.toStdString()) != 0) save(folder, contents);
    return std::optional<QString>();
  };
  co_await _onWorker(std::move(work));
}

}  // namespace ferrowyn::ui
