// The ten tools the bridge offers Claude, as the Model Context Protocol lists
// them: the name the socket knows, a title, a paragraph for the assistant and
// the JSON Schema of the arguments. Each schema describes the object form of
// the tool's argument record exactly: the same members, JSON types, required
// members, nulls and integer ranges; unknown members pass, as the record skips
// them. Counts and lengths that the tool itself judges (20 notes, 1 to 8
// tags, 10,000 characters) are said in the descriptions, not the schemas, so
// that breaking them gets the tool's own refusal. A tool that answers an
// object (its structuredContent) has the JSON Schema of that answer too: every
// member the socket writes, all of them required; members it may add later
// pass.
//
//   for (const McpTool& t : mcp_tools()) list.push_back(mcp_tool_listing(t, structured));
//   if (const McpTool* t = mcp_tool_named("get_notes")) check(t->input_schema, args);
//
// Built once, read-only afterwards; any thread.
#pragma once

#include <span>
#include <string_view>

#include "core/json/value/json_value.h"

namespace quillory::desktop {

struct McpTool {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  bool read_only = true;  // reads notes and changes nothing in them
  nlohmann::json input_schema;
  nlohmann::json output_schema{};  // null: the tool answers no object
};

[[nodiscard]] std::span<const McpTool> mcp_tools();
[[nodiscard]] const McpTool* mcp_tool_named(std::string_view name);

// The tool as tools/list answers it; with its output schema when the
// session's protocol carries structured answers.
[[nodiscard]] nlohmann::json mcp_tool_listing(const McpTool& tool, bool with_output);

}  // namespace quillory::desktop
