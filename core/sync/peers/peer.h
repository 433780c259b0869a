// Peer: what this PC keeps of one other PC that syncs the same stack (how far
// it has read that PC, what it last knew of its head and order files, when it
// last saw it, the notes to try again, its display name), and the stack's map
// of them, stored as the JSON text of `sync_stack.cursors`.
//
// Reading the column never fails: a text too long, not JSON or not an object
// is the empty map, and a member that does not read as a Peer (or names no
// ULID) is dropped. A member that is a bare non-negative integer is a Peer of
// which only `read` is known. Pure functions; any thread.
//
//   PeerMap peers = sync_cursors_from_text(column_text);
//   peers[device].read = 42;
//   std::string text = json_write_peer_map(peers);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/json_error.h"
#include "core/json/json_view.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

struct Peer {
  std::uint64_t read = 0;
  std::uint64_t seq = 0;
  std::optional<std::string> head;  // at most 256 bytes once read from the column
  std::optional<std::string> order;  // likewise
  std::optional<std::uint64_t> reads_us;
  std::optional<Timestamp> seen;
  std::vector<std::string> retry;    // note ids
  std::map<std::string, std::map<std::string, Timestamp>> kept;  // per note of `retry`
  std::vector<std::string> pending;  // note ids
  std::optional<std::string> name;   // a valid device name once read from the column
  bool operator==(const Peer&) const = default;
};

// Device id -> Peer, in byte order of the id.
using PeerMap = std::map<std::string, Peer, std::less<>>;

inline constexpr std::size_t kPeerFileRefMaxBytes = 256;
inline constexpr std::size_t kCursorsMaxBytes = 4'194'304;

// The compact JSON object: "read", "seq", "head", "order", "readsUs", "seen",
// "retry" always; then "kept", "pending" when not empty and "name" when set.
[[nodiscard]] std::string peer_write_json(const Peer& peer);
// {"<device id>":<Peer>, ...}, ids in byte order; {} when empty.
[[nodiscard]] std::string json_write_peer_map(const PeerMap& peers);

// The object or array form; a repeated key, a mistyped member or any other
// kind of value is the reader's error. "kept" that does not read is empty.
[[nodiscard]] JsonStatus peer_from_json_value(const JsonView& value, Peer& out);

// One member of the parsed column: a bare integer, or a Peer cleaned of ids
// that are not ULIDs, of `kept` entries outside `retry` and of a bad name;
// none when it does not read or carries a head or order over 256 bytes.
[[nodiscard]] std::optional<Peer> peer_entry_from_cursor(const JsonView& value);

// The column reader (never fails); keys that are not ULIDs are dropped, and
// of a key given twice the last member stays.
[[nodiscard]] PeerMap sync_cursors_from_text(std::string_view text);

// Over every sync_stack row: device id -> the first display name any row's
// cursors give it. Runs on the caller's connection.
[[nodiscard]] Result<std::map<std::string, std::string>> sync_cursors_all(Connection& conn);

}  // namespace quillory
