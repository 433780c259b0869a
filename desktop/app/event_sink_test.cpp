/*
 * Tests which event names pass and what a refused name or a failed delivery leaves behind. The
 * name rule is tried directly; the rest goes through a real sink, with a log capture counting
 * warnings and a shell double recording what it was handed.
 */
#include "desktop/app/event_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_shell.h"

namespace quillory::desktop {
namespace {

TEST(EventNames, LettersAndDigitsOfAnyScriptAndFourMarks) {
  const char* allowed[] = {"data-changed", "import:progress/2_b", "", "donn\xC3\xA9""es", "\xE3\x83\x8E\xE3\x83\xBC\xE3\x83\x88",
                           "\xD9\xA3", "\xE2\x85\xAB"};
  for (const char* name : allowed) EXPECT_TRUE(event_name_allowed(name)) << name;
  // Names fail in two ways: "a\x80" is not valid UTF-8 and stops at the first check, while "a.b"
  // decodes well and is refused for its full stop.
  const char* refused[] = {"data changed", "a\xC2\xA0" "b", "a\xE2\x86\x92" "b", "\xF0\x9F\x93\x9D", "a.b", "a+b",
                           "a\xCC\x81", "a\x80", "a\xC3", "\xED\xA0\x80", "tab\t"};
  for (const char* name : refused) EXPECT_FALSE(event_name_allowed(name)) << name;
}

// A refused name reaches no window and no listener; one warning says so.
TEST(EventNames, ARefusedNameIsOneWarningAndNoDelivery) {
  for (const char* name : {"data changed", "data\xC2\xA0" "changed", "\xF0\x9F\x93\x9D"}) {
    // A new capture, shell and sink for each name, so the count of one line belongs to this name
    // alone.
    LogCapture log;
    auto shell = std::make_shared<platform::HeadlessShell>();
    EventSink sink(shell);
    int heard = 0;
    sink.listen(name, [&](std::string_view) { ++heard; });
    sink.emit(name, "null");
    EXPECT_TRUE(shell->events("main").empty()) << name;
    EXPECT_EQ(heard, 0) << name;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << name;
    EXPECT_NE(lines[0].find("] could not emit " + std::string(name) + ": "), std::string::npos) << lines[0];
  }
}

// A shell with two windows whose pages the event could not reach.
class FailingShell final : public platform::EventTarget {
 public:
  // Counts calls of the plain emit, so the test can show that the sink goes through
  // emit_reporting, the call that can report failures.
  void emit(std::string_view, std::string) override { ++plain; }
  void emit_to(std::string_view, std::string_view, std::string) override {}
  void emit_reporting(std::string_view, std::string payload_json, DeliveryFailed failed) override {
    payloads.push_back(std::move(payload_json));
    // The callback runs twice in one delivery, so the sink's lambda must keep its copy of the name
    // intact between calls.
    failed("window main: the page is gone");
    failed("window pop: the page is gone");
  }
  int plain = 0;
  std::vector<std::string> payloads;
};

// A failed delivery is one warning per window it missed; listeners still hear it.
TEST(EventDelivery, AFailedDeliveryIsOneWarningPerWindow) {
  LogCapture log;
  auto shell = std::make_shared<FailingShell>();
  EventSink sink(shell);
  int heard = 0;
  (void)sink.listen("data-changed", [&](std::string_view) { ++heard; });
  sink.emit("data-changed", R"({"area":"notes"})");
  EXPECT_EQ(shell->plain, 0);
  // One payload for two failures: the sink neither retries nor sends once per window.
  EXPECT_EQ(shell->payloads, std::vector<std::string>{R"({"area":"notes"})"});
  EXPECT_EQ(heard, 1);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string warning = "[quillory_desktop_lib::events][WARN] could not emit data-changed: window ";
  EXPECT_NE(lines[0].find(warning + "main: the page is gone"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(warning + "pop: the page is gone"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace quillory::desktop
