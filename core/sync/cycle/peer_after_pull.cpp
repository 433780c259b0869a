#include "core/sync/cycle/peer_after_pull.h"

#include <algorithm>

#include "core/sync/stamped.h"

namespace quillory {

namespace {

// Everything below the first note still owed under a seq has been taken in.
std::uint64_t read_cursor(const HeadFile& head, const NoteSeqs& retry) {
  std::optional<std::uint64_t> lowest;
  for (const auto& [id, seq] : retry) {
    if (seq && (!lowest || *seq < *lowest)) lowest = *seq;
  }
  if (!lowest) return head.seq;
  return *lowest == 0 ? 0 : *lowest - 1;
}

void rewrite(const DevicePull& pull, const std::set<std::string>& restamped, Peer& peer) {
  if (pull.head) {
    peer.read = read_cursor(*pull.head, pull.retry);
    peer.retry.clear();
    for (const auto& [id, seq] : pull.retry) peer.retry.push_back(id);
    peer.pending.assign(pull.waiting.begin(), pull.waiting.end());
    std::erase_if(peer.kept, [&](const auto& entry) {
      return restamped.contains(entry.first) || !pull.retry.contains(entry.first);
    });
    for (const auto& [id, vv] : pull.kept_additions) peer.kept[id] = vv;
  }
  if (pull.order) peer.order = pull.order->etag;
}

// What one more note id costs a list: its 26 characters, the quotes and a comma.
constexpr std::size_t kIdBytes = 29;

std::size_t ids_over(std::size_t bytes, std::size_t max_bytes) { return (bytes - max_bytes) / kIdBytes + 1; }

// The rewritten peer whose `ids` of `pulls` hold the most; none when all hold at most `keep`.
template <class Count>
DevicePull const* longest(const std::vector<DevicePull>& pulls, Count count, std::size_t keep) {
  const DevicePull* best = nullptr;
  std::size_t most = keep;
  for (const DevicePull& pull : pulls) {
    if (pull.own || !pull.head) continue;
    if (const std::size_t n = count(pull); n > most) {
      most = n;
      best = &pull;
    }
  }
  return best;
}

}  // namespace

void sync_pull_peers_fit(const std::vector<DevicePull>& pulls, PeerMap& cursors, std::size_t max_bytes) {
  std::size_t bytes = json_write_peer_map(cursors).size();
  // First the notes put off without a seq: the record keeps the first of
  // them and walks the PC's folder again for the rest.
  while (bytes > max_bytes) {
    const DevicePull* pull = longest(pulls, [&](const DevicePull& p) { return cursors[p.device].pending.size(); }, 1);
    if (pull == nullptr) break;
    Peer& peer = cursors[pull->device];
    peer.pending.resize(std::max<std::size_t>(1, peer.pending.size() - std::min(peer.pending.size(), ids_over(bytes, max_bytes))));
    peer.head.reset();
    bytes = json_write_peer_map(cursors).size();
  }
  // Then the notes owed under a seq, the latest first: the read cursor stays
  // below them, so the PC's head names them again at the next pull.
  while (bytes > max_bytes) {
    const auto owed = [&](const DevicePull& p) {
      const Peer& peer = cursors[p.device];
      return static_cast<std::size_t>(std::ranges::count_if(peer.retry, [&](const std::string& id) {
        const auto at = p.retry.find(id);
        return at != p.retry.end() && at->second.has_value();
      }));
    };
    const DevicePull* pull = longest(pulls, owed, 0);
    if (pull == nullptr) break;
    std::vector<std::pair<std::uint64_t, std::string>> by_seq;
    for (const auto& [id, seq] : pull->retry) {
      if (seq) by_seq.emplace_back(*seq, id);
    }
    std::ranges::sort(by_seq, std::greater<>());
    Peer& peer = cursors[pull->device];
    const std::set<std::string_view> kept_ids(peer.retry.begin(), peer.retry.end());
    std::set<std::string, std::less<>> dropped;
    for (const auto& [seq, id] : by_seq) {
      if (dropped.size() >= ids_over(bytes, max_bytes)) break;
      if (kept_ids.contains(id)) dropped.insert(id);
    }
    std::erase_if(peer.retry, [&](const std::string& id) { return dropped.contains(id); });
    for (const std::string& id : dropped) peer.kept.erase(id);
    bytes = json_write_peer_map(cursors).size();
  }
  // Last, whole records, the longest first: such a PC is read again from
  // its first note file, as one never seen.
  while (bytes > max_bytes && !cursors.empty()) {
    auto longest_record = std::ranges::max_element(cursors, {}, [](const auto& entry) {
      return peer_write_json(entry.second).size();
    });
    cursors.erase(longest_record);
    bytes = json_write_peer_map(cursors).size();
  }
}

PulledVersions sync_pull_versions(const std::vector<DevicePull>& pulls) {
  PulledVersions out;
  for (const DevicePull& pull : pulls) {
    if (pull.own) continue;
    for (const NoteFile& file : pull.notes) out.fetched[file.id].push_back(file.vv);
    if (pull.head) {
      for (const HeadEntry& entry : pull.head->entries) {
        const auto owed = pull.retry.find(entry.note);
        if (owed != pull.retry.end() && owed->second) continue;
        out.announced[entry.note].push_back(entry.vv);
      }
    }
    for (const NoteFile& file : pull.notes) out.announced[file.id].push_back(file.vv);
  }
  return out;
}

void sync_pull_peers_rewrite(const std::vector<DevicePull>& pulls, const std::set<std::string>& restamped,
                             PeerMap& cursors) {
  for (const DevicePull& pull : pulls) {
    if (pull.own) continue;
    Peer peer = pull.peer;
    rewrite(pull, restamped, peer);
    cursors[pull.device] = std::move(peer);
  }
  sync_pull_peers_fit(pulls, cursors, kCursorsMaxBytes);
}

std::vector<std::pair<std::string, VersionVector>> sync_superseded_own_files(
    const std::vector<std::pair<std::string, OwnFile>>& own_files, const NoteVersions& announced) {
  std::vector<std::pair<std::string, VersionVector>> out;
  std::vector<const std::pair<std::string, OwnFile>*> ordered;
  for (const auto& entry : own_files) ordered.push_back(&entry);
  std::ranges::stable_sort(ordered, {}, [](const auto* e) -> const std::string& { return e->first; });
  for (const auto* entry : ordered) {
    const OwnFile& own = entry->second;
    if (own.superseded) continue;
    const auto found = announced.find(entry->first);
    if (found == announced.end()) continue;
    const bool overtaken = std::ranges::any_of(
        found->second, [&](const VersionVector& vv) { return vv != own.vv && version_vector_covers(vv, own.vv); });
    if (overtaken) out.emplace_back(entry->first, own.vv);
  }
  return out;
}

}  // namespace quillory
