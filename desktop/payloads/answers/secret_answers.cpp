#include "desktop/payloads/answers/secret_answers.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "core/json/json_writer.h"

namespace quillory {

namespace {

// The string escapes are those of JsonWriter; they are repeated here only
// because the writer's buffer grows by reallocation, which would leave copies
// of the secret text in freed memory. Here the answer's size is known first.
std::size_t quoted_size(std::string_view s) {
  std::size_t n = 2;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': case '\\': case '\b': case '\t': case '\n': case '\f': case '\r': n += 2; break;
      default: n += c < 0x20 ? 6 : 1;
    }
  }
  return n;
}

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// Zeroes a text buffer when the scope ends, however it ends.
class WipeOnExit {
 public:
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
  out.reserve(kHtml.size() + (opened.html ? quoted_size(opened.html->view()) : 4) + kVault.size() +
              vault.size() + kStackId.size() + stack_id.size() + 1);
  out += kHtml;
  if (opened.html) {
    append_quoted(out, opened.html->view());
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
  const WipeOnExit wipe_plain(plain_text);
  std::string out;
  const WipeOnExit wipe_out(out);
  out.reserve(quoted_size(plain_text));
  append_quoted(out, plain_text);
  return SecretText::take(out);
}

}  // namespace quillory
