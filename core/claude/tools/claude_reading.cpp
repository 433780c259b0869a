/*
 * Serves four reads for Claude: listing stacks, checking that a note may be opened, searching
 * notes and fetching note texts. Each runs its queries inside store_read, with visibility decided
 * in the SQL. A search parses the query text, turns tag terms into id groups, counts the notes
 * whose text isn't ready yet, and then either matches words in the full-text table or lists by
 * date. Fetching takes the stored text where it is ready and otherwise makes it from the HTML,
 * sharing one character budget over the whole answer. The search statements share their numbered
 * parameters, so the SQL and the argument lists must change together.
 */
#include "core/claude/tools/claude_reading.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/claude/claude_chars.h"
#include "core/claude/claude_text.h"
#include "core/claude/tools/claude_lookups.h"
#include "core/claude/tools/claude_summary.h"
#include "core/claude/tools/claude_visibility.h"
#include "core/errors/try.h"
#include "core/json/json_enum.h"
#include "core/json/json_writer.h"
#include "core/search/search_query.h"
#include "core/search/search_tags.h"
#include "core/store/enum_columns.h"
#include "core/store/import_pending.h"
#include "core/store/query.h"
#include "core/store/tags/tag_rows.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr std::uint32_t kDefaultLimit = 50;
constexpr std::uint32_t kMaxLimit = 200;

// The count is a subquery and not a join, so a stack without countable notes is still listed, with
// 0.
constexpr std::string_view kListStacks =
    "SELECT s.name, (SELECT count(*) FROM notes n WHERE n.stack_id = s.id AND n.deleted_at IS NULL AND "
    "n.archived_at IS NULL AND NOT EXISTS (SELECT 1 FROM vault_entries v WHERE v.note_id = n.id) AND "
    QUILLORY_NOTE_SHOWN("n") ") FROM stacks s "
    "WHERE s.claude = 1 AND s.archived_at IS NULL ORDER BY s.sort, s.id";
// IS NOT 1 also counts stacks whose flag is NULL, which a plain inequality would leave out.
constexpr std::string_view kHiddenStacks = "SELECT count(*) FROM stacks WHERE archived_at IS NULL AND claude IS NOT 1";
constexpr std::string_view kOpenNote =
    "SELECT EXISTS (SELECT 1 FROM notes n JOIN stacks s ON s.id = n.stack_id WHERE n.id = ?1 AND "
    QUILLORY_CLAUDE_NOTE_VISIBLE ")";

// Shared by both searches and the pending count, so ?2 to ?8 must mean the same in each. A NULL in
// ?3, ?4, ?6 or ?7 switches that filter off. The date range includes ?6 and excludes ?7. The
// nested NOT EXISTS drops a note if some group in ?8 has none of its tags: [["a","b"],["c"]] keeps
// notes that have a or b, and also c, while [] keeps all.
#define QUILLORY_CLAUDE_SEARCH_FILTERS                                                                          \
  " AND (?2 OR n.archived_at IS NULL) AND (?3 IS NULL OR n.stack_id IN (SELECT value FROM json_each(?3))) "     \
  "AND (?4 IS NULL OR n.kind = ?4) AND (?6 IS NULL OR (CASE WHEN ?5 THEN n.modified_at ELSE n.created_at END) " \
  ">= ?6) AND (?7 IS NULL OR (CASE WHEN ?5 THEN n.modified_at ELSE n.created_at END) < ?7) AND NOT EXISTS "    \
  "(SELECT 1 FROM json_each(?8) AS wanted WHERE NOT EXISTS (SELECT 1 FROM json_each(wanted.value) AS tag "     \
  "JOIN note_tags nt ON nt.tag_id = tag.value WHERE nt.note_id = n.id))"
// Sorts by the same date that the range filters on, newest first; the id makes the order definite
// when dates are equal, so the limit cuts at a fixed place.
#define QUILLORY_CLAUDE_SEARCH_ORDER \
  " ORDER BY (CASE WHEN ?5 THEN n.modified_at ELSE n.created_at END) DESC, n.id DESC LIMIT ?9"

