/*
 * Builds answers from text that may come from the Vault without leaving copies in ordinary
 * strings. Both functions measure the quoted text, reserve that size, append, and hand the buffer
 * to a SecretText, while scope guards clear the source and the working buffer on every exit.
 */
#include "desktop/payloads/answers/secret_answers.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "core/json/json_writer.h"

namespace quillory {

namespace {

// Zeroes a text buffer when the scope ends, however it ends.
class WipeOnExit {
 public:
  // Keeps only a reference, so declare the guard after its string; it then runs before the
  // string's memory is freed.
  explicit WipeOnExit(std::string& text) : text_(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { wipe_string(text_); }

 private:
  std::string& text_;
};

}  // namespace

SecretText pop_opened_answer(PopOpened&& opened) {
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
  // Must cover every append below. If the buffer grew, the old block would be freed with the
  // secret still in it.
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

SecretText vault_reveal_answer(std::string&& plain_text) {
  // The parameter is a reference, so this wipes the caller's own string, even if building the
  // answer throws.
  const WipeOnExit wipe_plain(plain_text);
  std::string out;
  const WipeOnExit wipe_out(out);
  out.reserve(json_quoted_size(plain_text));
  json_append_quoted(out, plain_text);
  return SecretText::take(out);
}

}  // namespace quillory
