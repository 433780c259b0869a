/*
 * Walks a body tree depth first and writes it as lines of plain text, putting a fixed mask over
 * table values that a secret-looking label points at. The entry points sanitise HTML where they
 * are given it, run a Walker over the root, then call join(), which flushes the last line;
 * claude_text_compute then masks secret-like text in the joined string. ClaudeRenderState carries
 * all that the steps share: finished lines, at most one open line, a waiting checkbox marker and
 * the table context. Offsets are bytes in the joined text, and spans and edit map are complete
 * only after join().
 */
#include "core/claude/claude_text.h"

#include <algorithm>

#include "core/body/sanitize.h"
#include "core/detection/secret_like.h"
#include "core/detection/unicode_scan.h"

namespace quillory {
namespace {

bool all_white_space(std::string_view text) {
  const auto r = detect::trim_white_space(text);
  return r.end <= r.start;
}

bool is_any(const Node& n, std::initializer_list<std::string_view> names) {
  if (!n.is_element()) return false;
  for (auto name : names) {
    if (n.name == name) return true;
  }
  return false;
}

// An end before the start becomes an empty span. That happens when nothing was written: after "a",
// cur() is 2 but end_off() is 1, so an empty block gets {2, 2}.
Span range(std::size_t s, std::size_t e) {
  if (e < s) e = s;
  return Span{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)};
}

// Holds nothing but the reference to the state, so join() can make a second Walker and finish the
// lines the first one left open.
class Walker {
 public:
  explicit Walker(ClaudeRenderState& s) : s_(s) {}

  // Leaves the position past the last child, so a line closed after the loop is recorded at the
  // end of this node rather than at its last child.
  void children(Node& n) {
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      s_.position = TreePosition{&n, i};
      node(*n.children[i]);
    }
    s_.position = TreePosition{&n, n.children.size()};
  }

  // Offsets: where the next byte would go, and where the output ends so far.
  [[nodiscard]] std::size_t cur() const { return s_.open_line ? s_.line_start + s_.open_line->size() : s_.line_start; }
  // With no line open, line_start already counts the newline after the last line, hence the step
  // back by one.
  [[nodiscard]] std::size_t end_off() const {
    if (s_.open_line) return s_.line_start + s_.open_line->size();
    return s_.line_start == 0 ? 0 : s_.line_start - 1;
  }

  void open_line() {
    if (s_.open_line) return;
    s_.open_line.emplace();
    // The line end recorded last learns here where in the tree the following line begins.
    if (s_.edit_map && s_.open_boundary) {
      if (*s_.open_boundary < s_.edit_map->boundaries.size()) {
        s_.edit_map->boundaries[*s_.open_boundary].next_line = s_.position;
      }
      s_.open_boundary.reset();
    }
    if (s_.pending_marker) {
      const std::size_t ls = s_.line_start;
      *s_.open_line = *s_.pending_marker;
      s_.pending_marker.reset();
      // The atom takes in the newline before the marker: a marker on the line after "a" has ls = 2
      // and gives {1, 6}.
      atom(range(ls == 0 ? 0 : ls - 1, ls + 4));
    }
  }

  void close_line() {
    if (!s_.open_line) return;
    const std::size_t len = s_.open_line->size();
    if (s_.edit_map) {
      s_.edit_map->boundaries.push_back(EditBoundary{s_.line_start + len, s_.position, std::nullopt});
      // Kept as an index because the vector may move its entries as it grows.
      s_.open_boundary = s_.edit_map->boundaries.size() - 1;
    }
    s_.lines.push_back(std::move(*s_.open_line));
    s_.open_line.reset();
    // The extra byte is the newline that join() puts between lines.
    s_.line_start += len + 1;
    s_.trim_next = false;
  }

  // Opening first means that a block without text still yields an empty line, and that a waiting
  // marker is written out.
  void leave_line() {
    open_line();
    close_line();
  }

  void pending_on_own_line() {
    if (s_.pending_marker) leave_line();
  }

  // Only the first edge since the last text sets the position, so "</p><p>" between two words
  // counts as one break.
  void mark_block_end() {
    if (!s_.block_ended_in_cell) {
      s_.block_ended_in_cell = true;
      s_.block_end_position = s_.position;
    }
  }

 private:
  void atom(Span r) {
    if (s_.spans) s_.spans->atom_spans.push_back(r);
  }
  void block(Span r) {
    if (s_.spans) s_.spans->block_spans.push_back(r);
  }

