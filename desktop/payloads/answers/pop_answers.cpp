/*
 * Builds the Pop window's answer by hand in one presized buffer, because its body may be secret,
 * and writes the hotkey records through the ordinary JSON writer.
 */
#include "desktop/payloads/answers/pop_answers.h"

#include <string_view>

namespace quillory {

SecretText pop_opened_answer(PopOpened&& opened) {
  // Declared first, so it is destroyed last: the html stays readable while the answer is built and
  // is released on return or on an exception.
  struct ReleaseHtml {
    std::optional<SecretText>& html;
    ~ReleaseHtml() { html.reset(); }
  } release{opened.html};

  static constexpr std::string_view kHtml = "{\"html\":";
  static constexpr std::string_view kVault = ",\"vault\":";
  static constexpr std::string_view kStackId = ",\"stackId\":";
  const std::string stack_id = opened.stack_id ? json_quote(*opened.stack_id) : std::string("null");
  const std::string_view vault = opened.vault ? "true" : "false";

  std::string out;
  const WipeOnExit wipe_out(out);
  // The 4 is the length of "null" and the 1 is the closing brace. An answer with no html, vault or
  // stack takes 8+4+9+5+11+4+1 = 42 bytes.
  out.reserve(kHtml.size() + (opened.html ? json_quoted_size(opened.html->view()) : 4) + kVault.size() +
              vault.size() + kStackId.size() + stack_id.size() + 1);
  out += kHtml;
  if (opened.html) {
    json_append_quoted(out, opened.html->view());
  } else {
    out += "null";
  }
  out += kVault;
  out += vault;
  out += kStackId;
  out += stack_id;
  out.push_back('}');
  return SecretText::take(out);
}

void json_write(JsonWriter& w, const HotkeyProblem& v) {
  w.begin_object().field("chord", v.chord).field("reason", v.reason).end_object();
}

void json_write(JsonWriter& w, const HotkeyStatus& v) {
  w.begin_object().field("pop", v.pop).field("paste", v.paste).end_object();
}

}  // namespace quillory
