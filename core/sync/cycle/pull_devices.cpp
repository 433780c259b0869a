#include "core/sync/cycle/pull_devices.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/sync/cycle/blob_fetch.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/cycle/pull_reads.h"
#include "core/sync/device_name.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/stamped.h"

namespace quillory {

namespace {

// A stored seq is a signed 64-bit integer; a head claiming more is not one this program wrote.
constexpr std::uint64_t kSeqMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

PullStepResult<std::vector<DriveEntry>> list_or_empty(CloudDrive& drive, const Result<std::string>& path) {
  if (!path) return pull_fail(path.error());
  QUILLORY_TRY_ASSIGN(auto listed, drive_list_or_empty(drive, *path));
  return listed;
}

bool same_text(const std::optional<std::string>& a, const std::string& b) { return a && *a == b; }

class DeviceReader {
 public:
  DeviceReader(SyncPassContext& ctx, std::string device) : ctx_(ctx) { pull_.device = std::move(device); }

  // None when the PC has no head file.
  PullStepResult<std::optional<DevicePull>> read() {
    QUILLORY_TRY_ASSIGN(auto listed, list_or_empty(ctx_.drive, sync_path_device_folder(ctx_.stack_id, pull_.device)));
    std::vector<std::string> heads, orders;
    for (const DriveEntry& e : listed) {
      if (e.folder) continue;
      if (e.name == kHeadFileName) heads.push_back(e.tag);
      if (e.name == kOrderFileName) orders.push_back(e.tag);
    }
    if (heads.empty()) return std::optional<DevicePull>();

    if (auto found = ctx_.state.cursors.find(pull_.device); found != ctx_.state.cursors.end()) {
      pull_.peer = found->second;
    }
    if (orders.size() >= 2 || (orders.size() == 1 && !same_text(pull_.peer.order, orders.front()))) {
      QUILLORY_TRY(read_order());
    }
    if (head_unchanged(heads)) return std::optional<DevicePull>(std::move(pull_));

    const auto head_path = sync_path_head_file(ctx_.stack_id, pull_.device);
    QUILLORY_TRY_ASSIGN(auto got, sync_pull_get_file(ctx_.drive, head_path));
    if (!got) return std::optional<DevicePull>(std::move(pull_));
    if (refused(got->bytes, kHeadFileMaxBytes, *head_path)) return std::optional<DevicePull>(std::move(pull_));
    QUILLORY_TRY_ASSIGN(auto head, sync_pull_head_parse(got->bytes, pull_.device));
    if (!head) return std::optional<DevicePull>(std::move(pull_));

    const bool reset = take_head(*head, got->tag);
    QUILLORY_TRY(fetch_notes(*head, reset));
    pull_.head = std::move(*head);
    return std::optional<DevicePull>(std::move(pull_));
  }

 private:
  PullStepStatus read_order() {
    const auto path = sync_path_order_file(ctx_.stack_id, pull_.device);
    QUILLORY_TRY_ASSIGN(auto got, sync_pull_get_file(ctx_.drive, path));
    if (!got) return {};
    if (refused(got->bytes, kOrderFileMaxBytes, *path)) return {};
    QUILLORY_TRY_ASSIGN(auto order, sync_pull_order_parse(got->tag, got->bytes));
    pull_.order = std::move(order);
    return {};
  }

  // A file no reader takes is passed over as an unreadable one is, and the
  // run says so: the PC's notes are not coming through.
  bool refused(std::string_view bytes, std::size_t max_bytes, const std::string& path) {
    if (bytes.size() <= max_bytes) return false;
    ctx_.report.refused.push_back(path);
    return true;
  }

  // Nothing new and nothing owed: the head need not be read.
  bool head_unchanged(const std::vector<std::string>& heads) const {
    const Peer& peer = pull_.peer;
    if (heads.size() != 1 || !same_text(peer.head, heads.front())) return false;
    if (peer.read < peer.seq || !peer.retry.empty() || !peer.pending.empty()) return false;
    return !recovery_owed();
  }

  bool recovery_owed() const {
    const auto listed = ctx_.recovery_listing.find(pull_.device);
    if (listed == ctx_.recovery_listing.end()) return false;
    return std::ranges::any_of(listed->second, [&](const std::string& id) { return ctx_.recovery_set.contains(id); });
  }

