// Test helpers for the argument readers: build an invoke payload around one
// argument and check what a reader makes of it.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "desktop/payloads/args/command_args.h"

namespace quillory::test {

// One bad argument value (JSON text) and the reading message it must give.
struct Rejection {
  std::string json;  // owned: many cases are assembled at run time
  std::string_view reason;
};

inline InvokePayload payload_of(std::string_view text) {
  auto payload = InvokePayload::parse(text);
  EXPECT_TRUE(payload.has_value()) << payload.error().to_string();
  return payload ? std::move(*payload) : InvokePayload(nlohmann::json::object());
}

// The payload {"<key>": <json>}.
inline InvokePayload payload_with(std::string_view key, std::string_view json) {
  return payload_of("{\"" + std::string(key) + "\":" + std::string(json) + "}");
}

inline std::string rejection_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// Reads each value as the argument `key` of `command` with `read(command,
// payload)` and expects the full rejection text for its reason.
template <class Reader>
void expect_rejections(Reader read, std::string_view command, std::string_view key,
                       std::span<const Rejection> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto payload = payload_with(key, c.json);
    const auto got = read(command, payload);
    if (got.has_value()) {
      ADD_FAILURE() << "read without failure";
      continue;
    }
    EXPECT_EQ(got.error().text, rejection_text(command, key, c.reason));
  }
}

// Reads one value that must be accepted.
template <class Reader>
auto read_accepted(Reader read, std::string_view command, std::string_view key, std::string_view json) {
  const auto payload = payload_with(key, json);
  auto got = read(command, payload);
  EXPECT_TRUE(got.has_value()) << json << ": " << (got ? std::string() : got.error().text);
  return got ? std::move(*got) : decltype(std::move(*got)){};
}

}  // namespace quillory::test