  // Needs an open line. The piece must match the node's text byte for byte in length, since the
  // run maps output offsets back to it, starting at `skipped`.
  void append_run(Node& text_node, std::string_view piece, std::size_t skipped) {
    const std::size_t start = cur();
    s_.open_line->append(piece);
    if (s_.edit_map) s_.edit_map->runs.push_back(EditRun{&text_node, start, start + piece.size(), skipped});
  }

  void text(Node& t) {
    const std::string_view whole = t.text;
    if (s_.table_level > 0 && s_.cell_depth == 0) return;  // white space between rows
    // Preformatted text goes in whole, line feeds included, as part of a single open line. Inside
    // a cell this does not apply, because a raw tab or line feed would break the row.
    if (s_.pre_depth > 0 && s_.cell_depth == 0) {
      open_line();
      append_run(t, whole, 0);
      return;
    }
    std::size_t skipped = 0;
    if (s_.trim_next) {
      skipped = detect::trim_white_space(whole).start;
      // A blank text node returns with trim_next still set, so the next node after the checkbox is
      // trimmed too.
      if (skipped >= whole.size() || all_white_space(whole)) return;
      s_.trim_next = false;
    }
    const std::string_view rest = whole.substr(skipped);
    if (s_.cell_depth == 0) {
      // Blanks between blocks must not start a line of their own.
      if (!s_.open_line && all_white_space(rest)) return;
      open_line();
      append_run(t, rest, skipped);
      return;
    }
    // Inside a run of text (the cell has text and no block edge since), white
    // space stands between words however they are formatted: kept.
    const bool within_run = s_.text_in_cell && !s_.block_ended_in_cell;
    if (!within_run && all_white_space(rest)) return;
    open_line();
    if (s_.text_in_cell && s_.block_ended_in_cell) {
      if (s_.edit_map) {
        // The boundary sits at the offset of the joining space, which belongs to no run, and ties
        // it to the tree positions on both sides of the break.
        s_.edit_map->boundaries.push_back(
            EditBoundary{cur(), s_.block_end_position.value_or(s_.position), s_.position});
      }
      s_.open_line->push_back(' ');
    }
    // Tabs and line feeds separate cells and rows in the output. Swapping each for one space keeps
    // the length, so run offsets still fit the node.
    std::string flat(rest);
    std::replace(flat.begin(), flat.end(), '\t', ' ');
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    append_run(t, flat, skipped);
    s_.text_in_cell = true;
    s_.block_ended_in_cell = false;
    s_.block_end_position.reset();
  }

  // A block inside a cell: its edges become one space before the next text.
  void cell_block(Node& n, bool deepen) {
    mark_block_end();
    if (deepen) ++s_.cell_depth;
    children(n);
    if (deepen) --s_.cell_depth;
    mark_block_end();
  }

