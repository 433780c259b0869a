#include "core/search/vault/vault_search.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

#include "core/search/search_tags.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/vault/vault_keys.h"

namespace quillory {

namespace {

constexpr std::uint32_t kDefaultLimit = 50, kMaxLimit = 200;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool entity_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The length of the entity starting at `at` ("&", 1 to 10 name characters,
// ";"; 12 bytes at most), or 0 when no entity starts there.
std::size_t entity_at(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  while (i < s.size() && i - at - 1 < 10 && entity_char(s[i])) ++i;
  const std::size_t name = i - at - 1;
  if (name == 0 || i >= s.size() || s[i] != ';') return 0;
  return i - at + 1;
}

// The next byte of [from, end) equal to `c`, or `end`.
const char* next_byte(const char* from, const char* end, char c) {
  const void* p = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return p == nullptr ? end : static_cast<const char*>(p);
}

// Whether the folded needle occurs in `run`, A to Z folded on the run's side.
// Candidate starts are found with memchr for both cases of the needle's first
// byte; each case keeps its own next position, so neither is scanned twice.
bool run_contains(std::string_view run, std::string_view needle) {
  if (run.size() < needle.size()) return false;
  const char first = needle[0];
  const char other = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
  const char* const starts_end = run.data() + (run.size() - needle.size()) + 1;
  const char* lower = next_byte(run.data(), starts_end, first);
  const char* upper = other == first ? starts_end : next_byte(run.data(), starts_end, other);
  while (lower != starts_end || upper != starts_end) {
    const char* at = std::min(lower, upper);
    std::size_t k = 1;
    while (k < needle.size() && fold(at[k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
    if (at == lower) lower = next_byte(at + 1, starts_end, first);
    if (at == upper) upper = next_byte(at + 1, starts_end, other);
  }
  return false;
}

constexpr const char* kCandidates =
    "SELECT v.note_id, v.label, v.nonce, v.ciphertext, n.stack_id, n.kind, n.created_at, "
    "s.archived_at IS NOT NULL AS stack_archived, v.key_id FROM vault_entries v JOIN notes n ON n.id = v.note_id "
    "JOIN stacks s ON s.id = n.stack_id WHERE n.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM json_each(?1) AS "
    "wanted WHERE NOT EXISTS (SELECT 1 FROM json_each(wanted.value) AS tag JOIN note_tags nt ON nt.tag_id = "
    "tag.value WHERE nt.note_id = n.id))";

// Newest first, ties by id descending. Sorted here rather than by an ORDER BY:
// SQLite's sorter would copy every ciphertext into its records and out again,
// which cost as much as opening them all.
void sort_newest_first(std::vector<VaultSearchCandidate>& candidates) {
  std::sort(candidates.begin(), candidates.end(), [](const VaultSearchCandidate& a, const VaultSearchCandidate& b) {
    if (a.hit.created_at != b.hit.created_at) return a.hit.created_at > b.hit.created_at;
    return a.hit.note_id > b.hit.note_id;
  });
}

}  // namespace

bool vault_search_html_contains(std::string_view html, std::string_view needle) {
  if (needle.empty()) return false;
  std::size_t at = 0;
  while (at < html.size()) {
    if (html[at] == '<') {
      if (html.substr(at + 1, 3) == "!--") {
        const std::size_t end = html.find("-->", at + 4);
        if (end == std::string_view::npos) return false;  // an open comment hides the rest
        at = end + 3;
        continue;
      }
      const std::size_t close = html.find('>', at + 1);
      at = close == std::string_view::npos ? html.size() : close + 1;
      continue;
    }
    if (html[at] == '&') {
      if (const std::size_t len = entity_at(html, at); len > 0) {
        at += len;
        continue;
      }
    }
    // The run ends at the next tag or at the next "&" that starts an entity.
    const std::size_t tag = std::min(html.find('<', at + 1), html.size());
    std::size_t end = tag;
    for (std::size_t amp = html.find('&', at + 1); amp < tag; amp = html.find('&', amp + 1)) {
      if (entity_at(html, amp) > 0) {
        end = amp;
        break;
      }
    }
    if (run_contains(html.substr(at, end - at), needle)) return true;
    at = end;
  }
  return false;
}

Result<VaultSearchRead> store_read_vault_search(Connection& conn, const SearchTerms& terms,
                                                const VaultSession& session) {
  auto split = search_split_tag_terms(conn, terms);
  if (!split) return fail(std::move(split.error()));
  VaultSearchRead out;
  out.needle = split->word_text;
  for (char& c : out.needle) c = fold(c);
  auto ctx = vault_key_context(conn, session);
  if (!ctx) return fail(std::move(ctx.error()));
  // Without words nothing can match: the main search already lists sealed
  // notes by their tags, so no body is read for a tags-only query.
  if (out.needle.empty()) return out;
  auto groups = search_resolve_tags(conn, split->tags);
  if (!groups) return fail(std::move(groups.error()));
  const std::string* groups_json = std::get_if<std::string>(&*groups);
  if (groups_json == nullptr) return out;  // a tag term naming no tag finds nothing
  auto rows = core_result(query_rows(conn, kCandidates, {*groups_json},
                                     [&](const Row& r) -> SqlResult<VaultSearchCandidate> {
                                       VaultSearchCandidate c;
                                       auto id = r.text(0);
                                       if (!id) return sql_fail(std::move(id.error()));
                                       auto label = r.text(1);
                                       if (!label) return sql_fail(std::move(label.error()));
                                       auto nonce = r.bytes(2);
                                       if (!nonce) return sql_fail(std::move(nonce.error()));
                                       auto ct = r.bytes(3);
                                       if (!ct) return sql_fail(std::move(ct.error()));
                                       auto stack = r.text(4);
                                       if (!stack) return sql_fail(std::move(stack.error()));
                                       auto kind = column_kind(r, 5);
                                       if (!kind) return sql_fail(std::move(kind.error()));
                                       auto created = r.stamp(6);
                                       if (!created) return sql_fail(std::move(created.error()));
                                       auto archived = r.boolean(7);
                                       if (!archived) return sql_fail(std::move(archived.error()));
                                       auto key = r.opt_text(8);
                                       if (!key) return sql_fail(std::move(key.error()));
                                       c.hit = SearchHit{std::move(*id), std::move(*stack), *kind, *created, {},
                                                         true, std::move(*label), *archived};
                                       c.nonce = std::move(*nonce);
                                       c.ciphertext = std::move(*ct);
                                       c.key = vault_key_ref(*ctx, *key);
                                       return c;
                                     }));
  if (!rows) return fail(std::move(rows.error()));
  out.candidates = std::move(*rows);
  sort_newest_first(out.candidates);
  return out;
}

Result<std::vector<SearchHit>> store_search_vault(const Store& store, const VaultSession& session,
                                                  const SearchQuery& query) {
  QUILLORY_TRY(vault_require_unlocked(session));
  const SearchTerms terms = search_parse_query(query.text);
  if (terms.empty()) return std::vector<SearchHit>();
  const std::uint32_t limit = query.limit == 0 ? kDefaultLimit : std::min(query.limit, kMaxLimit);
  auto read = store_read(store, [&](Connection& conn) { return store_read_vault_search(conn, terms, session); });
  if (!read) return fail(std::move(read.error()));

  std::vector<SearchHit> hits;
  for (VaultSearchCandidate& c : read->candidates) {
    if (hits.size() >= limit) break;
    auto body = vault_session_open(session, c.key, c.hit.note_id, c.nonce, c.ciphertext);
    if (!body) {
      if (body.error().code() == ErrorCode::vault_locked) return fail(std::move(body.error()));
      continue;  // an entry this key ring cannot open is simply not found
    }
    if (vault_search_html_contains(body->view(), read->needle)) hits.push_back(std::move(c.hit));
  }
  return hits;
}

}  // namespace quillory
