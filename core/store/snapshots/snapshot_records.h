// The records of snapshot folders: what a name says (kind and time), one
// listed entry, a written but unfinished snapshot, and the description the
// page shows. Plain values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/time/time.h"

namespace quillory {

// The kind a snapshot folder's name gives it; `unrecognized` for every other
// entry of a snapshot folder.
enum class SnapshotKind : std::uint8_t { daily, pre_migration, pre_restore, pre_import, unrecognized };

// One entry of a folder that holds snapshots.
struct SnapshotEntry {
  std::string name;
  std::filesystem::path path;
  SnapshotKind kind = SnapshotKind::unrecognized;
  std::optional<Timestamp> time;  // none for `unrecognized`
};

// A snapshot written under "incomplete-NAME", not yet given its name.
struct PendingSnapshot {
  std::string name;
  std::filesystem::path incomplete_folder;
  std::filesystem::path final_folder;
  Timestamp time{};
  std::uint64_t missing_pictures = 0;
  SnapshotKind kind = SnapshotKind::daily;
};

// A snapshot as the page lists it.
struct Snapshot {
  std::string id;    // the entry's name
  std::string path;  // its full path (lossy text)
  SnapshotKind kind = SnapshotKind::daily;
  std::optional<Timestamp> taken_at;
  std::uint64_t bytes = 0;
  std::uint32_t note_count = 0;
  std::uint32_t attachment_count = 0;
  std::optional<std::string> warning;  // several joined with "; "
};

}  // namespace quillory
