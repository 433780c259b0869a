/*
 * Builds the envelopes by appending text to fixed prefixes. Value and error text goes in as it
 * stands, so it must already be JSON, while rejection texts and tokens are plain strings that are
 * quoted here.
 */
#include "desktop/platform/gtk/answer_envelope.h"

#include <string_view>

#include "core/json/json_writer.h"

namespace quillory::platform::gtk {

std::string answer_envelope(const Answer& answer) {
  // One buffer sized up front: the answer is copied once, and a secret one
  // never lands in a smaller buffer given back while the text grows.
  constexpr std::string_view kOk = R"({"ok":true,"value":)";
  constexpr std::string_view kFailed = R"({"ok":false,"error":)";
  std::string out;
  switch (answer.kind) {
    case Answer::Kind::value:
      // The extra byte is the closing brace: the value true needs 19 + 4 + 1 = 24 bytes.
      out.reserve(kOk.size() + answer.text.size() + 1);
      out.append(kOk).append(answer.text);
      break;
    case Answer::Kind::error:
      out.reserve(kFailed.size() + answer.text.size() + 1);
      out.append(kFailed).append(answer.text);
      break;
    case Answer::Kind::rejection:
      out.reserve(kFailed.size() + json_quoted_size(answer.text) + 1);
      out.append(kFailed);
      json_append_quoted(out, answer.text);
      break;
    case Answer::Kind::bytes:
      out.append(kFailed);
      json_append_quoted(out, "the answer's bytes could not be handed over");
      break;
  }
  out.push_back('}');
  return out;
}

std::string bytes_envelope(std::string_view token) {
  std::string out = R"({"ok":true,"bytes":)";
  json_append_quoted(out, token);
  out.push_back('}');
  return out;
}

GBytes* answer_envelope_bytes(const Answer& answer) {
  // The GBytes points into this buffer's text, so the buffer must live until the last reference
  // goes and the free function deletes it.
  auto* buffer = new AnswerBuffer(answer_envelope(answer), answer.secret);
  return g_bytes_new_with_free_func(
      buffer->text().data(), buffer->text().size(), [](gpointer p) { delete static_cast<AnswerBuffer*>(p); }, buffer);
}

}  // namespace quillory::platform::gtk