  void node(Node& n) {
    if (n.is_text()) {
      text(n);
      return;
    }
    if (!n.is_element()) return;
    const bool in_cell = s_.cell_depth > 0;

    if (is_any(n, {"p", "h1", "h2", "h3"})) {
      const bool heading = !n.is("p");
      if (in_cell) {
        mark_block_end();
        const std::size_t start = cur();
        children(n);
        if (heading) block(range(start, end_off()));
        mark_block_end();
        return;
      }
      // Text that stood before the paragraph without a block of its own ends its line here.
      close_line();
      const std::size_t start = cur();
      children(n);
      const std::size_t end = end_off();
      leave_line();
      if (heading) block(range(start, end));
      return;
    }
    if (is_any(n, {"blockquote", "ul", "ol", "li"})) {
      const bool item = n.is("li");
      if (in_cell) {
        mark_block_end();
        const std::size_t start = cur();
        children(n);
        if (item) block(range(start, end_off()));
        mark_block_end();
        return;
      }
      close_line();
      // A marker waiting from an outer item gets its own line, so it cannot slip into the first
      // line of the nested block.
      pending_on_own_line();
      const std::size_t start = cur();
      children(n);
      // Taken before the waiting marker is flushed, so the block span of an item holding only a
      // checkbox stays empty.
      const std::size_t end = end_off();
      pending_on_own_line();
      close_line();
      if (item) block(range(start, end));
      return;
    }
    if (n.is("br")) {
      if (in_cell) {
        mark_block_end();
      } else if (s_.pre_depth > 0) {
        open_line();
        if (s_.edit_map) {
          const TreePosition before = s_.position;
          // The newline goes into the open line, so no line end is recorded by close_line(); this
          // entry stands for it, with the positions before and after the br.
          s_.edit_map->boundaries.push_back(
              EditBoundary{cur(), before, TreePosition{before.parent, before.index + 1}});
        }
        s_.open_line->push_back('\n');
      } else {
        leave_line();
      }
      return;
    }
    if (n.is("hr")) {
      std::size_t p = 0;
      if (in_cell) {
        mark_block_end();
        p = cur();
      } else {
        close_line();
        pending_on_own_line();
        p = cur();
        leave_line();
      }
      // Covers the newline before the rule's empty line and the one after it: between "a" and "b"
      // p is 2, which gives {1, 3}.
      atom(p == 0 ? range(0, 1) : range(p - 1, p + 1));
      return;
    }
    if (n.is("pre")) {
      if (in_cell) {
        mark_block_end();
      } else {
        close_line();
        pending_on_own_line();
      }
      ++s_.pre_depth;
      // Opened before the children, so an empty pre still takes up a line.
      if (!in_cell) open_line();
      const std::size_t start = cur();
      children(n);
      const Span r = range(start, end_off());
      block(r);
      // A code block is a container whose only part is itself.
      if (s_.spans) s_.spans->containers.push_back(ClaudeContainer{r, {r}});
      --s_.pre_depth;
      if (in_cell) {
        mark_block_end();
      } else {
        leave_line();
      }
      return;
    }
    if (n.is("input")) {
      const char* marker = n.has_attribute("checked") ? "[x] " : "[ ] ";
      // With no line open the marker waits, because a paragraph following inside the item would
      // otherwise close the line and part the marker from its text.
      if (s_.open_line || in_cell) {
        open_line();
        const std::size_t start = cur();
        s_.open_line->append(marker);
        atom(range(start, start + 4));
      } else {
        s_.pending_marker = marker;
      }
      s_.trim_next = true;
      return;
    }
    if (n.is("a")) {
      const std::size_t start = cur();
      children(n);
      atom(range(start, end_off()));
      return;
    }
    // A picture writes nothing, so its atom is an empty span within a line, or the newline between
    // two lines when it stands between blocks.
    if (n.is("img")) {
      if (s_.open_line) {
        atom(range(cur(), cur()));
      } else if (s_.line_start == 0) {
        atom(range(0, 0));
      } else {
        atom(range(s_.line_start - 1, s_.line_start));
      }
      return;
    }
    // A table inside a cell is flattened into that cell's text. It gets no table state, rows or
    // containers, so the outer row stays on one line.
    if (in_cell && is_any(n, {"table", "thead", "tbody", "tr", "td", "th"})) {
      const std::size_t start = cur();
      cell_block(n, n.is("td") || n.is("th"));
      if (n.is("table")) atom(range(start, end_off()));
      return;
    }
    if (n.is("table")) {
      close_line();
      pending_on_own_line();
      ++s_.table_level;
      s_.tables.emplace_back();
      const std::size_t start = cur();
      children(n);
      // The cell list goes into the container before the table state is popped.
      if (s_.spans) s_.spans->containers.push_back(ClaudeContainer{range(start, end_off()), s_.tables.back().cells});
      s_.table_column_visits += s_.tables.back().column_visits;
      s_.tables.pop_back();
      --s_.table_level;
      pending_on_own_line();
      close_line();
      return;
    }
    if (n.is("tr")) {
      close_line();
      // Opened even for a row without cells, so each row has its line.
      open_line();
      s_.cell_index = 0;
      if (!s_.tables.empty()) {
        claude_table_next_row(s_.tables.back());
        // A label that ends one row must not hide the first cell of the next.
        s_.tables.back().prev_label_passed = false;
      }
      children(n);
      if (!s_.tables.empty()) ++s_.tables.back().row;
      close_line();
      return;
    }
    if (n.is("td") || n.is("th")) {
      cell(n);
      return;
    }
    children(n);
  }

