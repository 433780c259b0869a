// The clock row's statements and the lenient stamp reader.
#include "core/store/clock.h"

#include "core/json/json_record.h"
#include "core/store/query.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

constexpr std::string_view kLoad = "SELECT hlc FROM sync_clock WHERE id = 1";
constexpr std::string_view kSave =
    "INSERT INTO sync_clock (id, hlc) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET hlc = excluded.hlc";
constexpr std::size_t kMaxStampJson = 256;

const JsonRecord<Stamp>& lenient_stamp_record() {
  static const JsonRecord<Stamp> record("Stamp", {
      json_field("hlc", &Stamp::hlc),
      json_field("device", &Stamp::device),
  });
  return record;
}

}  // namespace

Timestamp clock_to_utc_ms(const DateTime& t) { return time_to_utc_ms(t); }

Result<std::optional<Timestamp>> clock_load(Connection& conn) {
  QUILLORY_TRY_ASSIGN(
      auto text, absent_if_no_row(query_row(conn, kLoad, Params{}, [](const Row& r) { return r.lenient_text(0); })));
  if (!text || !*text) return std::optional<Timestamp>();
  // A stored text that does not parse is ignored; the next save overwrites it.
  auto parsed = time_parse_stamp(**text);
  if (!parsed) return std::optional<Timestamp>();
  return std::optional<Timestamp>(*parsed);
}

Status clock_save(Connection& conn, Timestamp t) {
  QUILLORY_TRY_ASSIGN(auto changed, execute(conn, kSave, {time_format_stamp(t)}));
  if (changed != 1) return fail(CoreError::internal());
  return {};
}

Result<Timestamp> clock_tick(Connection& conn) {
  const Timestamp now = time_now_ms();
  QUILLORY_TRY_ASSIGN(auto last, clock_load(conn));
  Timestamp stamp = now;
  if (last && *last >= now) {
    // Only a hand-edited row can hold the very end of the date range; the
    // clock then stays there rather than leave the range or refuse all writes.
    stamp = *last < kTimestampMax ? *last + milliseconds{1} : kTimestampMax;
  }
  QUILLORY_TRY(clock_save(conn, stamp));
  return stamp;
}

Status clock_observe(Connection& conn, Timestamp seen) {
  const Timestamp cap = time_now_ms() + hours{1};
  const Timestamp candidate = seen < cap ? seen : cap;
  QUILLORY_TRY_ASSIGN(auto stored, clock_load(conn));
  if (stored && *stored >= candidate) return {};
  return clock_save(conn, candidate);
}

namespace {

// The form the store writes, {"hlc":"<stamp text>","device":"<ULID>"}, read
// without the JSON reader, since every loaded note carries one. Answers
// nothing for any other text, which the reader then decides on.
std::optional<Stamp> stamp_from_written_json(std::string_view text) {
  constexpr std::string_view kHead = "{\"hlc\":\"";
  constexpr std::string_view kMiddle = "\",\"device\":\"";
  constexpr std::string_view kTail = "\"}";
  constexpr std::size_t kStampLength = 24;
  constexpr std::size_t kDeviceLength = 26;
  if (text.size() != kHead.size() + kStampLength + kMiddle.size() + kDeviceLength + kTail.size()) return std::nullopt;
  if (!text.starts_with(kHead) || !text.ends_with(kTail) ||
      text.substr(kHead.size() + kStampLength, kMiddle.size()) != kMiddle) {
    return std::nullopt;
  }
  // Characters of the id alphabet hold no quote or backslash, so the device
  // stands as written.
  const std::string_view device = text.substr(kHead.size() + kStampLength + kMiddle.size(), kDeviceLength);
  if (!ulid_text_is_valid(device)) return std::nullopt;
  // A stamp text of this length that parses holds no quote or backslash.
  auto hlc = time_parse_stamp(text.substr(kHead.size(), kStampLength));
  if (!hlc) return std::nullopt;
  return Stamp{*hlc, std::string(device)};
}

}  // namespace

std::optional<Stamp> stamp_read_json(std::string_view text) {
  if (text.size() > kMaxStampJson) return std::nullopt;
  if (auto written = stamp_from_written_json(text)) return written;
  auto doc = JsonDocument::parse(text);
  if (!doc) return std::nullopt;
  Stamp stamp;
  if (!lenient_stamp_record().read(doc->root(), stamp)) return std::nullopt;
  return stamp;
}

std::optional<Stamp> stamp_from_json(std::string_view text) {
  auto stamp = stamp_read_json(text);
  if (!stamp || !ulid_decodes(stamp->device)) return std::nullopt;
  return stamp;
}

SqlResult<std::optional<Stamp>> row_get_opt_stamp(const Row& row, int index) {
  // Read in place; anything but valid UTF-8 text is no stamp.
  auto text = row.text_view(index);
  if (!text) {
    if (text.error().kind == SqliteError::Kind::column_out_of_range) return sql_fail(std::move(text.error()));
    return std::optional<Stamp>();
  }
  return stamp_from_json(*text);
}

}  // namespace quillory
