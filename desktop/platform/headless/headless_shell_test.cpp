// The headless shell's close: pages waiting on calls are let go.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "desktop/platform/headless/headless_shell.h"

namespace quillory::platform {
namespace {

using namespace std::chrono_literals;

TEST(HeadlessShellClose, AnswersWaitingCallsAndRefusesLaterOnes) {
  HeadlessShell shell;
  std::vector<Invoke> held;  // a program that has not answered yet
  shell.set_handler([&](Invoke&& invoke) {
    held.push_back(std::move(invoke));
    return true;
  });
  auto waiting = shell.invoke_async("main", "note_get", "{}");
  auto raw_waiting = shell.invoke_async("pop", "attachment_add", "bytes", true);
  ASSERT_EQ(waiting.wait_for(0s), std::future_status::timeout);

  shell.close();
  for (auto* f : {&waiting, &raw_waiting}) {
    ASSERT_EQ(f->wait_for(0s), std::future_status::ready);
    const Answer a = f->get();
    EXPECT_EQ(a.kind, Answer::Kind::rejection);
    EXPECT_EQ(a.text, "the window closed before the call was answered");
  }
  // The program's late answer goes nowhere, and a call after the close never
  // reaches it.
  ASSERT_EQ(held.size(), 2u);
  held[0].reply(Answer::of_value("1"));
  EXPECT_EQ(shell.invoke("main", "note_get").kind, Answer::Kind::rejection);
  EXPECT_EQ(held.size(), 2u);
}

TEST(HeadlessShellClose, LeavesAnsweredCallsAndDroppedRepliesAsTheyWere) {
  HeadlessShell shell;
  shell.set_handler([](Invoke&& invoke) {
    if (invoke.command == "answered") invoke.reply(Answer::of_value("7"));
    return true;  // any other: dropped unanswered
  });
  auto answered = shell.invoke_async("main", "answered", "{}");
  auto dropped = shell.invoke_async("main", "dropped", "{}");
  shell.close();
  EXPECT_EQ(answered.get().text, "7");
  EXPECT_THROW((void)dropped.get(), std::future_error);
}

}  // namespace
}  // namespace quillory::platform
