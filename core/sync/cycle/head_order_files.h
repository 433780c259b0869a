// This device's two files in a synced stack's folder: the order file, written
// when this device made the stack's latest manual order and has not announced
// it yet, and the head file (its index of the stack), written unless the copy
// on the drive is already its own, equal and less than a day old. Runs inside
// a pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/sync/cycle/own_file_refs.h"
#include "core/sync/cycle/own_head_check.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/files/head_file.h"
#include "core/sync/own_file.h"
#include "core/sync/stack_fields.h"
#include "core/time/time.h"

namespace quillory {

// `announced`: the order stamp the head announces; replaced when written.
[[nodiscard]] PassStep sync_pass_order_file(SyncPassContext& ctx, std::optional<Stamp>& announced);

[[nodiscard]] PassStep sync_pass_head_file(SyncPassContext& ctx, const DriveHead& drive_head,
                                           const std::optional<Timestamp>& newest,
                                           const std::optional<Stamp>& announced);

struct HeadInputs {
  const SyncStackState& state;
  std::string_view device_id;
  Timestamp now{};
  std::optional<Timestamp> newest;
  StackFields stack;
  const std::vector<OwnFileRow>& own_files;  // note-id order; those above the floor count
  std::optional<Stamp> announced;
  std::optional<std::string> name;
  const HeadFile* drive_head = nullptr;  // the parsed drive head, when there is one
};
[[nodiscard]] HeadFile sync_head_build(const HeadInputs& in);

// Field by field, the other keys included; entries by note, seq and vv; the
// names as the written files would show them (a record without a name of its
// own shows the one it kept).
[[nodiscard]] bool sync_head_equal(const HeadFile& a, const HeadFile& b);

// The floor of the head: the least of head_seq and the fresh peers' readsUs.
[[nodiscard]] std::uint64_t sync_head_floor(const SyncStackState& state, Timestamp now);

// The least readsUs (0 when absent) of the peers seen within 90 days, if any.
[[nodiscard]] std::optional<std::uint64_t> sync_fresh_peers_floor(const PeerMap& peers, Timestamp now);

}  // namespace quillory