// Results come by date and not by match rank. The snippet is taken from the second column of
// claude_fts, has at most 12 tokens and puts no marks around matches. Only the first 1000
// characters of the text are read, enough for the first line and excerpt without loading whole
// notes.
constexpr std::string_view kSearchFts =
    "SELECT n.id, s.name, n.kind, substr(b.claude_text, 1, 1000), snippet(claude_fts, 1, '', '', '\u2026', 12), "
    "n.created_at, n.modified_at, n.archived_at IS NOT NULL FROM claude_fts JOIN notes n ON n.id = "
    "claude_fts.note_id JOIN stacks s ON s.id = n.stack_id JOIN bodies b ON b.note_id = n.id WHERE claude_fts "
    "MATCH ?10 AND " QUILLORY_CLAUDE_TEXT_READY " AND " QUILLORY_CLAUDE_NOTE_VISIBLE QUILLORY_CLAUDE_SEARCH_FILTERS
        QUILLORY_CLAUDE_SEARCH_ORDER;
// The NULL stands where the other search has its snippet, so that read_hit can read both.
constexpr std::string_view kSearchList =
    "SELECT n.id, s.name, n.kind, substr(b.claude_text, 1, 1000), NULL, n.created_at, n.modified_at, "
    "n.archived_at IS NOT NULL FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN bodies b ON b.note_id = n.id "
    "WHERE " QUILLORY_CLAUDE_TEXT_READY " AND " QUILLORY_CLAUDE_NOTE_VISIBLE QUILLORY_CLAUDE_SEARCH_FILTERS
        QUILLORY_CLAUDE_SEARCH_ORDER;
// Pending bodies are found through the mask index: every writer of a body
// clears its mask whenever it clears its text, so "no text" is always among
// "no mask", and the rows of ready bodies (whose html and texts run over
// several pages) are never read just to be counted out.
constexpr std::string_view kPendingCount =
    "SELECT count(*) FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN bodies b ON b.note_id = n.id WHERE "
    "b.rowid IN (SELECT rowid FROM bodies WHERE claude_mask IS NULL OR claude_mask < ?1 OR claude_mask > ?1) AND "
    "(b.claude_text IS NULL OR b.claude_mask IS NOT ?1) AND " QUILLORY_CLAUDE_NOTE_VISIBLE
        QUILLORY_CLAUDE_SEARCH_FILTERS;

// A stored text made under another mask version counts as not ready. A NULL mask makes the
// condition NULL, which CASE treats as not met.
#define QUILLORY_CLAUDE_READY_CASE "b.claude_text IS NOT NULL AND b.claude_mask = ?1"
// Gives the ready text or the HTML, not both. A secret without ready text gives neither, so its
// HTML doesn't leave the database here.
constexpr std::string_view kGetNote =
    "SELECT n.id, s.name, n.kind, n.created_at, n.modified_at, n.archived_at IS NOT NULL, n.origin IS 'claude', "
    "CASE WHEN " QUILLORY_CLAUDE_READY_CASE " THEN b.claude_text END, CASE WHEN " QUILLORY_CLAUDE_READY_CASE
    " OR n.kind = 'secret' THEN NULL ELSE b.html END "
    "FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN bodies b ON b.note_id = n.id WHERE n.id = ?2 AND "
    QUILLORY_CLAUDE_NOTE_VISIBLE;
#undef QUILLORY_CLAUDE_SEARCH_FILTERS
#undef QUILLORY_CLAUDE_SEARCH_ORDER
#undef QUILLORY_CLAUDE_READY_CASE

// A search row before it is finished: the text and snippet are only needed to fill the hit's first
// line and excerpt.
struct HitRow {
  ClaudeSearchHit hit;
  std::string text;
  std::optional<std::string> snippet;
};

