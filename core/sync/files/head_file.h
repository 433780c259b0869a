// The head file ("head.json") and the order file ("order.json") each PC
// writes into its folder of a synced stack: which note files it has there, how
// far it has read the other PCs, what it believes the stack's properties are,
// and its manual order of the stack's notes.
//
// Reading is lenient beyond the envelope: a head needs only a ULID "device"
// and an unsigned "seq"; every other member degrades to absent, empty or a
// skipped item. Both records keep the object they were read from, so members
// this program does not know are written back unchanged. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/sync/note_file.h"
#include "core/sync/stack_fields.h"
#include "core/time/time.h"

namespace quillory {

inline constexpr std::size_t kHeadFileMaxBytes = 16'777'216;
inline constexpr std::size_t kOrderFileMaxBytes = 16'777'216;

struct HeadEntry {
  std::string note;
  std::uint64_t seq = 0;
  VersionVector vv{};
  nlohmann::json kept = nlohmann::json::object();  // the entry object as read; empty for a new entry
  bool operator==(const HeadEntry&) const = default;
};

struct HeadFile {
  std::string device;
  std::uint64_t seq = 0;
  std::uint64_t floor = 0;
  StackFields stack;
  std::vector<HeadEntry> entries;
  std::optional<Stamp> order;
  std::optional<std::string> name;  // the PC's display name
  std::optional<Timestamp> newest;
  std::optional<Timestamp> written_at;
  std::map<std::string, std::uint64_t> cursors;
  nlohmann::json kept = nlohmann::json::object();  // the whole object as read, without "fmt"
  bool operator==(const HeadFile&) const = default;
};

struct OrderFile {
  std::optional<Stamp> stamp;
  std::vector<std::string> manual;  // live unpinned notes in manual order
  std::vector<std::string> pinned;  // live pinned notes in manual order
  nlohmann::json kept = nlohmann::json::object();
  bool operator==(const OrderFile&) const = default;
};

[[nodiscard]] Result<HeadFile> sync_head_file_parse(std::string_view bytes);
// Without a display name the file keeps the "name" it was read with, if any.
[[nodiscard]] std::string sync_head_file_write(const HeadFile& head);
// The head's bytes within `max_bytes` (kHeadFileMaxBytes for a real head, so
// that every reader takes it). A head too long for it drops its oldest
// entries, whole seqs at a time, and raises `floor` over them: a reader that
// has read past them misses nothing, and one that has not reads every note
// file of the PC again. Then, if need be, the members this program does not
// know. `head` is left as written; none when even that does not fit.
[[nodiscard]] std::optional<std::string> sync_head_file_write_within(HeadFile& head, std::size_t max_bytes);
// An item of "entries": an object with an unsigned "seq" and a ULID "note".
[[nodiscard]] std::optional<HeadEntry> sync_head_entry_read(const nlohmann::json& item);

// Whether two entry lists are equal position by position, the kept objects
// included (numbers equal only within one form: 1 is not 1.0).
[[nodiscard]] bool sync_records_eq(const std::vector<HeadEntry>& a, const std::vector<HeadEntry>& b);

[[nodiscard]] Result<OrderFile> sync_order_file_parse(std::string_view bytes);
[[nodiscard]] std::string sync_order_file_write(const OrderFile& order);

}  // namespace quillory
