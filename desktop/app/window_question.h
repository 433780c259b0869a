// Asking a window for something only its page knows, and the reply slots its
// answers arrive through.
//
//   ReplySlot<Selection> selection("main");
//   auto got = window_question_ask(selection, [&](std::uint64_t id) { emit_request(id); }, 5s);
//   // on the answering command's thread, with the label of the sending view:
//   reply_slot_deliver(selection, sender_label, id, std::move(answer));
//
// A slot holds at most one pending question {id, one-answer channel}; a newer
// question replaces an older one, which then ends at once without an answer.
// An answer is taken only from the slot's own window and only for the pending
// id; delivering never clears the pending entry (the asker does), so a second
// answer with the same id is offered too and the asker keeps the first.
// Ids come from a per-slot counter and never repeat within a run.
//
// Threads: the asker blocks (blocking pool only); deliverers may run on any
// thread and wait only for the slot's mutex. The mutex is never held while
// waiting or while the question is sent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillory::desktop {

template <class T>
class ReplySlot {
 public:
  explicit ReplySlot(std::string label) : label_(std::move(label)) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

  [[nodiscard]] const std::string& label() const { return label_; }

  // One question's answer channel; closed when its slot entry is dropped.
  struct Channel {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> value;
    bool closed = false;

    void send(T v) {
      std::lock_guard lock(m);
      if (!value && !closed) value.emplace(std::move(v));
      cv.notify_all();
    }
    void close() {
      std::lock_guard lock(m);
      closed = true;
      cv.notify_all();
    }
  };

  std::atomic<std::uint64_t> next_id{0};
  std::mutex mutex;
  std::optional<std::pair<std::uint64_t, std::shared_ptr<Channel>>> pending;  // guarded by `mutex`

 private:
  std::string label_;
};

template <class T>
void reply_slot_deliver(ReplySlot<T>& slot, std::string_view sender_label, std::uint64_t id, T value) {
  if (sender_label != slot.label()) return;
  std::lock_guard lock(slot.mutex);
  if (slot.pending && slot.pending->first == id) slot.pending->second->send(std::move(value));
}

template <class T>
std::optional<T> window_question_ask(ReplySlot<T>& slot, const std::function<void(std::uint64_t)>& send_request,
                                     std::chrono::milliseconds timeout) {
  const std::uint64_t id = slot.next_id.fetch_add(1) + 1;
  auto channel = std::make_shared<typename ReplySlot<T>::Channel>();
  std::shared_ptr<typename ReplySlot<T>::Channel> older;
  {
    std::lock_guard lock(slot.mutex);
    if (slot.pending) older = std::move(slot.pending->second);
    slot.pending.emplace(id, channel);
  }
  if (older) older->close();
  send_request(id);
  std::optional<T> answer;
  {
    std::unique_lock lock(channel->m);
    channel->cv.wait_for(lock, timeout, [&] { return channel->value.has_value() || channel->closed; });
    answer = std::move(channel->value);
  }
  {
    std::lock_guard lock(slot.mutex);
    if (slot.pending && slot.pending->first == id) slot.pending.reset();
  }
  return answer;
}

}  // namespace quillory::desktop