  // Updates the peer from a head read now; true when its cursor no longer
  // fits the head, so that every note of the PC is looked at again.
  bool take_head(const HeadFile& head, const std::string& etag) {
    Peer& peer = pull_.peer;
    const bool reset = !peer.head || peer.read < head.floor || head.seq < peer.read;
    if (!peer.head && !peer.pending.empty() && peer.read >= head.floor && head.seq >= peer.read) {
      walked_to_ = *std::ranges::max_element(peer.pending);
    }
    if (!same_text(peer.head, etag)) peer.seen = ctx_.now;
    peer.head = etag;
    peer.seq = head.seq;
    const auto us = head.cursors.find(ctx_.device_id);
    peer.reads_us = us != head.cursors.end() ? std::optional(us->second) : std::nullopt;
    peer.name = head.name ? device_name_valid(*head.name) : std::nullopt;
    return reset;
  }

  PullStepResult<FetchList> fetch_list(const HeadFile& head, bool reset) {
    FetchList list;
    const std::uint64_t from = reset ? 0 : pull_.peer.read;
    for (const HeadEntry& e : head.entries) {
      if (e.seq <= from) continue;
      auto [at, fresh] = list.try_emplace(e.note, FetchItem{true, e.seq, e.vv});
      if (!fresh && at->second.seq < e.seq) at->second = FetchItem{true, e.seq, e.vv};
    }
    if (reset) {
      QUILLORY_TRY_ASSIGN(auto ids, device_note_ids());
      for (const std::string& id : ids) {
        if (!walked_past(id)) list.try_emplace(id);
      }
    }
    for (const std::string& id : pull_.peer.pending) list.try_emplace(id);
    for (const std::string& id : pull_.peer.retry) list.try_emplace(id);
    std::erase_if(list, [&](const auto& entry) { return ctx_.recovery_set.contains(entry.first); });
    return list;
  }

  // A walk over the PC's note files that one peer record could not hold
  // whole keeps only the next ids to fetch, and no head tag so that the
  // folder is listed again: the files up to the last of those ids that it
  // does not name were taken in, and those after it are all still owed.
  bool walked_past(const std::string& id) const { return walked_to_ && id <= *walked_to_; }

  // The device's note files, listed after its head was read. A recovery
  // listing alone is not enough: it was taken before the head, and a file
  // the device wrote in between would be named by neither the listing nor
  // the head's entries (they start above its floor), while the read cursor
  // moves past it, so the note would never arrive here.
  PullStepResult<std::vector<std::string>> device_note_ids() {
    std::vector<std::string> ids;
    if (auto listed = ctx_.recovery_listing.find(pull_.device); listed != ctx_.recovery_listing.end()) {
      ids.assign(listed->second.begin(), listed->second.end());
    }
    QUILLORY_TRY_ASSIGN(auto entries, list_or_empty(ctx_.drive, sync_path_notes_folder(ctx_.stack_id, pull_.device)));
    for (const DriveEntry& e : entries) {
      if (e.folder) continue;
      if (auto id = sync_note_file_name_id(e.name)) ids.push_back(std::move(*id));
    }
    return ids;
  }

  PullStepStatus fetch_notes(const HeadFile& head, bool reset) {
    QUILLORY_TRY_ASSIGN(auto list, fetch_list(head, reset));
    QUILLORY_TRY_ASSIGN(auto covered, sync_pending_note_bases(ctx_.store, ctx_.stack_id, list));
    retried_ = sync_pull_retried_only(pull_.peer);

    // Each note's rank is found once, not at every comparison of the sort.
    struct Ranked {
      int rank;
      const std::string* id;
      const FetchItem* item;
    };
    std::vector<Ranked> order;
    order.reserve(list.size());
    for (const auto& [id, item] : list) order.push_back({rank(id, item), &id, &item});
    std::ranges::stable_sort(order, {}, &Ranked::rank);
    for (const Ranked& entry : order) {
      if (covered.contains(*entry.id)) continue;
      QUILLORY_TRY(fetch_note(*entry.id, *entry.item));
    }
    return {};
  }

  int rank(const std::string& id, const FetchItem& item) const {
    if (item.listed) return 0;
    return retried_.contains(id) ? 2 : 1;
  }

