#include "core/sync/cycle/conflict_copy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/crypto/sha256.h"
#include "core/detection/unicode_scan.h"
#include "core/text/unicode.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

constexpr std::string_view kConflictTag = "conflict";

// The note id, the body stamp's device and its stamp text, each pair apart by
// a zero byte so that no two different inputs run together.
std::string id_hash_input(std::string_view note_id, const std::optional<Stamp>& stamp) {
  std::string input(note_id);
  input.push_back('\0');
  if (stamp) input += stamp->device;
  input.push_back('\0');
  if (stamp) input += time_format_stamp(stamp->hlc);
  return input;
}

std::string conflict_copy_id(std::string_view note_id, const std::optional<Stamp>& stamp) {
  const std::array<std::uint8_t, 32> digest = sha256_digest(id_hash_input(note_id, stamp));
  // A generator with nothing issued yet encodes the given time and these
  // exact bits; it fails only when its random source does, and this one can't.
  UlidGenerator encoder([&digest](std::span<std::uint8_t> out) {
    std::copy_n(digest.begin() + 6, out.size(), out.begin());
    return true;
  });
  const Timestamp at = stamp ? stamp->hlc : Timestamp{};
  Result<std::string> id = encoder.next(at);
  return id ? std::move(*id) : std::string(26, '0');
}

}  // namespace

bool tags_have_conflict(const std::vector<std::string>& tags) {
  return std::ranges::any_of(
      tags, [](const std::string& t) { return detect::ascii_iequals(text_trim_white_space(t), kConflictTag); });
}

void tags_add_conflict(std::vector<std::string>& tags) {
  if (!tags_have_conflict(tags)) tags.emplace_back(kConflictTag);
}

NoteFile make_conflict_copy(const NoteFile& version, Stamped<SyncBody> body) {
  NoteFile copy = version;
  copy.held.clear();
  copy.id = conflict_copy_id(version.id, body.stamp);
  copy.conflict_of = version.id;
  copy.body = std::move(body);
  tags_add_conflict(copy.tags.value);
  // The copy must stay visible even when the note itself was deleted.
  copy.lifecycle.value.deleted_at.reset();
  copy.lifecycle.value.tombstone = false;
  return copy;
}

}  // namespace quillory
