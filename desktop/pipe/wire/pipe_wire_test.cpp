/*
 * Pins the wire format without opening a socket: payloads go through pipe_request_parse, replies
 * through pipe_reply_encode and folders through pipe_name_for_data_dir. Small helpers turn a parse
 * result or an encoded frame into a plain string, so a changed refusal code, member order or
 * escape shows up as a text difference. The tests share no state.
 */
#include "desktop/pipe/wire/pipe_wire.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace quillory {
namespace {

// Only a view: the string must outlive the span, as outcome's parameter does.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Folds both results into one string: a refusal becomes its code, an accepted request its tool, a
// space and its args as JSON. Missing args dump as null, hence "list_stacks null".
std::string outcome(const std::string& payload) {
  auto r = pipe_request_parse(bytes_of(payload));
  if (auto* code = std::get_if<PipeRefusalCode>(&r)) return std::string(pipe_refusal_code_text(*code));
  const auto& req = std::get<PipeRequest>(r);
  return req.tool + " " + req.args.dump();
}

TEST(PipeRequestParse, AcceptedAndRefusedRequests) {
  // 4294967295 still fits 32 bits, so it is another version; 4294967296, -1, 1.0 and "1" are not
  // readable versions. A repeated "version" is unreadable even when both say 2, yet after a
  // readable 0 the repeated "tool" no longer matters. Repeats are accepted among ignored members
  // and inside args, where the last wins. The 2 MiB payload is below kPipeRequestMaxBytes, so its
  // length alone would not refuse it.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"version":1,"tool":"list_stacks","extra":[1,{"x":null}]})", "list_stacks null"},
      {R"({"version":1,"tool":"get_notes","args":{"ids":["A"]},"x":1,"x":2})", R"(get_notes {"ids":["A"]})"},
      {R"({"args":{"id":"A","id":"B"},"tool":"open_note","version":1})", R"(open_note {"id":"B"})"},
      {"{\"version\":1,\"tool\":\"list_stacks\"} \r\n\t", "list_stacks null"},
      {R"({"version":1,"tool":"LIST_STACKS"})", "LIST_STACKS null"},  // the dispatch refuses the name
      {R"({"version":2,"tool":"list_stacks"})", "other_version"},
      {R"({"version":2,"tool":5})", "other_version"},
      {R"({"version":4294967295})", "other_version"},
      {R"({"version":0,"tool":"x","tool":"y"})", "other_version"},
      {R"({"version":1,"tool":5})", "unreadable_request"},
      {R"({"version":1})", "unreadable_request"},
      {R"({"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":"1","tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":1.0,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":1e0,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":-1,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":4294967296,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":99999999999999999999999,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":1,"version":1,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":2,"version":2,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":1,"tool":"list_stacks","tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":1,"tool":"list_stacks","args":1,"args":2})", "unreadable_request"},
      {R"({"version":1,"tool":"list_stacks"} x)", "unreadable_request"},
      {R"({"version":1,"tool":"list_stacks"}{})", "unreadable_request"},
      {R"([1,"list_stacks"])", "unreadable_request"},
      {"", "unreadable_request"},
      {"not json", "unreadable_request"},
      {"{\"version\":1,\"tool\":\"list_\xff\"}", "unreadable_request"},
      {"{\"version\":1,\"tool\":\"x\",\"args\":" + std::string(200, '[') + std::string(200, ']') + "}",
       "unreadable_request"},
      {std::string(2 * 1024 * 1024, '['), "unreadable_request"},
  };
  for (const auto& [payload, expected] : cases) {
    // Cut to 80 bytes because one payload is 2 MiB long.
    SCOPED_TRACE(payload.substr(0, 80));
    EXPECT_EQ(outcome(payload), expected);
  }
}

// Checks the length prefix of each frame it unwraps, so tests that compare only the JSON text
// cover the framing too.
std::string answer_of(const PipeReply& reply) {
  auto frame = pipe_reply_encode(reply);
  EXPECT_GE(frame.size(), kPipeLengthBytes);
  std::span<const std::uint8_t, kPipeLengthBytes> prefix(frame.data(), kPipeLengthBytes);
  EXPECT_EQ(pipe_frame_length(prefix), frame.size() - kPipeLengthBytes);
  return std::string(frame.begin() + kPipeLengthBytes, frame.end());
}

