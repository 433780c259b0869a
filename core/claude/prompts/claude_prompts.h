// Prompt notes offered to Claude: the notes of kind prompt in stacks Claude
// can see (at most 100, oldest first, archived ones never), each under a
// handle made from its title, with the {{placeholders}} of its
// Claude-visible text as arguments. Loaded afresh on every call, so a handle
// holds as long as the prompt notes and their titles stay the same. Reads
// only, under the store's connection lock.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

inline constexpr std::size_t kClaudePromptChars = 60000;

struct ClaudePrompt {
  std::string name;   // lower-case letters, digits and hyphens; "-2", "-3" ... for repeats
  std::string title;  // the first non-blank line, at most 120 characters and "…"
  std::string stack;
  std::vector<std::string> arguments;  // distinct placeholder names, first seen first, at most 16
  std::string text;                    // at most 60,000 characters
  bool cut = false;                    // the text had more
};

struct ClaudePromptFilled {
  std::string name;
  std::string title;
  std::string text;
  bool cut = false;
};

// In the order of the notes' creation.
[[nodiscard]] Result<std::vector<ClaudePrompt>> claude_prompts_load(const Store& store);
// Sorted by name, texts left out.
[[nodiscard]] Result<std::vector<ClaudePrompt>> claude_prompts_list(const Store& store);
// The prompt's text with each placeholder of its arguments filled from a
// non-empty text of `arguments`; `claude_no_prompt` for a name no prompt has.
[[nodiscard]] Result<ClaudePromptFilled> claude_prompt_get(const Store& store, std::string_view name,
                                                           const std::map<std::string, std::string>& arguments);

// The pieces, for the loader and its tests.
[[nodiscard]] std::string claude_prompt_handle(std::string_view title);
[[nodiscard]] std::vector<std::string> claude_prompt_arguments(std::string_view text);
[[nodiscard]] ClaudePromptFilled claude_prompt_fill(const ClaudePrompt& prompt,
                                                    const std::map<std::string, std::string>& arguments);

}  // namespace quillory
