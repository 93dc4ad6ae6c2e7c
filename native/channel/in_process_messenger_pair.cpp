/*
 * Links two messengers inside one process. Send queues a delivery task, Deliver calls the other
 * end's handler, and the handler's answer travels back as a second task. Tasks go to the caller's
 * poster if there is one, otherwise into a queue that RunPending drains. One mutex guards the
 * queue and both handler tables, and it is never held while a handler, reply or task runs, so
 * these may call back into the pair.
 */
#include "native/channel/in_process_messenger_pair.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ferrowyn {
namespace {

class End;

}  // namespace

// Both ends' handler tables and the task queue; posted tasks hold it weakly.
class InProcessPairState : public std::enable_shared_from_this<InProcessPairState> {
 public:
  explicit InProcessPairState(TaskPoster task_poster);

  void Post(std::function<void()> task);
  BinaryMessageHandler FindHandler(int end_index, const std::string& channel);
  void SetHandler(int end_index, const std::string& channel, BinaryMessageHandler handler);
  void Deliver(int to_end, const std::string& channel, std::vector<uint8_t> message,
               BinaryReply reply);

  // Set once in the constructor; empty means that tasks wait in queue for RunPending.
  TaskPoster poster;
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  std::map<std::string, BinaryMessageHandler> handlers[2];
  // The state owns both ends, so their plain references back to it stay valid.
  std::unique_ptr<End> ends[2];
};

namespace {

constexpr int kPlatformEnd = 0;
constexpr int kAppEnd = 1;

class End final : public BinaryMessenger {
 public:
  End(InProcessPairState& state, int index) : state_(state), index_(index) {}

  void Send(const std::string& channel, std::vector<uint8_t> message, BinaryReply reply) override {
    // The ends are numbered 0 and 1, so this maps each to the other.
    const int peer = 1 - index_;
    if (!state_.FindHandler(peer, channel)) {
      // Answered directly, without a task, as the messenger interface promises.
      if (reply) reply({});
      return;
    }
    // A strong pointer in a queued task would make the state own itself through its queue. With a
    // weak one, a task that outlives the pair does nothing.
    std::weak_ptr<InProcessPairState> weak = state_.weak_from_this();
    state_.Post([weak, peer, channel, message = std::move(message), reply = std::move(reply)]() {
      if (auto state = weak.lock()) state->Deliver(peer, channel, message, reply);
    });
  }

  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    state_.SetHandler(index_, channel, std::move(handler));
  }

 private:
  InProcessPairState& state_;
  int index_;
};

}  // namespace

InProcessPairState::InProcessPairState(TaskPoster task_poster) : poster(std::move(task_poster)) {
  ends[kPlatformEnd] = std::make_unique<End>(*this, kPlatformEnd);
  ends[kAppEnd] = std::make_unique<End>(*this, kAppEnd);
}

void InProcessPairState::Post(std::function<void()> task) {
  if (poster) {
    poster(std::move(task));
    return;
  }
  std::lock_guard<std::mutex> lock(mutex);
  queue.push_back(std::move(task));
}

BinaryMessageHandler InProcessPairState::FindHandler(int end_index, const std::string& channel) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = handlers[end_index].find(channel);
  // Returns a copy, so the handler can run without the lock and may even remove itself meanwhile.
  return it == handlers[end_index].end() ? BinaryMessageHandler() : it->second;
}

void InProcessPairState::SetHandler(int end_index, const std::string& channel,
                                    BinaryMessageHandler handler) {
  std::lock_guard<std::mutex> lock(mutex);
  if (handler) {
    handlers[end_index][channel] = std::move(handler);
  } else {
    handlers[end_index].erase(channel);
  }
}

void InProcessPairState::Deliver(int to_end, const std::string& channel,
                                 std::vector<uint8_t> message, BinaryReply reply) {
  std::weak_ptr<InProcessPairState> weak = weak_from_this();
  // Shared by all copies of reply_back, so only the first call through any of them counts.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  BinaryReply reply_back = [weak, answered,
                            reply = std::move(reply)](const std::vector<uint8_t>& bytes) {
    // The exchange marks and tests in one step, so two threads answering at once can't both get
    // through.
    if (answered->exchange(true) || !reply) return;
    auto state = weak.lock();
    if (!state) return;
    // The reply is posted rather than called, so the sender doesn't get it from inside the
    // handler's call.
    state->Post([weak, reply, bytes]() {
      if (weak.lock()) reply(bytes);
    });
  };
  // The handler may have been removed since the message was sent.
  BinaryMessageHandler handler = FindHandler(to_end, channel);
  if (!handler) {
    reply_back({});
    return;
  }
  handler(message, std::move(reply_back));
}

InProcessMessengerPair::InProcessMessengerPair() : InProcessMessengerPair(TaskPoster()) {}

InProcessMessengerPair::InProcessMessengerPair(TaskPoster poster)
    : state_(std::make_shared<InProcessPairState>(std::move(poster))) {}

InProcessMessengerPair::~InProcessMessengerPair() = default;

// The reference is valid only while the state, which owns the end, exists.
BinaryMessenger& InProcessMessengerPair::platform_end() { return *state_->ends[kPlatformEnd]; }

BinaryMessenger& InProcessMessengerPair::app_end() { return *state_->ends[kAppEnd]; }

// Runs tasks until the queue is empty, including those added by the tasks themselves. One Send
// with a handler that answers at once counts 2: the delivery and the reply. With a poster the
// queue stays empty and the result is 0.
size_t InProcessMessengerPair::RunPending() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers only taking the task out; a task that posts another would otherwise
      // deadlock on the mutex.
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->queue.empty()) return ran;
      task = std::move(state_->queue.front());
      state_->queue.pop_front();
    }
    task();
    ++ran;
  }
}

}  // namespace ferrowyn