TEST(PipeReplyEncode, AnswersAreCompactWithMembersInByteOrder) {
  // Inserted as b, a, B but expected as B, a, b: upper case sorts first in byte order.
  nlohmann::json v = nlohmann::json::object();
  v["b"] = 1;
  v["a"] = nlohmann::json::array({"x\"\\\n\x01\xc3\xa9", 0.5, 1024.0, -3});
  v["B"] = nullptr;
  EXPECT_EQ(answer_of(PipeReply::of(v)), R"({"ok":{"B":null,"a":["x\"\\\n\u0001é",0.5,1024.0,-3],"b":1}})");
  EXPECT_EQ(answer_of(PipeReply::of(nullptr)), R"({"ok":null})");
  EXPECT_EQ(answer_of(pipe_refusal(PipeRefusalCode::connection_off)),
            R"({"refused":{"code":"connection_off","message":"The Claude connection is off. Turn it on in Quillory's Settings > General."}})");
  EXPECT_EQ(answer_of(pipe_refusal_new("claude_no_note", "Claude can't find a note with that id.")),
            R"({"refused":{"code":"claude_no_note","message":"Claude can't find a note with that id."}})");
}

TEST(PipeReplyEncode, AnAnswerOverFourMebibytesIsReplaced) {
  // The envelope takes 9 bytes, so 4194304 - 9 = 4194295 letters fill the limit exactly and one
  // more exceeds it.
  const std::size_t envelope = std::string(R"({"ok":""})").size();
  const std::string fits(kPipeAnswerMaxBytes - envelope, 'x');
  EXPECT_EQ(answer_of(PipeReply::of(fits)).size(), kPipeAnswerMaxBytes);
  EXPECT_EQ(answer_of(PipeReply::of(fits + "x")),
            R"({"refused":{"code":"answer_too_large","message":"That answer is too large. Ask for less at a time."}})");
}

TEST(PipeFrame, LengthIsLittleEndian) {
  auto frame = pipe_frame(std::string(0x010203, 'a'));
  EXPECT_EQ(frame[0], 0x03);
  EXPECT_EQ(frame[1], 0x02);
  EXPECT_EQ(frame[2], 0x01);
  EXPECT_EQ(frame[3], 0x00);
  // Read low byte first this is 0x00210001 = 2162689, one past the request limit.
  const std::uint8_t big[4] = {0x01, 0x00, 0x21, 0x00};
  EXPECT_EQ(pipe_frame_length(std::span<const std::uint8_t, 4>(big, 4)), kPipeRequestMaxBytes + 1);
}

TEST(PipeName, OneFolderOneNameWrittenAnyWay) {
  const std::string name = pipe_name_for_data_dir("/home/u/.local/share/Quillory");
  ASSERT_EQ(name.size(), std::string("quillory-").size() + 32 + std::string(".sock").size());
  EXPECT_TRUE(name.starts_with("quillory-"));
  EXPECT_TRUE(name.ends_with(".sock"));
  // The search starts after the 9-byte prefix and must stop at the dot, 9 + 32 = 41, which proves
  // 32 lower-case hex digits.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 9), 41u);
  for (const char* same : {"/home/u/.local/share/Quillory/", "/home/u/.local/share/Quillory//",
                           "/home/u/./.local/share/x/../Quillory", "/home//u/.local/share/Quillory"}) {
    EXPECT_EQ(pipe_name_for_data_dir(same), name) << same;
  }
  // Letter case matters on Linux: two folders, two sockets.
  EXPECT_NE(pipe_name_for_data_dir("/home/u/.local/share/quillory"), name);
  // A relative folder is taken from the current folder.
  char cwd[4096];
  // Fatal on failure, because cwd is read below.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(pipe_name_for_data_dir("data/"), pipe_name_for_data_dir(std::string(cwd) + "/data"));
  // The first 16 bytes of the SHA-256 of the text "/a".
  EXPECT_EQ(pipe_name_for_data_dir("/a/"), "quillory-6a50dc8584134c7de537c0052ff6d236.sock");
}

}  // namespace
}  // namespace quillory
