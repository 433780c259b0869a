// The edit map: how a Claude rendering of a body ties back to the body tree.
//
// The Claude text renderer fills it while it walks a sanitised tree; the
// splice of Claude edits reads it to turn text offsets into tree positions.
// Runs record each piece of text copied from a text node; boundaries record
// each line end (and the breaks inside preformatted text and table cells)
// with the tree position where the line ends and, once the next line opens,
// where that line's content begins. All offsets are bytes into the rendered
// text. The map points into the tree it was made from and lives no longer.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/body/node.h"

namespace quillory {

// A place between children: before child `index` of `parent` (or after the
// last child when index equals the child count).
struct TreePosition {
  Node* parent = nullptr;
  std::size_t index = 0;
};

struct EditRun {
  Node* node = nullptr;   // the text node the piece came from
  std::size_t start = 0;  // output offsets of the piece
  std::size_t end = 0;
  std::size_t skipped = 0;  // bytes at the front of the node's text left out
};

struct EditBoundary {
  std::size_t offset = 0;  // output offset of the line end (or break)
  TreePosition line_end;   // where the line ends
  std::optional<TreePosition> next_line;  // where the next line's content begins
};

struct EditMap {
  std::vector<EditRun> runs;
  std::vector<EditBoundary> boundaries;
};

// Renders the Claude text of `root`'s children (pictures as nothing) and
// returns the lines joined by "\n"; fills `map` when it is not null. The
// Claude text module provides it.
using ClaudeTextRenderer = std::function<std::string(Node& root, EditMap* map)>;

}  // namespace quillory
