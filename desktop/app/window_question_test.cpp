/*
 * Tests the question and answer exchange of a reply slot, and also dialog paths and access token
 * lifetimes. Asking blocks its thread, so most exchanges deliver from inside the send callback,
 * which runs after the question is pending and before the wait begins. The replacement test needs
 * two questions at once and gives the older one its own thread.
 */
#include "desktop/app/window_question.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "desktop/app/access_token.h"
#include "desktop/app/dialog_path.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;

TEST(WindowQuestion, TheAnswerOfTheAskedWindowForThePendingIdIsReturned) {
  ReplySlot<std::string> slot("main");
  auto got = window_question_ask(slot, [&](std::uint64_t id) {
    // Delivering on the asking thread cannot deadlock, since no mutex is held during the callback.
    // The stored value then ends the wait at once.
    reply_slot_deliver(slot, "pop", id, std::string("from the wrong window"));
    reply_slot_deliver(slot, "main", id + 1, std::string("for another question"));
    reply_slot_deliver(slot, "main", id, std::string("first"));
    reply_slot_deliver(slot, "main", id, std::string("second"));  // same id: the first is kept
  }, 1s);
  EXPECT_EQ(got, "first");
  EXPECT_FALSE(slot.pending);
}

TEST(WindowQuestion, NoAnswerTimesOutAndALateAnswerIsDropped) {
  ReplySlot<int> slot("pop");
  std::uint64_t asked = 0;
  EXPECT_FALSE(window_question_ask(slot, [&](std::uint64_t id) { asked = id; }, 20ms));
  reply_slot_deliver(slot, "pop", asked, 7);  // nobody waits any more
  EXPECT_FALSE(slot.pending);
  std::uint64_t next = 0;
  // Each question gets a fresh channel, so the late 7 cannot turn up as this one's answer.
  EXPECT_FALSE(window_question_ask(slot, [&](std::uint64_t id) { next = id; }, 1ms));
  EXPECT_EQ(next, asked + 1);  // ids never repeat
}

TEST(WindowQuestion, ANewerQuestionEndsTheOlderOneAtOnce) {
  ReplySlot<int> slot("main");
  // The id is published from the send callback, so once the future is ready the first question is
  // known to be pending.
  std::promise<std::uint64_t> first_id;
  // Starts at 99 so that the empty value checked below must come from the ask itself.
  std::optional<int> first_answer = 99;
  std::thread first([&] {
    first_answer = window_question_ask(slot, [&](std::uint64_t id) { first_id.set_value(id); }, 10s);
  });
  first_id.get_future().wait();
  const auto started = std::chrono::steady_clock::now();
  auto second = window_question_ask(slot, [&](std::uint64_t id) { reply_slot_deliver(slot, "main", id, 2); }, 1s);
  first.join();
  // The older question could wait 10 s, so finishing within 5 s shows that the replacement woke it
  // and not its timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(first_answer);
  EXPECT_EQ(second, 2);
}

TEST(DialogPath, AnswersBecomeLocalPaths) {
  struct Case {
    const char* answer;
    std::optional<std::string> path;
  };
  // Plain paths pass unchanged. A file address needs an empty host or localhost, its scheme may be
  // in any case, and %20 becomes a space.
  const Case cases[] = {
      {"/home/me/Notes/a.txt", "/home/me/Notes/a.txt"},
      {"file:///home/me/My%20Notes/a.txt", "/home/me/My Notes/a.txt"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file://server/share/a.txt", std::nullopt},
      {"https://example.com/a.txt", std::nullopt},
      {"file:///tmp/%2Fetc", std::nullopt},   // a decoded slash would change the path
      {"file:///tmp/%FF", std::nullopt},      // not UTF-8
      {"file:///tmp/a%00b", std::nullopt},
      {"file://", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog_path_to_local(c.answer), c.path) << c.answer;
}

TEST(AccessToken, ExpiresAfterItsLifetimeAndAHugeLifetimeSaturates) {
  const auto before = std::chrono::steady_clock::now();
  auto t = access_token_new("tok", "me@example.com", std::chrono::seconds(3600));
  EXPECT_EQ(t.token, "tok");
  EXPECT_GE(t.expires, before + std::chrono::seconds(3600));
  // Adding the largest seconds value to the current time would overflow the clock's range, so the
  // expiry has to stop at the maximum.
  auto forever = access_token_new("tok", "me", std::chrono::seconds::max());
  EXPECT_EQ(forever.expires, std::chrono::steady_clock::time_point::max());
}

}  // namespace
}  // namespace quillory::desktop
