// What a check's page reported through the "test_saw" command, and waiting
// for it (eventually, in check_lines.h): the checks' pages call test_saw
// {what} at each step they reach.
//
//   PageReports seen;
//   config.invoke = page_reports_invoke(seen, backend.invoke_handler());
//   expect(eventually([&] { return seen.has("ready"); }), "the page is ready");
//
// Threads: the shell's invoke handler adds; any thread reads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/value/json_value.h"
#include "desktop/platform/shell.h"
#include "tests/smoke/check_lines.h"

namespace quillory::smoke {

struct PageReports {
  std::mutex mutex;
  std::vector<std::string> what;

  bool has(const std::string& w) { return count(w) > 0; }
  int count(const std::string& w) {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& s : what) n += s == w ? 1 : 0;
    return n;
  }
  std::optional<std::string> starting(const std::string& prefix) {
    std::lock_guard lock(mutex);
    for (const auto& s : what) {
      if (s.starts_with(prefix)) return s;
    }
    return std::nullopt;
  }
};

// Answers test_saw itself and hands every other command to `inner`.
template <class Handler>
auto page_reports_invoke(PageReports& seen, Handler inner) {
  return [&seen, inner = std::move(inner)](platform::Invoke&& invoke) {
    if (invoke.command == "test_saw") {
      auto body = nlohmann::json::parse(invoke.body, nullptr, false).value("what", std::string());
      {
        std::lock_guard lock(seen.mutex);
        seen.what.push_back(std::move(body));
      }
      invoke.reply(platform::Answer::of_value("null"));
      return true;
    }
    return inner(std::move(invoke));
  };
}

}  // namespace quillory::smoke
