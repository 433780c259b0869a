/*
 * Finds the stacks on the drive that the local store does not have yet and describes each for a
 * user who may join one. The stack folders are listed first, then each unknown stack is read
 * through its devices' heads and note folders, and the results are sorted by name. A missing file
 * or folder counts as nothing there, whereas another drive error ends the whole read, so a partial
 * list is not returned. Local store failures and drive failures travel in separate layers of the
 * result.
 */
#include "core/sync/joining/joinable_stacks.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/ids/ulid.h"
#include "core/sync/cycle/stack_merge.h"
#include "core/sync/files/head_file.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/status/sync_status.h"
#include "core/detection/unicode_scan.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

using Listing = DriveResult<std::vector<std::string>>;

// The ULID-named folders of a listing, once each, in byte order; not found is none.
Listing ulid_folders(CloudDrive& drive, const std::string& path) {
  auto listed = drive.list(path);
  if (!listed) {
    // A drive without the folder yet is an ordinary state, so it gives an empty list, not an
    // error.
    if (listed.error().is_not_found()) return std::vector<std::string>{};
    return std::unexpected(std::move(listed.error()));
  }
  std::set<std::string> names;
  for (const auto& e : *listed) {
    if (e.folder && ulid_text_is_valid(e.name)) names.insert(e.name);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

std::string last_six(const std::string& id) {
  // ids are ASCII here (ULIDs), so characters are bytes
  return id.size() <= 6 ? id : id.substr(id.size() - 6);
}

// Orders by write time, latest first, puts heads without a time after those with one, and settles
// ties by device id, so the order does not depend on the listing.
bool newest_first(const HeadFile& a, const HeadFile& b) {
  if (a.written_at && b.written_at && *a.written_at != *b.written_at) return *a.written_at > *b.written_at;
  if (a.written_at.has_value() != b.written_at.has_value()) return a.written_at.has_value();
  return a.device < b.device;
}

// One stack's PCs: the accepted heads and the note ids their folders hold.
DriveResult<std::optional<JoinableStack>> read_stack(CloudDrive& drive, const std::string& stack) {
  // The paths in this function are dereferenced unchecked. That relies on stack and device names
  // having passed the ULID test in ulid_folders.
  QUILLORY_TRY_ASSIGN(auto devices, ulid_folders(drive, *sync_path_stack_devices(stack)));
  std::vector<HeadFile> heads;
  std::set<std::string> notes;
  for (const auto& device : devices) {
    auto got = drive.get(*sync_path_head_file(stack, device));
    if (!got) {
      if (got.error().is_not_found()) continue;
      return std::unexpected(std::move(got.error()));
    }
    auto head = sync_head_file_parse(got->bytes);
    // A head must name the folder it lies in. One that does not parse or belongs to another device
    // is skipped, and the device's notes are not counted either.
    if (!head || head->device != device) continue;
    auto files = drive.list(*sync_path_notes_folder(stack, device));
    // A missing notes folder still leaves the device in the list, just without notes.
    if (!files && !files.error().is_not_found()) return std::unexpected(std::move(files.error()));
    if (files) {
      for (const auto& e : *files) {
        if (e.folder) continue;
        // The set counts a note once even when several devices hold a file for it.
        if (auto id = sync_note_file_name_id(e.name)) notes.insert(std::move(*id));
      }
    }
    heads.push_back(std::move(*head));
  }
  if (heads.empty()) return std::optional<JoinableStack>();
  std::ranges::sort(heads, newest_first);
  StackFields fields = heads.front().stack;
  for (std::size_t i = 1; i < heads.size(); ++i) fields = merge_stack_fields(fields, heads[i].stack);
  // A stack whose merged name is blank is not offered, just like one without an accepted head.
  if (text_trim_white_space(fields.name.value).empty()) return std::optional<JoinableStack>();
  JoinableStack out{.id = stack, .fields = std::move(fields), .devices = {}, .notes = 0};
  for (const auto& h : heads) {
    // Without a display name the end of the id stands in, for example "ZZZZZA", and the last
    // member is false to tell the two cases apart.
    out.devices.push_back(h.name ? JoinableDevice{h.device, *h.name, true} : JoinableDevice{h.device, last_six(h.device), false});
  }
  // Clamped before the cast, so an excessive count stays at the maximum and does not wrap round.
  out.notes = static_cast<std::uint32_t>(std::min<std::size_t>(notes.size(), std::numeric_limits<std::uint32_t>::max()));
  return std::optional<JoinableStack>(std::move(out));
}

}  // namespace

Result<DriveResult<std::vector<JoinableStack>>> sync_drive_stacks_read(const Store& store, CloudDrive& drive) {
  using Answer = DriveResult<std::vector<JoinableStack>>;
  // A core failure leaves as the outer error; a drive failure is the answer.
  QUILLORY_TRY_ASSIGN(const auto local, stack_ids_read(store));
  auto stacks = ulid_folders(drive, std::string(kStacksFolder));
  if (!stacks) return Answer(std::unexpected(std::move(stacks.error())));
  std::vector<JoinableStack> out;
  for (const auto& stack : *stacks) {
    // Stacks already in the store are skipped before their folders are read, which saves the drive
    // calls.
    if (local.contains(stack)) continue;
    auto read = read_stack(drive, stack);
    if (!read) return Answer(std::unexpected(std::move(read.error())));
    if (*read) out.push_back(std::move(**read));
  }
  // Each lower-case name is computed once and paired with its index, not again in every
  // comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(detect::to_lower_full(out[i].fields.name.value), i);
  std::ranges::sort(keys, [&out](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return out[a.second].id < out[b.second].id;
  });
  std::vector<JoinableStack> sorted;
  sorted.reserve(out.size());
  // Moved only after the sort, because the comparison reads the ids from `out` to order stacks of
  // equal name.
  for (const auto& [key, i] : keys) sorted.push_back(std::move(out[i]));
  return Answer(std::move(sorted));
}

// The record's fields take the value first and the stamp second, the reverse of the order in
// Stamped.
DriveStackRecord drive_stack_record(const JoinableStack& s) {
  DriveStackRecord r;
  r.id = s.id;
  r.name = {s.fields.name.value, s.fields.name.stamp};
  r.color = {s.fields.color.value, s.fields.color.stamp};
  r.theme = {s.fields.theme.value, s.fields.theme.stamp};
  r.view = {s.fields.view.value, s.fields.view.stamp};
  r.claude = {s.fields.claude.value, s.fields.claude.stamp};
  for (const auto& d : s.devices) r.devices.push_back({d.id, d.name, d.named});
  r.notes = s.notes;
  return r;
}

}  // namespace quillory
