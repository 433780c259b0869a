// Link-title switch, candidate, storage and preview.
#include "core/json/value/json_value.h"
#include "core/link_titles/link_titles.h"

#include "core/hints/hints_json.h"
#include "core/detection/unicode_scan.h"
#include "core/link_titles/link_title_text.h"
#include "core/store/settings_table.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kKey = "linkTitles";
// Measured in bytes as link.end - link.start: a link of exactly 4096 bytes is usable, one of 4097
// ends in not_found.
constexpr std::size_t kLinkMaxBytes = 4096;

// The inner join and the vault_entries test make a missing, trashed, bodiless or sealed note all
// look alike: no row comes back, so callers cannot tell which case it was.
constexpr std::string_view kCandidate =
    "SELECT b.plain_text,n.hints FROM notes n JOIN bodies b ON b.note_id=n.id WHERE n.id=?1 AND n.deleted_at IS "
    "NULL AND NOT EXISTS(SELECT 1 FROM vault_entries v WHERE v.note_id=n.id)";
// A second store of the same URL overwrites the row instead of failing, so the newest title
// replaces the old one for every note that refers to that URL.
constexpr std::string_view kPutMeta =
    "INSERT INTO link_meta(url,domain,title,ok,fetched_at) VALUES(?1,?2,?3,1,?4) ON CONFLICT(url) DO UPDATE SET "
    "domain=excluded.domain,title=excluded.title,ok=1,fetched_at=excluded.fetched_at";
// The conflict target is note_id, so a note holds one reference at most and a new link replaces
// the old one.
constexpr std::string_view kPutRef =
    "INSERT INTO link_title_refs(note_id,url) VALUES(?1,?2) ON CONFLICT(note_id) DO UPDATE SET url=excluded.url";
// Both the note and its current URL must match, so a reference left on an earlier link yields no
// row rather than the wrong title.
constexpr std::string_view kReadTitle =
    "SELECT m.title FROM link_meta m JOIN link_title_refs r ON r.url=m.url WHERE r.note_id=?1 AND r.url=?2 AND "
    "m.ok=1";

struct CandidateRow {
  std::optional<std::string> plain;
  std::optional<std::string> hints;
};

}  // namespace

Result<bool> link_titles_enabled_read(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto value, settings_read_value(conn, kKey));
  if (!value || !value->is_object()) return false;
  auto member = value->find("enabled");
  // The order matters: get<bool>() throws on a value of another type, so {"enabled":"yes"} has to
  // stop at is_boolean() and read as off.
  return member != value->end() && member->is_boolean() && member->get<bool>();
}

Result<bool> link_titles_enabled(const Store& store) {
  return store_read(store, [](Connection& conn) { return link_titles_enabled_read(conn); });
}

Status set_link_titles_enabled(const Store& store, bool enabled) {
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kKey));
    object["enabled"] = enabled;
    QUILLORY_TRY(settings_put_json(conn, kKey, settings_json_text(object)));
    // Runs in the same store_write call as the switch. Link references are not deleted here, but
    // kReadTitle joins on link_meta and finds nothing without its rows.
    if (!enabled) {
      QUILLORY_TRY(execute(conn, "DELETE FROM link_meta", {}));
    }
    return {};
  });
}

Result<std::string> link_title_candidate(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto enabled, link_titles_enabled_read(conn));
  // Tested before the note is looked up, so with the switch off even an unknown note id answers
  // invalid_input.
  if (!enabled) return fail(CoreError::invalid_input("Turn on link titles first."));

  QUILLORY_TRY_ASSIGN(auto row, error_if_no_row(query_row(conn, kCandidate, {note_id},
                                                          [](const Row& r) -> SqlResult<CandidateRow> {
                                                            QUILLORY_TRY_ASSIGN(auto plain, r.lenient_text(0));
                                                            QUILLORY_TRY_ASSIGN(auto hints, r.lenient_text(1));
                                                            return CandidateRow{std::move(plain), std::move(hints)};
                                                          }),
                                                CoreError::not_found()));
  if (!row.plain || !row.hints) return fail(CoreError::not_found());
  auto hints = json_parse_hints(*row.hints);
  if (!hints || hints->urls.empty()) return fail(CoreError::not_found());

  const std::string& plain = *row.plain;
  const Span link = hints->urls.front();
  // Offsets are bytes, end exclusive, and come from a separate column, so they are checked against
  // the text. start < end comes first to keep the subtraction from wrapping, and the size test
  // precedes the boundary tests. Start 4 and end 23 in a 30-byte text copy 19 bytes; an offset
  // inside a two-byte "é" is refused.
  const bool usable = link.start < link.end && link.end <= plain.size() && link.end - link.start <= kLinkMaxBytes &&
                      detect::utf8_is_boundary(plain, link.start) && detect::utf8_is_boundary(plain, link.end);
  if (!usable) return fail(CoreError::not_found());
  return plain.substr(link.start, link.end - link.start);
}

Result<std::string> link_title_fetch_target(const Store& store, std::string_view note_id) {
  return store_read(store, [&](Connection& conn) { return link_title_candidate(conn, note_id); });
}

Result<LinkPreview> link_title_store(const Store& store, std::string_view note_id, std::string_view url,
                                     std::string_view raw_title) {
  // The fetch refuses such links; the table never holds their credentials either.
  if (link_title_has_credentials(url)) {
    return fail(CoreError::invalid_input("Links with a user name or password are not stored."));
  }
  // Cleaned before store_write, so a title that ends up empty never opens a write.
  std::string title = link_title_normalize(raw_title);
  if (title.empty()) return fail(CoreError::invalid_input("This page has no readable title."));
  return store_write(store, [&](Connection& conn) -> Result<LinkPreview> {
    // Repeats the whole choice, switch included: if titles were turned off during the fetch, this
    // returns invalid_input and nothing is written.
    QUILLORY_TRY_ASSIGN(auto current, link_title_candidate(conn, note_id));
    if (current != url) return fail(CoreError::not_found());
    QUILLORY_TRY(execute(conn, kPutMeta, {url, link_title_domain(url), title, time_now_ms()}));
    QUILLORY_TRY(execute(conn, kPutRef, {note_id, url}));
    return LinkPreview{true, title};
  });
}

Result<LinkPreview> link_preview_read(const Store& store, std::string_view note_id) {
  return store_read(store, [&](Connection& conn) -> Result<LinkPreview> {
    QUILLORY_TRY_ASSIGN(auto enabled, link_titles_enabled_read(conn));
    if (!enabled) return LinkPreview{false, std::nullopt};
    // The error is deliberately not passed on: a note without a usable link gives an enabled
    // preview with no title.
    auto url = link_title_candidate(conn, note_id);
    if (!url) return LinkPreview{true, std::nullopt};
    QUILLORY_TRY_ASSIGN(auto stored, absent_if_no_row(query_row(conn, kReadTitle, {note_id, *url},
                                                                [](const Row& r) { return r.lenient_text(0); })));
    // Two separate absences: the outer optional is empty when no row matched, the inner one when
    // the row has no title text.
    if (!stored || !*stored) return LinkPreview{true, std::nullopt};
    std::string title = link_title_normalize(**stored);
    if (title.empty()) return LinkPreview{true, std::nullopt};
    return LinkPreview{true, std::move(title)};
  });
}

}  // namespace quillory
