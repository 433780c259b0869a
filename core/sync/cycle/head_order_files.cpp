// This device's order and head files.
#include "core/sync/cycle/head_order_files.h"

#include <algorithm>
#include <chrono>

#include "core/store/stacks/stack_reads.h"
#include "core/sync/cycle/own_file_refs.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/cycle/stack_order.h"
#include "core/sync/cycle/stack_props.h"
#include "core/sync/cycle/sync_stack_state.h"
#include "core/sync/drive/drive_put_making_folder.h"
#include "core/sync/files/sync_paths.h"
#include "core/json/json_read.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"
#include "core/sync/device_name.h"

namespace quillory {

namespace {

// 90 days of 86,400 seconds. A peer last seen exactly this long ago still counts as fresh.
constexpr auto kFreshPeer = std::chrono::seconds{7'776'000};
// One day. A head this old is written again even when nothing in it changed.
constexpr auto kHeadRewriteAge = std::chrono::seconds{86'400};

// The setting "device_name" when it holds a valid name.
Result<std::optional<std::string>> device_name_read(const Store& store) {
  // A missing setting, text that is not JSON or a value that is not a string gives no name instead
  // of an error, so a bad setting does not stop the pass.
  return store_read(store, [](Connection& c) -> Result<std::optional<std::string>> {
    QUILLORY_TRY_ASSIGN(auto text, settings_read_text_kept(c, "device_name"));
    if (!text) return std::optional<std::string>();
    auto value = json_parse_value(*text);
    if (!value || !value->is_string()) return std::optional<std::string>();
    return device_name_valid(value->get_ref<const std::string&>());
  });
}

// The name a reader of the written head finds: the record's own, else the
// one it kept from the head it was read from.
std::optional<std::string> written_name(const HeadFile& head) {
  if (head.name) return head.name;
  const auto it = head.kept.find("name");
  if (it == head.kept.end() || !it->is_string()) return std::nullopt;
  return device_name_valid(it->get_ref<const std::string&>());
}

// A missing stamp equals nothing, so an order that was never announced counts as different.
bool same_stamp(const std::optional<Stamp>& a, const Stamp& b) { return a && a->hlc == b.hlc && a->device == b.device; }

// Whether the order file at `path` (one of this device's, from a pass that
// stopped before announcing it) carries the order's stamp with other lists.
DriveResult<bool> drive_holds_other_lists(CloudDrive& drive, const std::string& path, const OrderFile& order) {
  // A missing file, an unreadable one and one with another stamp all answer false, and the caller
  // then simply writes over it. Other drive errors are passed on, as the lists could not be
  // compared.
  auto got = drive.get(path);
  if (!got) {
    if (got.error().is_not_found()) return false;
    return std::unexpected(std::move(got.error()));
  }
  auto parsed = sync_order_file_parse(got->bytes);
  if (!parsed || !order.stamp || !same_stamp(parsed->stamp, *order.stamp)) return false;
  return parsed->pinned != order.pinned || parsed->manual != order.manual;
}

}  // namespace

// A peer without a seen time counts as fresh, and one without reads_us counts as 0 and so pulls
// the floor down to 0. Fresh peers at 40 and 25 give 25; no fresh peer gives none, which differs
// from 0.
std::optional<std::uint64_t> sync_fresh_peers_floor(const PeerMap& peers, Timestamp now) {
  std::optional<std::uint64_t> floor;
  for (const auto& [device, peer] : peers) {
    if (peer.seen && *peer.seen < now - kFreshPeer) continue;
    const std::uint64_t reads = peer.reads_us.value_or(0);
    floor = floor ? std::min(*floor, reads) : reads;
  }
  return floor;
}

// Peers can lower the floor but never raise it above head_seq: with head_seq 30, peers at 40 and
// 25 give 25, a single peer at 40 gives 30, and no fresh peer gives 30 too.
std::uint64_t sync_head_floor(const SyncStackState& state, Timestamp now) {
  return std::min(state.head_seq, sync_fresh_peers_floor(state.cursors, now).value_or(state.head_seq));
}

HeadFile sync_head_build(const HeadInputs& in) {
  HeadFile head;
  head.device = std::string(in.device_id);
  head.seq = in.state.head_seq;
  head.newest = in.newest;
  head.stack = in.stack;
  head.floor = sync_head_floor(in.state, in.now);
  for (const auto& row : in.own_files) {
    // Strictly above: at floor 25 a file with seq 25 is left out and one with seq 26 is listed.
    if (row.file.seq > head.floor) {
      head.entries.push_back(HeadEntry{.note = row.note_id, .seq = row.file.seq, .vv = row.file.vv});
    }
  }
  // Entries of equal seq stay in the note-id order of own_files, so building twice from the same
  // rows gives the same list, which sync_head_equal compares position by position.
  std::ranges::stable_sort(head.entries, {}, &HeadEntry::seq);
  head.order = in.announced;
  for (const auto& [device, peer] : in.state.cursors) head.cursors.emplace(device, peer.read);
  head.name = in.name;
  // The write time and the other keys come from the drive's copy, so a comparison with that copy
  // turns only on what this device would change. The caller sets the new time for the bytes it
  // writes.
  if (in.drive_head) {
    head.written_at = in.drive_head->written_at;
    head.kept = in.drive_head->kept;
  }
  return head;
}

bool sync_head_equal(const HeadFile& a, const HeadFile& b) {
  const bool entries_equal = std::ranges::equal(a.entries, b.entries, [](const HeadEntry& x, const HeadEntry& y) {
    return x.note == y.note && x.seq == y.seq && x.vv == y.vv;
  });
  return entries_equal && a.device == b.device && a.seq == b.seq && a.floor == b.floor && a.newest == b.newest &&
         a.stack == b.stack && a.order == b.order && a.written_at == b.written_at && a.cursors == b.cursors &&
         written_name(a) == written_name(b) && a.kept == b.kept;
}

// Does nothing unless the latest order was made on this device and is not announced yet.
// `announced` changes only after the put succeeded, so a failed upload never leaves the head
// announcing an order file that is not there.
PassStep sync_pass_order_file(SyncPassContext& ctx, std::optional<Stamp>& announced) {
  QUILLORY_TRY_ASSIGN(auto stamp, store_read_stack_order_stamp(ctx.store, ctx.stack_id));
  if (!stamp || stamp->device != ctx.device_id || same_stamp(announced, *stamp)) return pass_finished();
  QUILLORY_TRY_ASSIGN(auto order, sync_stack_order_settle_own(ctx.store, ctx.stack_id));
  QUILLORY_TRY_ASSIGN(auto folder, sync_path_device_folder(ctx.stack_id, ctx.device_id));
  QUILLORY_TRY_ASSIGN(auto path, sync_path_order_file(ctx.stack_id, ctx.device_id));
  // A PC that applied the earlier file would pass over new lists under the same stamp.
  auto other_lists = drive_holds_other_lists(ctx.drive, path, order);
  if (!other_lists) return pass_stopped(std::move(other_lists.error()));
  if (*other_lists) {
    QUILLORY_TRY_ASSIGN(order, sync_stack_order_restamp_own(ctx.store, ctx.stack_id));
  }
  if (auto put = drive_put_making_folder(ctx.drive, folder, path, sync_order_file_write(order)); !put) {
    return pass_stopped(std::move(put.error()));
  }
  // The file carries the stamp read with its lists; a reorder made meanwhile
  // is announced by the next pass.
  announced = order.stamp ? std::move(order.stamp) : std::move(stamp);
  return pass_finished();
}

PassStep sync_pass_head_file(SyncPassContext& ctx, const DriveHead& drive_head, const std::optional<Timestamp>& newest,
                             const std::optional<Stamp>& announced) {
  QUILLORY_TRY_ASSIGN(auto name, device_name_read(ctx.store));
  // Uses the same state and time as sync_head_build does, so both work out the same floor and no
  // row the head must list is missing here.
  QUILLORY_TRY_ASSIGN(auto own_files,
                      sync_own_files_above(ctx.store, ctx.stack_id, sync_head_floor(ctx.state, ctx.now)));
  QUILLORY_TRY_ASSIGN(auto fields, store_read_stack_fields(ctx.store, ctx.stack_id));
  HeadFile head = sync_head_build(HeadInputs{.state = ctx.state,
                                             .device_id = ctx.device_id,
                                             .now = ctx.now,
                                             .newest = newest,
                                             .stack = std::move(fields),
                                             .own_files = own_files,
                                             .announced = announced,
                                             .name = std::move(name),
                                             .drive_head = drive_head.parsed ? &*drive_head.parsed : nullptr});

  // The bytes as they will be written, now: bounded, so that no other PC's
  // reader refuses them (which would then never read this PC again).
  const std::optional<Timestamp> written_before = head.written_at;
  // The size is checked with the new time in place, as those are the bytes to upload. The old time
  // is then put back, because the age and equality tests below need the drive copy's time; `bytes`
  // keeps the new one.
  head.written_at = ctx.now;
  const std::optional<std::string> bytes = sync_head_file_write_within(head, kHeadFileMaxBytes);
  if (!bytes) return pass_stopped(DriveError::too_large());
  head.written_at = written_before;

  // The upload is skipped only when the remembered tag matches the drive's, the copy is under a
  // day old and the contents are equal. A head that something else replaced fails the first test
  // and is written over.
  const bool ours_on_drive = drive_head.found && ctx.state.head_etag && *ctx.state.head_etag == drive_head.etag;
  const bool fresh = head.written_at && *head.written_at > ctx.now - kHeadRewriteAge;
  if (ours_on_drive && fresh && drive_head.parsed && sync_head_equal(head, *drive_head.parsed)) return pass_finished();

  // The old tag is forgotten and saved before the upload. If the pass ends between the put and the
  // last save, the next pass finds no tag, cannot take the drive's copy for its own and writes the
  // head again.
  if (ctx.state.head_etag) {
    ctx.state.head_etag.reset();
    QUILLORY_TRY(sync_stack_save(ctx.store, ctx.stack_id, ctx.state));
  }
  QUILLORY_TRY_ASSIGN(auto folder, sync_path_device_folder(ctx.stack_id, ctx.device_id));
  QUILLORY_TRY_ASSIGN(auto path, sync_path_head_file(ctx.stack_id, ctx.device_id));
  auto put = drive_put_making_folder(ctx.drive, folder, path, *bytes);
  if (!put) return pass_stopped(std::move(put.error()));
  sync_remember_own_write(ctx.state, std::move(*put), *bytes);
  QUILLORY_TRY(sync_stack_save(ctx.store, ctx.stack_id, ctx.state));
  return pass_finished();
}

}  // namespace quillory