  PullStepStatus fetch_note(const std::string& id, const FetchItem& item) {
    if (ctx_.fetch.bytes_fetched > kPullByteBudget) {
      put_off(id, item);
      return {};
    }
    QUILLORY_TRY_ASSIGN(auto got, sync_pull_get_file(ctx_.drive, sync_path_note_file(ctx_.stack_id, pull_.device, id)));
    if (!got) return retry_if_listed(id, item);
    ctx_.report.notes_fetched += 1;
    ctx_.fetch.bytes_fetched += got->bytes.size();

    auto file = sync_note_file_parse(got->bytes);
    if (!file) {
      if (auto stop = pull_stop_if_too_new(file.error())) return pull_stop(std::move(*stop));
      return retry_if_listed(id, item);
    }
    if (file->id != id) return retry_if_listed(id, item);
    if (item.listed && !version_vector_covers(file->vv, item.vv)) return retry_if_listed(id, item);

    QUILLORY_TRY_ASSIGN(auto pictures, sync_note_blobs_fetch(ctx_, *file));
    if (pictures == PictureCheck::not_ready) {
      put_off(id, item);
      return {};
    }
    pull_.applied[id] = item.listed ? std::optional(item.seq) : std::nullopt;
    pull_.notes.push_back(std::move(*file));
    return {};
  }

  // A note named by the head that could not be taken now is owed under its seq.
  PullStepStatus retry_if_listed(const std::string& id, const FetchItem& item) {
    if (item.listed) pull_.retry[id] = item.seq;
    return {};
  }

  void put_off(const std::string& id, const FetchItem& item) {
    if (item.listed) {
      pull_.retry[id] = item.seq;
    } else if (!retried_.contains(id)) {
      pull_.waiting.insert(id);
    } else {
      pull_.retry[id] = std::nullopt;
      return;
    }
    sync_pull_mark_incomplete(ctx_);
  }

  SyncPassContext& ctx_;
  DevicePull pull_;
  std::set<std::string, std::less<>> retried_;  // retried but not pending: fetched last
  std::optional<std::string> walked_to_;  // the last id of a walk's stretch that the peer record holds
};

}  // namespace

PullStepResult<std::optional<DriveFile>> sync_pull_get_file(CloudDrive& drive, const Result<std::string>& path) {
  if (!path) return pull_fail(path.error());
  auto got = drive.get(*path);
  if (got) return std::optional<DriveFile>(std::move(*got));
  if (got.error().is_not_found()) return std::optional<DriveFile>();
  return pull_stop(std::move(got.error()));
}

std::set<std::string, std::less<>> sync_pull_retried_only(const Peer& peer) {
  const std::set<std::string_view> pending(peer.pending.begin(), peer.pending.end());
  std::set<std::string, std::less<>> out;
  for (const std::string& id : peer.retry) {
    if (!pending.contains(id)) out.insert(id);
  }
  return out;
}

void sync_pull_mark_incomplete(SyncPassContext& ctx) {
  ctx.pull_incomplete = true;
  ctx.report.more_to_fetch = true;
}

PullStepResult<std::optional<HeadFile>> sync_pull_head_parse(std::string_view bytes, std::string_view device) {
  auto head = sync_head_file_parse(bytes);
  if (!head) {
    if (auto stop = pull_stop_if_too_new(head.error())) return pull_stop(std::move(*stop));
    return std::optional<HeadFile>();
  }
  if (head->device != device || head->seq > kSeqMax) return std::optional<HeadFile>();
  const bool wraps = std::ranges::any_of(head->entries, [](const HeadEntry& e) { return e.seq > kSeqMax; });
  if (wraps) return std::optional<HeadFile>();
  return std::optional<HeadFile>(std::move(*head));
}

PullStepResult<PulledOrder> sync_pull_order_parse(std::string etag, std::string_view bytes) {
  PulledOrder order{std::move(etag), std::nullopt};
  auto parsed = sync_order_file_parse(bytes);
  if (parsed) {
    order.parsed = std::move(*parsed);
  } else if (auto stop = pull_stop_if_too_new(parsed.error())) {
    return pull_stop(std::move(*stop));
  }
  return order;
}

PullStepResult<std::vector<DevicePull>> sync_pull_read_devices(SyncPassContext& ctx) {
  QUILLORY_TRY_ASSIGN(auto listed, list_or_empty(ctx.drive, sync_path_stack_devices(ctx.stack_id)));
  std::set<std::string> devices;
  for (const DriveEntry& e : listed) {
    if (drive_entry_is_device_folder(e) && e.name != ctx.device_id) devices.insert(e.name);
  }
  std::vector<DevicePull> pulls;
  for (const std::string& device : devices) {
    QUILLORY_TRY_ASSIGN(auto pull, DeviceReader(ctx, device).read());
    if (pull) pulls.push_back(std::move(*pull));
  }
  return pulls;
}

}  // namespace quillory