  // Runs only outside other cells, so the row's line stays open throughout. The order matters:
  // place the cell, render it, test its text for a keyword, then hide it and record its span.
  void cell(Node& n) {
    if (s_.tables.empty()) s_.tables.emplace_back();  // a cell outside any table: a table of its own
    ClaudeTableState& table = s_.tables.back();
    const auto [c0, c1] = claude_table_place_cell(table, claude_table_span_value(n, "colspan"),
                                                  claude_table_span_value(n, "rowspan"));
    open_line();
    if (s_.cell_index > 0) s_.open_line->push_back('\t');
    // Taken after the tab, so hiding the cell keeps the separator.
    const std::size_t first = cur();
    s_.text_in_cell = false;
    s_.block_ended_in_cell = false;
    s_.block_end_position.reset();
    ++s_.cell_depth;
    children(n);
    --s_.cell_depth;
    // A checkbox that ends this cell trims nothing of the next one.
    s_.trim_next = false;
    open_line();

    ClaudeTableState& t = s_.tables.back();
    const std::size_t local_first = first - s_.line_start;
    const std::string_view cell_text = std::string_view(*s_.open_line).substr(local_first);
    // The first cell of a row labels the cell to its right, and so does a th below the first row.
    // Cells of the first row are tested as column headers as well.
    const bool label = s_.cell_index == 0 || (t.row > 0 && n.is("th"));
    const bool tested = t.row == 0 || label;
    const bool passed = tested && text_has_secret_keyword(cell_text);
    if (t.row == 0 && passed) {
      // Marks the columns for the rows below. With "Site | PIN" first, column 1 is hidden, so
      // "1234" under PIN is masked while "bank" stays.
      for (std::size_t c = c0; c < c1; ++c) t.columns[c].hidden = true;
    }
    bool over_hidden = false;
    for (std::size_t c = c0; c < c1; ++c) over_hidden = over_hidden || t.columns[c].hidden;
    t.column_visits += (c1 - c0) * (t.row == 0 && passed ? 2 : 1);
    const bool hidden = t.prev_label_passed || (t.row > 0 && over_hidden);
    // Empty cells stay empty. The keyword test above used the cell's own text, so a label that is
    // itself hidden can still hide its neighbour.
    if (hidden && !cell_text.empty()) {
      s_.open_line->resize(local_first);
      s_.open_line->append(kClaudeHidden);
      // Must come before block() below, or the cell's own span, which starts at `first`, would be
      // cut as well.
      cut_from(first);
    }
    t.prev_label_passed = label && passed;
    const Span r = range(first, cur());
    block(r);
    t.cells.push_back(r);
    ++s_.cell_index;
    s_.text_in_cell = false;
    s_.block_ended_in_cell = false;
    s_.block_end_position.reset();
  }

  // Drops whatever was recorded inside a cell whose text is hidden. What the
  // cell recorded was recorded last, after everything that starts before it,
  // so it is cut from the lists' ends: a table of many hidden cells stays
  // linear.
  void cut_from(std::size_t first) {
    // Entries from earlier cells and lines start before `first`, since a tab or newline lies
    // between, so they survive.
    const auto cut = [first](auto& list, auto start) {
      while (!list.empty() && start(list.back()) >= first) list.pop_back();
    };
    if (s_.spans) {
      cut(s_.spans->atom_spans, [](const Span& r) { return r.start; });
      cut(s_.spans->block_spans, [](const Span& r) { return r.start; });
      cut(s_.spans->containers, [](const ClaudeContainer& c) { return c.range.start; });
    }
    if (s_.edit_map) {
      cut(s_.edit_map->runs, [](const EditRun& r) { return r.start; });
      cut(s_.edit_map->boundaries, [](const EditBoundary& b) { return b.offset; });
      // The waiting index would point past the list once its entry is gone.
      if (s_.open_boundary && *s_.open_boundary >= s_.edit_map->boundaries.size()) s_.open_boundary.reset();
    }
  }

  ClaudeRenderState& s_;
};

}  // namespace

