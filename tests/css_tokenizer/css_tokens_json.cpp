// Reads CSS inputs from standard input, each framed as its byte length on a
// line of its own followed by the bytes, and prints each input's tokens as one
// line of JSON: {"tokens": [{"type", "raw", "value"...}, ...], "rereads"},
// with the outside suite's type names, so a script can set them beside the
// suite's expected tokens; "rereads" says whether the tokens' written forms
// read back as the same tokens.
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "core/json/value/json_value.h"
#include "core/themes/css/css_number.h"
#include "core/themes/css/css_tokenizer.h"

namespace {

using quillory::CssToken;
using quillory::CssTokenKind;

std::string type_name(CssTokenKind kind) {
  switch (kind) {
    case CssTokenKind::ident: return "ident-token";
    case CssTokenKind::function: return "function-token";
    case CssTokenKind::at_keyword: return "at-keyword-token";
    case CssTokenKind::hash: return "hash-token";
    case CssTokenKind::string: return "string-token";
    case CssTokenKind::bad_string: return "bad-string-token";
    case CssTokenKind::url: return "url-token";
    case CssTokenKind::bad_url: return "bad-url-token";
    case CssTokenKind::delim: return "delim-token";
    case CssTokenKind::number: return "number-token";
    case CssTokenKind::percentage: return "percentage-token";
    case CssTokenKind::dimension: return "dimension-token";
    case CssTokenKind::whitespace: return "whitespace-token";
    case CssTokenKind::comment: return "comment";
    case CssTokenKind::cdo: return "CDO-token";
    case CssTokenKind::cdc: return "CDC-token";
    case CssTokenKind::colon: return "colon-token";
    case CssTokenKind::semicolon: return "semicolon-token";
    case CssTokenKind::comma: return "comma-token";
    case CssTokenKind::include_match: return "include-match-token";
    case CssTokenKind::dash_match: return "dash-match-token";
    case CssTokenKind::prefix_match: return "prefix-match-token";
    case CssTokenKind::suffix_match: return "suffix-match-token";
    case CssTokenKind::substring_match: return "substring-match-token";
    case CssTokenKind::open_paren: return "(-token";
    case CssTokenKind::close_paren: return ")-token";
    case CssTokenKind::open_square: return "[-token";
    case CssTokenKind::close_square: return "]-token";
    case CssTokenKind::open_curly: return "{-token";
    case CssTokenKind::close_curly: return "}-token";
  }
  return "?";
}

nlohmann::json token_json(const CssToken& t, std::string_view source) {
  nlohmann::json j = {{"type", type_name(t.kind)}, {"raw", std::string(source.substr(t.begin, t.end - t.begin))}};
  switch (t.kind) {
    case CssTokenKind::number:
    case CssTokenKind::percentage:
    case CssTokenKind::dimension: {
      const std::string_view number = quillory::css_number_text(t, source);
      j["value"] = quillory::css_number_read(number).value_or(0.0);
      j["integer"] = number.find_first_of(".eE") == std::string_view::npos;
      if (t.kind == CssTokenKind::dimension) j["unit"] = t.value;
      break;
    }
    case CssTokenKind::hash:
      j["value"] = t.value;
      j["id"] = t.hash_is_id;
      break;
    case CssTokenKind::ident:
    case CssTokenKind::function:
    case CssTokenKind::at_keyword:
    case CssTokenKind::string:
    case CssTokenKind::url:
    case CssTokenKind::delim:
      j["value"] = t.value;
      break;
    default:
      break;
  }
  return j;
}

// Whether the tokens' written forms, set one after another, read back as the
// same tokens (bad tokens aside, which are written as they stand).
bool rereads(const std::vector<CssToken>& tokens, std::string_view source) {
  std::string written;
  std::vector<const CssToken*> kept;
  for (const CssToken& t : tokens) {
    quillory::css_token_write(written, t, source);
    if (!t.is_space_or_comment()) kept.push_back(&t);
  }
  std::vector<const CssToken*> again_kept;
  const auto again = quillory::css_tokenize(written);
  for (const CssToken& t : again) {
    if (!t.is_space_or_comment()) again_kept.push_back(&t);
  }
  if (kept.size() != again_kept.size()) return false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const CssToken& a = *kept[i];
    const CssToken& b = *again_kept[i];
    if (a.kind == CssTokenKind::bad_string || a.kind == CssTokenKind::bad_url) continue;
    if (a.kind != b.kind || a.value != b.value) return false;
  }
  return true;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::string css(std::stoul(line), '\0');
    std::cin.read(css.data(), static_cast<std::streamsize>(css.size()));
    const auto read = quillory::css_tokenize(css);
    nlohmann::json tokens = nlohmann::json::array();
    for (const CssToken& t : read) tokens.push_back(token_json(t, css));
    const nlohmann::json answer = {{"tokens", tokens}, {"rereads", rereads(read, css)}};
    std::cout << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return 0;
}
