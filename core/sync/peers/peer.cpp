// The Peer record's JSON forms and the cursors column reader.
#include "core/sync/peers/peer.h"

#include <algorithm>

#include "core/ids/ulid.h"
#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_writer.h"
#include "core/store/query.h"
#include "core/sync/device_name.h"

namespace quillory {

namespace {

using Kept = std::map<std::string, std::map<std::string, Timestamp>>;

// "kept" is read leniently: anything that is not an object of objects of
// timestamps is simply no kept times, never a refusal of the whole Peer.
JsonStatus read_kept(const JsonView& v, Kept& out) {
  // Reading goes into a local map so that a failure partway leaves nothing behind: {"k":{"a":"not
  // a time"}} empties `out` rather than keeping what was read before the fault.
  Kept kept;
  if (json_read(v, kept)) {
    out = std::move(kept);
  } else {
    out.clear();
  }
  return {};
}

void write_kept(JsonWriter& w, const Kept& kept) {
  w.begin_object();
  for (const auto& [note, times] : kept) {
    w.key(note).begin_object();
    for (const auto& [key, time] : times) w.key(key).timestamp(time);
    w.end_object();
  }
  w.end_object();
}

// M needs an empty() besides its JSON reader and writer, because empty() decides whether the key
// is left out. A missing key reads back as the empty value, so nothing is lost by omitting it.
template <class M>
JsonField<Peer> written_when_set(std::string_view name, M Peer::*member) {
  return JsonField<Peer>(
             name, JsonPresence::defaulted,
             [member](const JsonView& v, Peer& out) -> JsonStatus { return json_read(v, out.*member); },
             [member](JsonWriter& w, const Peer& in) { json_write(w, in.*member); },
             [member](const Peer& in) { return (in.*member).empty(); })
      .omit_when_absent();
}

// The order of this list is both the order keys are written in and the position of each member in
// the array form: [5,9] reads as `read` 5 and `seq` 9. A field put anywhere but the end shifts the
// meaning of arrays. With every field defaulted, {} and [] both read as a default Peer.
const JsonRecord<Peer>& peer_record() {
  static const JsonRecord<Peer> record(
      "Peer", {
                  json_field("read", &Peer::read).defaulted(),
                  json_field("seq", &Peer::seq).defaulted(),
                  json_field("head", &Peer::head).defaulted(),
                  json_field("order", &Peer::order).defaulted(),
                  json_field("readsUs", &Peer::reads_us).defaulted(),
                  json_field("seen", &Peer::seen).defaulted(),
                  json_field("retry", &Peer::retry).defaulted(),
                  JsonField<Peer>(
                      "kept", JsonPresence::defaulted,
                      [](const JsonView& v, Peer& out) { return read_kept(v, out.kept); },
                      [](JsonWriter& w, const Peer& in) { write_kept(w, in.kept); },
                      [](const Peer& in) { return in.kept.empty(); })
                      .omit_when_absent(),
                  written_when_set("pending", &Peer::pending),
                  json_field("name", &Peer::name).defaulted().omit_when_absent(),
              });
  return record;
}

void keep_ulids(std::vector<std::string>& ids) {
  std::erase_if(ids, [](const std::string& id) { return !ulid_text_is_valid(id); });
}

}  // namespace

std::string peer_write_json(const Peer& peer) {
  JsonWriter w;
  peer_record().write(w, peer);
  return w.take();
}

std::string json_write_peer_map(const PeerMap& peers) {
  JsonWriter w;
  w.begin_object();
  for (const auto& [device, peer] : peers) {
    w.key(device);
    peer_record().write(w, peer);
  }
  w.end_object();
  return w.take();
}

// `out` is assigned only after the whole record has read, so a refusal leaves the caller's value
// as it was.
JsonStatus peer_from_json_value(const JsonView& value, Peer& out) {
  Peer peer;
  if (auto st = peer_record().read(value, peer); !st) return st;
  out = std::move(peer);
  return {};
}

std::optional<Peer> peer_entry_from_cursor(const JsonView& value) {
  Peer peer;
  // A bare 7 becomes a Peer with `read` 7 and defaults elsewhere. -7 and 7.5 are not of this type,
  // so they go on to the record reader, which refuses them.
  if (value.type() == JsonType::unsigned_int) {
    peer.read = value.as_unsigned();
    return peer;
  }
  if (!peer_from_json_value(value, peer)) return std::nullopt;
  // The retry list has to be cleaned before `kept` is matched against it, so that kept times of a
  // dropped id go as well.
  keep_ulids(peer.retry);
  keep_ulids(peer.pending);
  // One sorted copy of the retry ids: a record may hold tens of thousands of
  // kept entries, each looked up in a retry list as long.
  std::vector<std::string_view> retried(peer.retry.begin(), peer.retry.end());
  // The views point into the strings of peer.retry, which must not change until the erase below is
  // done. Sorting the views leaves the retry list in its stored order, and each lookup among
  // 20,000 ids takes about 15 comparisons.
  std::ranges::sort(retried);
  std::erase_if(peer.kept, [&retried](const auto& entry) {
    return !ulid_text_is_valid(entry.first) || !std::ranges::binary_search(retried, std::string_view(entry.first));
  });
  // A refused name clears only this field and the Peer stays, whereas an overlong head or order
  // below drops the whole Peer.
  if (peer.name) peer.name = device_name_valid(*peer.name);
  if ((peer.head && peer.head->size() > kPeerFileRefMaxBytes) ||
      (peer.order && peer.order->size() > kPeerFileRefMaxBytes)) {
    return std::nullopt;
  }
  return peer;
}

PeerMap sync_cursors_from_text(std::string_view text) {
  PeerMap out;
  if (text.size() > kCursorsMaxBytes) return out;
  auto doc = JsonDocument::parse(text);
  if (!doc || !doc->root().is_object()) return out;
  (void)doc->root().for_each_member([&out](std::string_view key, const JsonView& value) -> JsonStatus {
    if (!ulid_text_is_valid(key)) return {};
    // A later member for the same device replaces the earlier one, but only if it reads; one that
    // is dropped leaves the earlier Peer in place.
    if (auto peer = peer_entry_from_cursor(value)) out.insert_or_assign(std::string(key), std::move(*peer));
    return {};
  });
  return out;
}

Result<std::map<std::string, std::string>> sync_cursors_all(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto texts, query_rows(conn, "SELECT cursors FROM sync_stack", {},
                                             [](const Row& r) { return r.lenient_text(0); }));
  std::map<std::string, std::string> names;
  for (const auto& text : texts) {
    if (!text) continue;
    for (auto& [device, peer] : sync_cursors_from_text(*text)) {
      // try_emplace keeps the name already there, so rows count in the order the query returns
      // them. The names are moved out of a temporary map that lives until this loop ends.
      if (peer.name) names.try_emplace(device, std::move(*peer.name));
    }
  }
  return names;
}

}  // namespace quillory
