/*
 * Looks up notes, stacks and tags through fixed SQL whose visibility conditions are pasted in from
 * shared macros, so a hidden row and an absent one look the same to callers. Row lambdas turn
 * columns into records, and an SQL error ends the lookup through the TRY macros. Tag search works
 * in two steps: a prefix check tells whether a term can be a tag at all, then the resolver turns
 * terms into groups of ids that a search query can take as one JSON parameter.
 */
#include "core/claude/tools/claude_lookups.h"

#include <utility>

#include "core/claude/tools/claude_visibility.h"
#include "core/errors/try.h"
#include "core/json/json_writer.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr std::string_view kNoteHtml =
    "SELECT n.kind, b.html FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN bodies b ON b.note_id = n.id "
    "WHERE n.id = ?1 AND " QUILLORY_CLAUDE_NOTE_VISIBLE;
// Names that differ only in ASCII case all match, so "Work" and "work" can both come back; id
// settles equal sort values.
constexpr std::string_view kStacksByName =
    "SELECT id, name FROM stacks WHERE claude = 1 AND archived_at IS NULL AND name = ?1 COLLATE NOCASE "
    "ORDER BY sort, id";
constexpr std::string_view kTagByName =
    "SELECT t.id, t.name, t.color, t.created_at FROM tags t WHERE t.name = ?1 AND " QUILLORY_CLAUDE_TAG_VISIBLE;
// Compares the leading characters instead of using LIKE, so % and _ in the prefix are plain
// characters. An empty prefix matches any visible tag.
constexpr std::string_view kTagPrefix =
    "SELECT EXISTS (SELECT 1 FROM tags t WHERE substr(t.name, 1, length(?1)) = ?1 COLLATE NOCASE AND "
    QUILLORY_CLAUDE_TAG_VISIBLE ")";
// The second column is the exact-match flag. It names no collation and so follows the one of the
// name column, while the WHERE clause ignores ASCII case.
constexpr std::string_view kTagTerm =
    "SELECT t.id, t.name = ?1 FROM tags t WHERE substr(t.name, 1, length(?1)) = ?1 COLLATE NOCASE AND "
    QUILLORY_CLAUDE_TAG_VISIBLE;

}  // namespace

Result<std::optional<ClaudeNoteHtml>> claude_visible_note_html(Connection& conn, std::string_view note_id) {
  return absent_if_no_row(query_row(conn, kNoteHtml, {note_id}, [](const Row& r) -> SqlResult<ClaudeNoteHtml> {
    QUILLORY_TRY_ASSIGN(auto kind, column_kind(r, 0));
    QUILLORY_TRY_ASSIGN(auto html, r.text(1));
    return ClaudeNoteHtml{kind, std::move(html)};
  }));
}

Result<std::vector<ClaudeStackRef>> claude_stacks_by_name(Connection& conn, std::string_view name) {
  QUILLORY_TRY_ASSIGN(auto stacks, core_result(query_rows(conn, kStacksByName, {text_trim_white_space(name)},
                                                          [](const Row& r) -> SqlResult<ClaudeStackRef> {
                                                            QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                                                            QUILLORY_TRY_ASSIGN(auto n, r.text(1));
                                                            return ClaudeStackRef{std::move(id), std::move(n)};
                                                          })));
  if (stacks.empty()) return fail(CoreError::claude(ClaudeErrorKind::no_stack));
  return stacks;
}

// The result can be shorter than the input, so positions don't correspond, and a name given twice
// yields its tag twice.
Result<std::vector<Tag>> claude_visible_tags_by_name(Connection& conn, std::span<const std::string> names) {
  std::vector<Tag> out;
  for (const std::string& raw : names) {
    const std::string_view name = text_trim_white_space(raw);
    if (name.empty()) continue;
    QUILLORY_TRY_ASSIGN(auto tag, absent_if_no_row(query_row(conn, kTagByName, {name},
                                                             [](const Row& r) -> SqlResult<Tag> {
                                                               QUILLORY_TRY_ASSIGN(auto id, r.text(0));
                                                               QUILLORY_TRY_ASSIGN(auto n, r.text(1));
                                                               QUILLORY_TRY_ASSIGN(auto color, column_opt_paper_color(r, 2));
                                                               QUILLORY_TRY_ASSIGN(auto created, r.stamp(3));
                                                               return Tag{std::move(id), std::move(n), color, created};
                                                             })));
    if (tag) out.push_back(std::move(*tag));
  }
  return out;
}

Result<bool> claude_tag_prefix_exists(Connection& conn, std::string_view prefix) {
  return core_result(query_row(conn, kTagPrefix, {prefix}, rows::bool0));
}

Result<std::variant<std::string, ClaudeUnknownTags>> claude_tag_terms_resolve(Connection& conn,
                                                                              std::span<const std::string> terms) {
  std::vector<std::vector<std::string>> groups;
  ClaudeUnknownTags unknown;
  for (const std::string& term : terms) {
    std::vector<std::string> exact;
    std::vector<std::string> all;
    QUILLORY_TRY(query_each(conn, kTagTerm, {term}, [&](const Row& r) -> SqlStatus {
      QUILLORY_TRY_ASSIGN(auto id, r.text(0));
      QUILLORY_TRY_ASSIGN(auto is_exact, r.boolean(1));
      // Copied here because the next step moves the id away.
      if (is_exact) exact.push_back(id);
      all.push_back(std::move(id));
      return {};
    }));
    // The loop goes on after an unknown term so that the caller gets all of them at once.
    if (all.empty()) unknown.terms.push_back(term);
    // One exact match drops the longer names: with tags "work" and "workshop", the term "work"
    // gives only the first, while "wor" gives both.
    groups.push_back(exact.empty() ? std::move(all) : std::move(exact));
  }
  if (!unknown.terms.empty()) return std::variant<std::string, ClaudeUnknownTags>(std::move(unknown));
  // No terms give an empty outer array, which sets no tag condition in a search.
  return std::variant<std::string, ClaudeUnknownTags>(json_to_string(groups));
}

}  // namespace quillory