// Closes the open line first, then writes a marker still waiting. This changes the state, and with
// the options on it adds the last boundary and atom.
std::string ClaudeRenderState::join() {
  Walker w(*this);
  w.close_line();
  w.pending_on_own_line();
  std::string out;
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  out.reserve(total);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

void body_claude_text_render(Node& root, ClaudeRenderState& state) { Walker(state).children(root); }

std::uint32_t claude_table_span_value(const Node& cell, std::string_view attribute) {
  const std::string* v = cell.attribute(attribute);
  // At most two digits are read, so n cannot pass 99: "65" and "064" both count as 1, "3" as 3.
  if (!v || v->empty() || v->size() > 2) return 1;
  std::uint32_t n = 0;
  for (char c : *v) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return (n >= 2 && n <= 64) ? n : 1;
}

std::pair<std::size_t, std::size_t> claude_table_place_cell(ClaudeTableState& table, std::uint32_t colspan,
                                                            std::uint32_t rowspan) {
  // Only columns at or past the current one are looked at, never one this
  // row's earlier cells covered; so a bound this row raised cannot read as a
  // cell from above.
  std::size_t col = table.column;
  while (col < table.columns.size() && table.columns[col].covered_until > table.row_start) ++col;
  // Only the first column is checked to be free; a colspan may run over columns still covered from
  // above.
  const std::size_t end = col + colspan;
  // Counts the skipped columns along with the ones taken.
  table.column_visits += end - table.column;
  if (table.columns.size() < end) table.columns.resize(end);
  for (std::size_t c = col; c < end; ++c) {
    // With row_start 1, a rowspan of 2 gives the bound 3: row 2 skips the column and row 3 may use
    // it. The maximum keeps a longer span from above.
    table.columns[c].covered_until = std::max(table.columns[c].covered_until, table.row_start + rowspan);
  }
  table.column = end;
  return {col, end};
}

void claude_table_next_row(ClaudeTableState& table) {
  // Raising row_start is what lets older bounds lapse, so this must run before the row's first
  // cell is placed.
  ++table.row_start;
  table.column = 0;
}

std::string claude_text_mask_spans(std::string_view text, std::span<const std::pair<std::size_t, std::size_t>> spans) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const auto& [s, e] : spans) {
    // `at` is the end of the last span replaced. Checking s against it keeps the length s - at
    // from wrapping around.
    if (s < at || e > text.size() || s >= e) continue;
    out.append(text.substr(at, s - at));
    out.append(kClaudeHidden);
    at = e;
  }
  out.append(text.substr(at));
  return out;
}

std::vector<Span> claude_text_hidden_runs(std::string_view text) {
  constexpr std::string_view bullet = "\u2022";
  std::vector<Span> runs;
  std::size_t at = 0;
  while ((at = text.find(bullet, at)) != std::string_view::npos) {
    std::size_t end = at;
    std::size_t n = 0;
    while (text.substr(end, bullet.size()) == bullet) {
      end += bullet.size();
      ++n;
    }
    if (n >= 4) runs.push_back(Span{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end)});
    // Resumes after the whole run, so two masks side by side come out as one range of eight
    // bullets.
    at = end;
  }
  return runs;
}

ClaudeText claude_text_compute(const Node& root) {
  ClaudeRenderState state;
  // The walk only reads the tree; the edit map, which would hand out mutable
  // nodes, is off here.
  body_claude_text_render(const_cast<Node&>(root), state);
  const std::string rendered = state.join();
  // Detection runs on the joined text, so its offsets fit the string being masked, table masks
  // included.
  const auto spans = detect_secret_like_spans(rendered);
  return ClaudeText{claude_text_mask_spans(rendered, spans), kClaudeMaskVersion};
}

ClaudeText claude_text_for_secret() { return ClaudeText{std::string(kClaudeHidden), kClaudeMaskVersion}; }

ClaudeText body_claude_text(std::string_view html) {
  const SanitizedBody body = body_sanitize(html, keep_no_picture());
  return claude_text_compute(*body.root);
}

std::string body_claude_render_text(std::string_view html) {
  const SanitizedBody body = body_sanitize(html, keep_no_picture());
  ClaudeRenderState state;
  body_claude_text_render(*body.root, state);
  return state.join();
}

std::string body_claude_render_marked(std::string_view html) {
  const SanitizedBody body = body_sanitize(html, keep_no_picture(), SanitizeOptions{.selection_markers = true});
  ClaudeRenderState state;
  body_claude_text_render(*body.root, state);
  return state.join();
}

std::string claude_text_compute_text(const Node& root) { return claude_text_compute(root).text; }

std::string claude_text_render_with_map(Node& root, EditMap* map) {
  ClaudeRenderState state;
  if (map) state.edit_map.emplace();
  body_claude_text_render(root, state);
  // The map is taken after join(), which records the last line's end. Its entries point at nodes
  // under `root`, so the tree must outlive the map.
  std::string text = state.join();
  if (map) *map = std::move(*state.edit_map);
  return text;
}

}  // namespace quillory
