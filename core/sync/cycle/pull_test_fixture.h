// Test support for pulls: one real store (this PC) syncing a stack on a
// folder drive, and other PCs whose folders are written by hand with the
// sync file writers, as their own sync would write them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/notes/notes_test_fixture.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/cycle/stack_pull.h"
#include "core/sync/drive/testing/folder_drive.h"
#include "core/sync/files/head_file.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/note_file.h"

namespace quillory::pull_test {

using notes_test::kStackB;
inline constexpr const char* kStack = kStackB;
inline constexpr const char* kPcB = "01HZZZZZZZZZZZZZZZZZZZZPCB";
inline constexpr const char* kPcC = "01HZZZZZZZZZZZZZZZZZZZZPCC";

// 2026-06-01 plus `seconds`.
inline Timestamp at(std::int64_t seconds) {
  return Timestamp{std::chrono::milliseconds{1'780'272'000'000LL + seconds * 1000LL}};
}

// A note id made from a small number, the same on every run.
inline std::string note_id(int n) {
  std::string digits = std::to_string(n);
  return "01HZZZZZZZZZZZZZZZZ" + std::string(7 - digits.size(), '0') + digits;
}

// A picture's bytes: the PNG signature and header, padded to `size` with `fill`.
inline std::string png_bytes(std::size_t size, char fill) {
  static constexpr unsigned char kHead[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::string bytes(reinterpret_cast<const char*>(kHead), sizeof kHead);
  bytes.resize(size, fill);
  return bytes;
}

// A body showing the picture.
inline std::string img(const std::string& hash) { return "<p><img src=\"attachment://" + hash + "\"></p>"; }

// Another PC's folder of the stack, written with the sync file writers.
class OtherPc {
 public:
  OtherPc(CloudDrive& drive, std::string device) : drive_(drive) {
    head.device = std::move(device);
    head.name = "PC " + head.device.substr(23);
  }

  const std::string& device() const { return head.device; }

  // A live version of a note by this PC at `t` seconds, every field stamped then.
  NoteFile version(const std::string& id, const std::string& html, std::int64_t t) const {
    const Stamp s{at(t), device()};
    NoteFile v;
    v.id = id;
    v.author = device();
    v.vv = {{device(), at(t)}};
    v.created_at = at(0);
    v.body = {s, SyncBody{html}, {}};
    v.stack = {s, kStack, {}};
    v.pin = {s, PinState{}, {}};
    v.color = {s, std::nullopt, {}};
    v.tags = {s, {}, {}};
    v.lifecycle = {s, Lifecycle{}, {}};
    v.dates = {s, NoteDates{}, {}};
    v.kind = {s, std::nullopt, {}};
    v.show_more = {s, false, {}};
    return v;
  }

  // The note deleted here at `t`, after `seen`.
  NoteFile tombstone(NoteFile seen, std::int64_t t) const {
    seen.author = device();
    seen.vv[device()] = at(t);
    seen.body = {Stamp{at(t), device()}, SyncBody{}, {}};
    seen.lifecycle = {Stamp{at(t), device()}, Lifecycle{std::nullopt, at(t), true}, {}};
    return seen;
  }

  // Puts the note file (as given, or these bytes) and lists it in the head under the next seq.
  void write(const NoteFile& v) { write_bytes(v.id, sync_note_file_write(v), v.vv); }
  void write_bytes(const std::string& id, const std::string& bytes, const VersionVector& vv) {
    put(*sync_path_note_file(kStack, device(), id), bytes);
    list(id, vv);
  }
  void list(const std::string& id, const VersionVector& vv) {
    head.seq += 1;
    head.entries.push_back(HeadEntry{id, head.seq, vv, {}});
  }
  void publish() { put(*sync_path_head_file(kStack, device()), sync_head_file_write(head)); }
  void put(const std::string& path, const std::string& bytes) {
    const auto slash = path.rfind('/');
    ASSERT_TRUE(drive_.create_folder(path.substr(0, slash)));
    ASSERT_TRUE(drive_.put(path, bytes));
  }

  HeadFile head;

 private:
  CloudDrive& drive_;
};

// This PC: the notes store with stack B synced to a folder drive.
class PullTest : public notes_test::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    add_stack(kStack, "drive");
    drive.emplace(drive_root.path());
    state.remote_folder = std::string("stacks/") + kStack;
  }

  // One pull at `now`; the state carries over to the next.
  PullResult pull(std::optional<DeletionAnswer> answer = std::nullopt) {
    SyncPassContext ctx{.state = state, .report = {}, .now = now, .store = store(), .drive = *drive,
                        .stack_id = kStack, .device_id = device(), .recovery = mode, .pictures_listed = false,
                        .recovery_set = recovery_set, .recovery_listing = recovery_listing,
                        .pull_incomplete = false, .fetch = {}};
    auto done = sync_stack_pull(ctx, answer);
    state = ctx.state;
    mode = ctx.recovery;
    recovery_set = ctx.recovery_set;
    report = std::move(ctx.report);
    return done;
  }
  // The pull's "more", after checking that it finished.
  bool pull_ok(std::optional<DeletionAnswer> answer = std::nullopt) {
    auto done = pull(std::move(answer));
    if (!done) {
      ADD_FAILURE() << done.error().display();
      return false;
    }
    if (done->stopped) {
      ADD_FAILURE() << "the pull stopped: " << drive_error_words(*done->stopped);
      return false;
    }
    return done->more;
  }

  std::string body_of(const std::string& id) { return text("SELECT plain_text FROM bodies WHERE note_id = ?1", {id}); }
  bool exists(const std::string& id) { return count("SELECT count(*) FROM notes WHERE id = ?1", {id}) == 1; }

  TempDir drive_root;
  std::optional<testing::FolderDrive> drive;
  SyncStackState state;
  SyncRunReport report;
  Timestamp now = at(3600);
  RecoveryMode mode = RecoveryMode::none;
  std::set<std::string> recovery_set;
  std::map<std::string, std::set<std::string>> recovery_listing;
};

}  // namespace quillory::pull_test