// The column numbers follow the select lists of both kSearchFts and kSearchList; a column added to
// one has to be added to the other at the same place.
SqlResult<HitRow> read_hit(const Row& r) {
  HitRow out;
  QUILLORY_TRY_ASSIGN(out.hit.id, r.text(0));
  QUILLORY_TRY_ASSIGN(out.hit.stack, r.text(1));
  QUILLORY_TRY_ASSIGN(out.hit.kind, column_kind(r, 2));
  QUILLORY_TRY_ASSIGN(out.text, r.text(3));
  QUILLORY_TRY_ASSIGN(out.snippet, r.opt_text(4));
  QUILLORY_TRY_ASSIGN(out.hit.created_at, r.stamp(5));
  QUILLORY_TRY_ASSIGN(out.hit.changed_at, r.stamp(6));
  QUILLORY_TRY_ASSIGN(out.hit.archived, r.boolean(7));
  return out;
}

// The note's text as the row gives it: the stored text when ready, else what
// is needed to make it now.
struct NoteRow {
  ClaudeNote note;
  std::optional<std::string> ready_text;
  std::optional<std::string> html;
};

// The column numbers follow the select list of kGetNote.
SqlResult<NoteRow> read_note(const Row& r) {
  NoteRow out;
  QUILLORY_TRY_ASSIGN(out.note.id, r.text(0));
  QUILLORY_TRY_ASSIGN(out.note.stack, r.text(1));
  QUILLORY_TRY_ASSIGN(out.note.kind, column_kind(r, 2));
  QUILLORY_TRY_ASSIGN(out.note.created_at, r.stamp(3));
  QUILLORY_TRY_ASSIGN(out.note.changed_at, r.stamp(4));
  QUILLORY_TRY_ASSIGN(out.note.archived, r.boolean(5));
  QUILLORY_TRY_ASSIGN(out.note.from_claude, r.boolean(6));
  QUILLORY_TRY_ASSIGN(out.ready_text, r.opt_text(7));
  QUILLORY_TRY_ASSIGN(out.html, r.opt_text(8));
  return out;
}

// Splits the parsed terms: a #term stays a tag term only when a visible tag
// begins with it, otherwise it is searched as a word, ahead of the other
// words; colour words then go through the search's own limited walk.
Result<SearchSplit> split_terms(Connection& conn, const SearchTerms& terms) {
  const auto visible = [&](std::string_view prefix) { return claude_tag_prefix_exists(conn, prefix); };
  SearchTerms checked;
  for (const std::string& term : terms.tags) {
    QUILLORY_TRY_ASSIGN(auto exists, visible(term));
    if (exists) {
      checked.tags.push_back(term);
    } else {
      // With no visible tag beginning with "foo", the query "#foo bar" is searched as the words
      // foo and bar.
      checked.words.push_back(SearchWord{term, false});
    }
  }
  checked.words.insert(checked.words.end(), terms.words.begin(), terms.words.end());
  return search_split_tag_terms_claude(checked, visible);
}

// A note that isn't in the map simply has no tags, so it gets an empty list and not an error.
std::vector<std::string> tag_names(const std::unordered_map<std::string, std::vector<Tag>>& tags,
                                   const std::string& note_id) {
  std::vector<std::string> out;
  if (auto it = tags.find(note_id); it != tags.end()) {
    for (const Tag& t : it->second) out.push_back(t.name);
  }
  return out;
}

}  // namespace

Result<ClaudeStackList> claude_list_stacks(const Store& store) {
  return store_read(store, [](Connection& conn) -> Result<ClaudeStackList> {
    ClaudeStackList out;
    QUILLORY_TRY_ASSIGN(out.stacks, core_result(query_rows(conn, kListStacks, {},
                                                           [](const Row& r) -> SqlResult<ClaudeStackEntry> {
                                                             QUILLORY_TRY_ASSIGN(auto name, r.text(0));
                                                             QUILLORY_TRY_ASSIGN(auto n, r.count_u32(1));
                                                             return ClaudeStackEntry{std::move(name), n};
                                                           })));
    QUILLORY_TRY_ASSIGN(out.hidden, core_result(query_row(conn, kHiddenStacks, {}, rows::u32_0)));
    return out;
  });
}

