// Applying a Claude edit to a body.
//
// Claude edits the text it sees: a byte range of the body's Claude rendering
// and the text to put there. The splice finds the tree positions the two
// offsets stand for (through the renderer's edit map), removes what lies
// between them, joins the blocks the range crossed, inserts the new text
// (splitting paragraphs, or with `br` in other blocks, at line feeds, and
// keeping the inline formatting at the insertion point), and accepts the
// result only if it renders to exactly the text Claude asked for. Nothing
// partial ever comes out. Pure computation; any thread may call it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/body/edit_map.h"
#include "core/body/node.h"

namespace quillory {

struct BodyEdit {
  std::size_t start = 0;  // byte offsets into the rendering (pictures kept)
  std::size_t end = 0;
  std::string replacement;  // line feeds only
};

// The new body HTML, or none when the edit cannot be applied.
[[nodiscard]] std::optional<std::string> body_claude_splice(std::string_view html, const BodyEdit& edit,
                                                            const ClaudeTextRenderer& render);

// Changes the tree in place; false when the range cannot be spliced (the
// tree may then be partly changed and must be dropped).
[[nodiscard]] bool body_splice_range(Document& document, const EditMap& map, std::size_t start,
                                     std::size_t end, std::string_view replacement);

}  // namespace quillory
