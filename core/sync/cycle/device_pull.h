// DevicePull: what one pull gathered from one other PC's folder of a stack —
// its updated peer record, the note files fetched and accepted for applying,
// the head and order files read, and the notes put off for a later pull.
// Lives only during one pull call. Plain data; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sync/files/head_file.h"
#include "core/sync/note_file.h"
#include "core/sync/peers/peer.h"

namespace quillory {

// An order file fetched in this pull: its tag, and the record when it parsed.
struct PulledOrder {
  std::string etag;
  std::optional<OrderFile> parsed;
};

// Note id -> the head entry's seq it was fetched for, none when it was not listed.
using NoteSeqs = std::map<std::string, std::optional<std::uint64_t>, std::less<>>;

struct DevicePull {
  std::string device;
  Peer peer;
  std::vector<NoteFile> notes;
  std::optional<HeadFile> head;  // read in this pull and usable
  std::optional<PulledOrder> order;
  NoteSeqs applied;
  std::set<std::string, std::less<>> waiting;  // put off without a seq
  NoteSeqs retry;
  std::map<std::string, VersionVector, std::less<>> kept_additions;
  bool own = false;  // this PC's own folder, read back in a catch-up
};

}  // namespace quillory