// Only checks visibility and hands back nothing of the note. An unknown id and a hidden note give
// the same no_note error, so the caller can't tell them apart.
Status claude_open_note(const Store& store, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto seen, store_read(store, [&](Connection& conn) {
                        return core_result(query_row(conn, kOpenNote, {note_id}, rows::bool0));
                      }));
  if (!seen) return fail(CoreError::claude(ClaudeErrorKind::no_note));
  return {};
}

Result<ClaudeSearchResult> claude_search_notes(const Store& store, const NoteSearch& search) {
  // 0 means no limit was given and becomes 50; a request for 500 is lowered to 200.
  const std::uint32_t limit = search.limit == 0 ? kDefaultLimit : std::min(search.limit, kMaxLimit);
  const SearchTerms terms = search_parse_query(search.text);
  return store_read(store, [&](Connection& conn) -> Result<ClaudeSearchResult> {
    ClaudeSearchResult out;
    SqlValue stacks;
    if (search.stack) {
      // An unknown stack name ends the search with no_stack. If several visible stacks share the
      // name, all of them are searched.
      QUILLORY_TRY_ASSIGN(auto found, claude_stacks_by_name(conn, *search.stack));
      std::vector<std::string> ids;
      for (auto& s : found) ids.push_back(std::move(s.id));
      stacks = SqlValue(json_to_string(ids));
    }
    QUILLORY_TRY_ASSIGN(auto split, split_terms(conn, terms));
    // Bound by reference, so the tags added below go into the split itself. Those from the query
    // text are already there and take their places first under kSearchMaxTagTerms.
    auto& [tag_terms, word_text] = split;
    for (const std::string& raw : search.tags) {
      std::string_view name = text_trim_white_space(raw);
      if (!name.empty() && name.front() == '#') name.remove_prefix(1);
      const auto valid = text_short_name_valid(name);
      if (!valid) continue;
      if (tag_terms.size() < kSearchMaxTagTerms) tag_terms.push_back(*valid);
    }
    // Tags from search.tags haven't been through the visible-prefix check, so they can still turn
    // out unknown here. The result then carries only those names: running the search without them
    // would return notes that the request didn't ask for.
    QUILLORY_TRY_ASSIGN(auto resolved, claude_tag_terms_resolve(conn, tag_terms));
    if (auto* unknown = std::get_if<ClaudeUnknownTags>(&resolved)) {
      out.unknown_tags = std::move(unknown->terms);
      return out;
    }
    const std::string groups = std::get<std::string>(std::move(resolved));
    // False without a date range, and since ?5 also picks the sort date, such a search is ordered
    // by creation date.
    const bool changed = search.dates && search.dates->on == ClaudeDateField::changed;
    const SqlValue from = search.dates ? SqlValue(search.dates->from) : SqlValue();
    const SqlValue to = search.dates ? SqlValue(search.dates->to) : SqlValue();
    const SqlValue kind = search.kind ? SqlValue(enum_name(*search.kind)) : SqlValue();
    // Counts notes that pass the filters but have no current text and so can't be found yet. It
    // ignores the search words, because they can't be tested against a missing text, and runs
    // before the early return below so that the number is reported there too.
    QUILLORY_TRY_ASSIGN(out.preparing,
                        core_result(query_row(conn, kPendingCount,
                                              {kClaudeMaskVersion, search.archived, stacks, kind, changed, from, to,
                                               groups},
                                              rows::u32_0)));
    const auto expression = search_match_expression(word_text);
    std::vector<HitRow> rows;
    if (!expression) {
      // Words that yield no match expression give no hits. Without this check they would fall
      // through to the plain list and return every note that passes the filters.
      if (!text_trim_white_space(word_text).empty()) return out;
      QUILLORY_TRY_ASSIGN(rows, core_result(query_rows(conn, kSearchList,
                                                       {kClaudeMaskVersion, search.archived, stacks, kind, changed,
                                                        from, to, groups, limit},
                                                       read_hit)));
    } else {
      // The expression comes last, as ?10, so the first nine arguments are the same as for the
      // list.
      QUILLORY_TRY_ASSIGN(rows, core_result(query_rows(conn, kSearchFts,
                                                       {kClaudeMaskVersion, search.archived, stacks, kind, changed,
                                                        from, to, groups, limit, *expression},
                                                       read_hit)));
    }
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& r : rows) ids.push_back(r.hit.id);
    QUILLORY_TRY_ASSIGN(auto tags, tags_for_notes(conn, ids));
    out.hits.reserve(rows.size());
    for (auto& r : rows) {
      // Must run before the hit is moved into the result, as it looks the tags up by the hit's id.
      r.hit.tags = tag_names(tags, r.hit.id);
      r.hit.first_line = claude_first_line(r.text);
      // Without a word search there is no snippet, so the excerpt is the start of the text.
      r.hit.excerpt = r.snippet ? std::move(*r.snippet) : claude_first_words(r.text);
      out.hits.push_back(std::move(r.hit));
    }
    return out;
  });
}

