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

}  // namespace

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
