#include "core/claude/prompts/claude_prompts.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "core/claude/claude_chars.h"
#include "core/claude/claude_text.h"
#include "core/claude/tools/claude_summary.h"
#include "core/claude/tools/claude_visibility.h"
#include "core/errors/try.h"
#include "core/store/query.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr std::size_t kHandleChars = 64;
constexpr std::size_t kNameChars = 64;
constexpr std::size_t kMaxArguments = 16;
constexpr std::int64_t kMaxPrompts = 100;

constexpr std::string_view kLoad =
    "SELECT s.name, CASE WHEN " QUILLORY_CLAUDE_TEXT_READY " THEN substr(b.claude_text, 1, ?2) END, CASE WHEN "
    QUILLORY_CLAUDE_TEXT_READY " THEN NULL ELSE b.html END FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN "
    "bodies b ON b.note_id = n.id WHERE n.kind = 'prompt' AND n.archived_at IS NULL AND "
    QUILLORY_CLAUDE_NOTE_VISIBLE " ORDER BY n.created_at, n.id LIMIT ?3";

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The placeholder standing at `at` (which starts "{{"): its name and where it ends.
std::optional<std::pair<std::string_view, std::size_t>> placeholder_at(std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  while (i < text.size() && name_char(text[i])) ++i;
  const std::size_t length = i - start;
  if (length == 0 || length > kNameChars) return std::nullopt;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (text.substr(i, 2) != "}}") return std::nullopt;
  return std::pair{text.substr(start, length), i + 2};
}

struct PromptRow {
  std::string stack;
  std::optional<std::string> text;
  std::optional<std::string> html;
};

}  // namespace

std::string claude_prompt_handle(std::string_view title) {
  std::string out;
  std::size_t at = 0;
  std::size_t chars = 0;
  while (at < title.size() && chars < kHandleChars) {
    const std::size_t len = claude_char_length_at(title, at);
    const char c = title[at];
    if (len == 1 && c >= '0' && c <= '9') {
      out += c;
      ++chars;
    } else if (len == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      out += static_cast<char>(c | 0x20);
      ++chars;
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
      ++chars;
    }
    at += len;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "prompt" : out;
}

std::vector<std::string> claude_prompt_arguments(std::string_view text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = text.find("{{", at)) != std::string_view::npos) {
    const auto found = placeholder_at(text, at);
    if (!found) {
      ++at;
      continue;
    }
    if (std::ranges::find(names, found->first) == names.end()) {
      if (names.size() == kMaxArguments) break;
      names.emplace_back(found->first);
    }
    at = found->second;
  }
  return names;
}

ClaudePromptFilled claude_prompt_fill(const ClaudePrompt& prompt, const std::map<std::string, std::string>& arguments) {
  ClaudePromptFilled out{prompt.name, prompt.title, {}, prompt.cut};
  std::size_t left = kClaudePromptChars;
  // Writes while characters remain; answers false once a piece did not fit.
  const auto write = [&](std::string_view piece) {
    const std::size_t keep = claude_chars_prefix_bytes(piece, left);
    out.text.append(piece.substr(0, keep));
    left -= text_scalar_count(piece.substr(0, keep));
    if (keep < piece.size()) out.cut = true;
    return keep == piece.size();
  };
  const std::string_view text = prompt.text;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = text.find("{{", at);
    if (next == std::string_view::npos) {
      write(text.substr(at));
      break;
    }
    if (!write(text.substr(at, next - at))) break;
    const auto found = placeholder_at(text, next);
    if (!found) {
      if (!write("{")) break;
      at = next + 1;
      continue;
    }
    const std::string name(found->first);
    const auto given = arguments.find(name);
    const bool fill = std::ranges::find(prompt.arguments, name) != prompt.arguments.end() &&
                      given != arguments.end() && !given->second.empty();
    if (!write(fill ? std::string_view(given->second) : text.substr(next, found->second - next))) break;
    at = found->second;
  }
  return out;
}

Result<std::vector<ClaudePrompt>> claude_prompts_load(const Store& store) {
  QUILLORY_TRY_ASSIGN(auto rows, store_read(store, [](Connection& conn) {
                        return core_result(query_rows(
                            conn, kLoad,
                            {kClaudeMaskVersion, static_cast<std::int64_t>(kClaudePromptChars + 1), kMaxPrompts},
                            [](const quillory::Row& r) -> SqlResult<PromptRow> {
                              PromptRow out;
                              QUILLORY_TRY_ASSIGN(out.stack, r.text(0));
                              QUILLORY_TRY_ASSIGN(out.text, r.opt_text(1));
                              QUILLORY_TRY_ASSIGN(out.html, r.opt_text(2));
                              return out;
                            }));
                      }));
  std::vector<ClaudePrompt> prompts;
  std::set<std::string> taken;
  for (auto& row : rows) {
    ClaudePrompt p;
    p.stack = std::move(row.stack);
    p.text = row.text ? std::move(*row.text) : body_claude_text(row.html.value_or("")).text;
    const std::size_t keep = claude_chars_prefix_bytes(p.text, kClaudePromptChars);
    if (keep < p.text.size()) {
      p.text.resize(keep);
      p.cut = true;
    }
    p.title = claude_first_line(p.text);
    const std::string handle = claude_prompt_handle(p.title);
    p.name = handle;
    for (int n = 2; taken.contains(p.name); ++n) p.name = handle + "-" + std::to_string(n);
    taken.insert(p.name);
    p.arguments = claude_prompt_arguments(p.text);
    prompts.push_back(std::move(p));
  }
  return prompts;
}

Result<std::vector<ClaudePrompt>> claude_prompts_list(const Store& store) {
  QUILLORY_TRY_ASSIGN(auto prompts, claude_prompts_load(store));
  for (auto& p : prompts) p.text.clear();
  std::ranges::sort(prompts, {}, &ClaudePrompt::name);
  return prompts;
}

Result<ClaudePromptFilled> claude_prompt_get(const Store& store, std::string_view name,
                                             const std::map<std::string, std::string>& arguments) {
  QUILLORY_TRY_ASSIGN(auto prompts, claude_prompts_load(store));
  const auto it = std::ranges::find(prompts, name, &ClaudePrompt::name);
  if (it == prompts.end()) return fail(CoreError::claude(ClaudeErrorKind::no_prompt));
  return claude_prompt_fill(*it, arguments);
}

}  // namespace quillory