Result<ClaudeNoteList> claude_get_notes(const Store& store, std::span<const std::string> ids) {
  // Checked on the ids as given, so repeated ones count towards the maximum.
  if (ids.size() > kClaudeGetNotesMax) return fail(CoreError::claude(ClaudeErrorKind::too_many_notes));
  std::vector<std::string> wanted;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    // Keeps the first place of each id: a, b, a becomes a, b. A repeated note would otherwise use
    // up the budget twice.
    if (seen.insert(id).second) wanted.push_back(id);
  }
  ClaudeNoteList out;
  std::vector<NoteRow> rows;
  // Only the database reads happen in here. Making text from HTML waits until store_read has
  // returned, so that slower work isn't done inside the read.
  QUILLORY_TRY(store_read(store, [&](Connection& conn) -> Status {
    for (const auto& id : wanted) {
      QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, kGetNote, {kClaudeMaskVersion, id}, read_note)));
      if (row) {
        rows.push_back(std::move(*row));
      } else {
        // Covers an id that doesn't exist, a note without a body and one Claude can't see, without
        // saying which.
        out.missing.push_back(id);
      }
    }
    std::vector<std::string> found;
    for (const auto& r : rows) found.push_back(r.note.id);
    QUILLORY_TRY_ASSIGN(auto tags, tags_for_notes(conn, found));
    for (auto& r : rows) r.note.tags = tag_names(tags, r.note.id);
    return {};
  }));
  // Shared by the notes in request order. With a budget of 10 and texts of 6, 7 and 3 characters,
  // the first stays whole, the second keeps 4 and the third is empty; the last two are marked as
  // cut.
  std::size_t budget = kClaudeAnswerChars;
  for (auto& r : rows) {
    std::string text;
    if (r.ready_text) {
      text = std::move(*r.ready_text);
    } else if (r.note.kind == Kind::secret) {
      // Takes no argument, so nothing of the note's body can get into this text.
      text = claude_text_for_secret().text;
    } else {
      // The text is made for this answer only and isn't stored here, so the note still counts as
      // pending in searches.
      text = body_claude_text(r.html.value_or("")).text;
    }
    const std::size_t keep = claude_chars_prefix_bytes(text, budget);
    // Compared before the resize, while the full size is still known. An empty text isn't marked
    // as cut even when the budget is 0.
    r.note.cut = keep < text.size();
    text.resize(keep);
    // The budget is unsigned, so this relies on the kept prefix holding no more scalars than were
    // left; a prefix measured in another unit could make it wrap round to a huge value.
    budget -= text_scalar_count(text);
    r.note.text = std::move(text);
    out.notes.push_back(std::move(r.note));
  }
  return out;
}

}  // namespace quillory
