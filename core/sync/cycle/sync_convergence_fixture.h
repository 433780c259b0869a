// Test support for PCs that edit notes of two synced stacks the way a user's
// commands do, each edit leaving a unique marker in the body it saw, and then
// run until nothing changes: the runs of both stacks on a PC, what a PC holds
// of the two stacks (notes, bodies, tags, fields, orders) for comparing PCs,
// and the checks that every marker survives on every PC, unless the user
// purged the note that held it, and that no note nobody purged is missing.
//
// A Pc may be run on its own thread while other PCs run; one Pc is never run
// from two threads at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/notes/note_accessors.h"
#include "core/notes/note_tags.h"
#include "core/store/records/stamp_json.h"
#include "core/notes/note_state_changes.h"
#include "core/store/stream/note_removal.h"
#include "core/store/stream/note_reorder.h"
#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/stack_order.h"
#include "core/sync/cycle/stack_props.h"
#include "core/sync/cycle/sync_run_test_fixture.h"

namespace quillory::sync_run_test {

inline constexpr const char* kSecondStack = "01J00000000000000000000S72";
inline constexpr std::array<const char*, 2> kSyncedStacks{kStack, kSecondStack};

// Everything of the two stacks that must end the same on every PC.
struct PcPicture {
  // One line per note: id, stack (and rank when positions count), colour, pin, trash, body, tags.
  std::vector<std::string> notes;
  std::vector<std::string> stacks;  // per stack: name, order stamp, pinned and manual notes

  bool operator==(const PcPicture&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PcPicture& p) {
  for (const auto& n : p.notes) out << "\n  " << n;
  for (const auto& s : p.stacks) out << "\n  " << s;
  return out;
}

class SyncConvergenceTest : public SyncRunTest {
 protected:
  // A PC with both synced stacks.
  Pc& add_two_stack_pc() {
    Pc& pc = add_pc();
    exec(pc,
         "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, 'Second', 1, 'drive', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
         {kSecondStack});
    return pc;
  }

  // One run of each stack on the PC; whether either run moved anything.
  // `stops` collects the stop reasons instead of failing on them.
  bool run_both(Pc& pc, std::vector<DriveError>* stops = nullptr) {
    bool moved = false;
    bool moved_by_answer = false;
    for (const char* stack : kSyncedStacks) {
      auto r = sync_stack_run(pc.store(), pc.drive, stack, StackSync::drive, time_now_ms(), std::nullopt);
      EXPECT_TRUE(r && *r) << (r ? "no report" : r.error().display());
      if (!r || !*r) continue;
      if (release_held_ && (*r)->kept_pull_record) {
        // Purges in a script may outnumber what a pull deletes unasked: the user lets them go.
        const DeletionAnswer answer{.keep = {}, .release = (*r)->kept_pull_record->notes};
        if (std::getenv("QUILLORY_SYNC_TRACE") != nullptr) {
          std::cerr << "release " << pc.device() << ' ' << stack << ':';
          for (const auto& id : answer.release) std::cerr << ' ' << id;
          std::cerr << '\n';
        }
        r = sync_stack_run(pc.store(), pc.drive, stack, StackSync::drive, time_now_ms(), answer);
        EXPECT_TRUE(r && *r) << (r ? "no report" : r.error().display());
        if (!r || !*r) continue;
        moved_by_answer = true;
      }
      const SyncRunReport& report = **r;
      if (report.stop_reason) {
        if (stops != nullptr) {
          stops->push_back(*report.stop_reason);
        } else {
          ADD_FAILURE() << "run of " << stack << " stopped: " << drive_error_words(*report.stop_reason);
        }
      }
      EXPECT_FALSE(report.kept_pull_record) << "deletions held for an answer";
      // QUILLORY_SYNC_TRACE set: one line per run, for following a failing seed.
      if (std::getenv("QUILLORY_SYNC_TRACE") != nullptr) {
        std::cerr << "run " << pc.device() << ' ' << stack << ": written " << report.notes_written << " fetched "
                  << report.notes_fetched << " changed " << report.notes_and_tags_changed << " stack "
                  << report.stack_changed << " more " << report.more_to_fetch << " stop "
                  << report.stop_reason.has_value() << '\n';
      }
      moved = moved || report.notes_written > 0 || report.notes_fetched > 0 || report.notes_and_tags_changed ||
              report.stack_changed || report.pictures_sent > 0 || report.pictures_received > 0 ||
              report.more_to_fetch || report.stop_reason;
    }
    return moved || moved_by_answer;
  }

  // Clean runs of every PC in turn until a whole round moves nothing and
  // every PC holds the same; false when that never came.
  bool settle(const std::vector<Pc*>& pcs, int rounds = 12) {
    for (int round = 0; round < rounds; ++round) {
      bool moved = false;
      for (Pc* pc : pcs) moved = run_both(*pc) || moved;
      if (!moved && all_same(pcs)) return true;
    }
    expect_same(pcs);
    expect_same(pcs);
    return false;
  }

  bool all_same(const std::vector<Pc*>& pcs) {
    const PcPicture first = picture_of(*pcs.front());
    for (Pc* pc : pcs) {
      if (picture_of(*pc) != first) return false;
    }
    return true;
  }

  void expect_same(const std::vector<Pc*>& pcs) {
    const PcPicture first = picture_of(*pcs.front());
    for (std::size_t i = 1; i < pcs.size(); ++i) EXPECT_EQ(picture_of(*pcs[i]), first) << "PC " << i << " vs PC 0";
  }

  PcPicture picture_of(Pc& pc) {
    PcPicture p;
    p.notes = texts(pc,
                    "SELECT n.id || ' ' || n.stack_id || (CASE WHEN n.deleted_at IS NULL AND n.archived_at IS NULL "
                    "THEN ' r=' || n.manual_rank ELSE '' END) || ' ' || "
                    "coalesce(n.color, '-') || ' pin=' || n.pinned || "
                    "' trash=' || (n.deleted_at IS NOT NULL) || ' ' || coalesce(b.html, '<no body>') || ' tags=' || "
                    "coalesce((SELECT group_concat(name, ',') FROM (SELECT t.name FROM note_tags nt JOIN tags t ON "
                    "t.id = nt.tag_id WHERE nt.note_id = n.id ORDER BY t.name)), '') "
                    "FROM notes n LEFT JOIN bodies b ON b.note_id = n.id WHERE n.stack_id IN (?1, ?2) ORDER BY n.id",
                    {kStack, kSecondStack});
    for (const char* stack : kSyncedStacks) {
      auto fields = store_read_stack_fields(pc.store(), stack);
      auto order = store_read_stack_order(pc.store(), stack);
      EXPECT_TRUE(fields && order);
      if (!fields || !order) continue;
      std::string line = std::string(stack) + " " + fields->name.value + " " +
                         stamp_to_column_text(order->stamp).value_or("unstamped") + " order:";
      for (const auto& id : order->pinned) line += " *" + id;
      for (const auto& id : order->manual) line += " " + id;
      p.stacks.push_back(std::move(line));
    }
    return p;
  }

  // Markers missing from every note and conflict copy of the PC, but for
  // those in a body a user purged or of a note moved out of the synced stacks.
  std::vector<std::string> lost_markers(Pc& pc) {
    std::vector<std::string> lost;
    for (const auto& m : markers_) {
      if (superseded_.contains(m) || moved_away_.contains(marked_note_.at(m))) continue;
      if (count(pc,
                "SELECT count(*) FROM bodies b JOIN notes n ON n.id = b.note_id WHERE n.stack_id IN (?2, ?3) AND "
                "instr(b.html, ?1) > 0",
                {m, kStack, kSecondStack}) < 1) {
        lost.push_back(m);
      }
    }
    return lost;
  }

  // Notes made in the script that nobody purged nor moved out of the synced
  // stacks, and the PC lacks.
  std::vector<std::string> missing_never_purged(Pc& pc) {
    const std::vector<std::string> held = note_ids(pc);
    std::vector<std::string> missing;
    for (const auto& id : created_) {
      if (purged_.contains(id) || moved_away_.contains(id)) continue;
      if (!std::ranges::binary_search(held, id)) missing.push_back(id);
    }
    return missing;
  }

  // Both end checks on every PC.
  void expect_nothing_lost(const std::vector<Pc*>& pcs) {
    for (std::size_t i = 0; i < pcs.size(); ++i) {
      EXPECT_EQ(lost_markers(*pcs[i]), std::vector<std::string>{}) << "edits lost on PC " << i;
      EXPECT_EQ(missing_never_purged(*pcs[i]), std::vector<std::string>{}) << "notes missing on PC " << i;
    }
  }

  std::vector<std::string> note_ids(Pc& pc) {
    return texts(pc, "SELECT id FROM notes WHERE stack_id IN (?1, ?2) ORDER BY id", {kStack, kSecondStack});
  }

  // With QUILLORY_SYNC_TRACE set, one line per user action of the script.
  static void trace(const Pc& pc, std::string_view what, std::string_view id = {}) {
    if (std::getenv("QUILLORY_SYNC_TRACE") != nullptr) std::cerr << "act " << pc.device() << ' ' << what << ' ' << id << '\n';
  }

  std::string next_marker() { return "[m" + std::to_string(++marker_seq_) + "]"; }

  // A new note holding a fresh marker.
  void create_marked(Pc& pc, const char* stack) {
    const std::string m = next_marker();
    NewNote n;
    n.html = "<p>" + m + "</p>";
    auto r = note_create_accessor(pc.store(), stack, n);
    ASSERT_TRUE(r) << r.error().display();
    markers_.push_back(m);
    marked_note_[m] = r->id;
    created_.push_back(r->id);
    trace(pc, "create " + m, r->id);
  }

  // The markers of the body the PC holds of a note that leaves the synced
  // stacks go with it.
  void markers_leave_with(Pc& pc, const std::string& id) {
    for (const auto& html : texts(pc, "SELECT html FROM bodies WHERE note_id = ?1", {id})) {
      for (const auto& m : markers_) {
        if (html.find(m) != std::string::npos) superseded_.insert(m);
      }
    }
  }

  // Purges the note; the markers of the body the PC held go with it.
  void purge_marked(Pc& pc, const std::string& id) {
    markers_leave_with(pc, id);
    purged_.insert(id);
    trace(pc, "purge", id);
    (void)note_purge_accessor(pc.store(), std::vector<std::string>{id});
  }

  // Moves the note into a new stack that only this PC has, out of the synced
  // ones; what the note holds, and what later edits elsewhere add to it,
  // then leaves the two stacks on every PC.
  void move_to_own_stack(Pc& pc, const std::string& id) {
    const std::string serial = std::to_string(++own_stacks_);
    const std::string stack = std::string(26 - serial.size() - 1, '0').replace(0, 3, "01J") + "P" + serial;
    auto made = store_read(pc.store(), [&](Connection& c) {
      return core_result(execute(c,
                                 "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, "
                                 "'Own', 2, 'off', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                                 {stack}));
    });
    ASSERT_TRUE(made) << made.error().display();
    markers_leave_with(pc, id);
    moved_away_.insert(id);
    trace(pc, "move to own stack", id);
    ASSERT_TRUE(note_move_to_stack_accessor(pc.store(), id, stack));
  }

  // Appends a fresh marker to the body the PC holds, as the editor would,
  // naming the body it started from.
  void edit_marked(Pc& pc, const std::string& id) {
    auto got = store_note_get(pc.store(), id);
    ASSERT_TRUE(got) << got.error().display();
    if (!got->body) return;
    const std::string m = next_marker();
    NotePatch patch;
    patch.html = got->body->html + "<p>" + m + "</p>";
    patch.base_body_stamp = got->body_stamp;
    auto r = note_update_accessor(pc.store(), id, patch);
    if (r) {
      markers_.push_back(m);
      marked_note_[m] = id;
    }
    trace(pc, r ? "edit " + m : std::string("edit refused"), id);
  }

  // One random user action on a random note of the PC's two stacks.
  void random_action(Pc& pc, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::vector<std::string> ids = note_ids(pc);
    if (ids.empty() || pick(8) == 0) {
      create_marked(pc, kSyncedStacks[pick(2)]);
      return;
    }
    const std::string& id = ids[pick(ids.size())];
    const std::string stack = texts(pc, "SELECT stack_id FROM notes WHERE id = ?1", {id}).at(0);
    static constexpr std::array<const char*, 4> kTags{"red", "blue", "green", "work"};
    static constexpr std::array<const char*, 8> kKindNames{"edit", "edit", "move", "trash or restore",
                                                           "tags", "pin", "colour", "reorder"};
    const std::size_t kind = pick(8);
    if (kind > 1) trace(pc, kKindNames[kind], id);
    switch (kind) {
      case 0:
      case 1:
        edit_marked(pc, id);
        break;
      case 2:
        (void)note_move_to_stack_accessor(pc.store(), id, stack == kStack ? kSecondStack : kStack);
        break;
      case 3: {
        const std::vector<std::string> one{id};
        const bool trashed = count(pc, "SELECT deleted_at IS NOT NULL FROM notes WHERE id = ?1", {id}) == 1;
        (void)(trashed ? note_restore_accessor(pc.store(), one) : note_trash_accessor(pc.store(), one));
        break;
      }
      case 4: {
        std::vector<std::string> names;
        for (const char* t : kTags) {
          if (pick(3) == 0) names.emplace_back(t);
        }
        (void)note_set_tags_accessor(pc.store(), id, names);
        break;
      }
      case 5:
        (void)note_pin_accessor(pc.store(), id, count(pc, "SELECT pinned FROM notes WHERE id = ?1", {id}) == 0);
        break;
      case 6:
        (void)note_set_color_accessor(pc.store(), id, static_cast<PaperColor>(pick(8)));
        break;
      default: {
        // Before another live note of the same stack and pin group, or to the end.
        const auto others = texts(pc,
                                  "SELECT o.id FROM notes o JOIN notes n ON n.id = ?1 WHERE o.stack_id = n.stack_id "
                                  "AND o.pinned = n.pinned AND o.id <> n.id AND o.deleted_at IS NULL AND "
                                  "o.archived_at IS NULL ORDER BY o.id",
                                  {id});
        std::optional<std::string_view> before;
        if (!others.empty() && pick(4) != 0) before = others[pick(others.size())];
        (void)store_notes_reorder(pc.store(), stack, id, before);
        break;
      }
    }
  }

  // Actions of two or three PCs on one note they all hold, without a run in
  // between, each a little later than the one before:
  // - a purge, against an archive or trash elsewhere, or after an edit of its own;
  // - a trash against an edit of the body elsewhere, which revives the note,
  //   and a tag edit on a third PC;
  // - a move into a stack only one PC has against a colour change elsewhere.
  void random_race(const std::vector<Pc*>& pcs, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::vector<Pc*> order = pcs;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::string> shared = note_ids(*order[0]);
    for (std::size_t i = 1; i < order.size(); ++i) {
      const std::vector<std::string> theirs = note_ids(*order[i]);
      std::erase_if(shared, [&](const std::string& id) { return !std::ranges::binary_search(theirs, id); });
    }
    if (shared.empty()) return;
    const std::string id = shared[pick(shared.size())];
    auto a_little_later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    switch (pick(4)) {
      case 3:  // a move out of the synced stacks against a colour change
        move_to_own_stack(*order[0], id);
        trace(*order[1], "colour", id);
        (void)note_set_color_accessor(order[1]->store(), id, static_cast<PaperColor>(pick(8)));
        break;
      case 0:  // purge against a later archive or trash
        purge_marked(*order[0], id);
        a_little_later();
        later_archive_or_trash(*order[1], id, pick(2) == 0);
        break;
      case 1:  // an edit, then a purge, maybe against a later archive or trash
        edit_marked(*order[0], id);
        purge_marked(*order[0], id);
        if (pick(2) == 0) {
          a_little_later();
          later_archive_or_trash(*order[1], id, pick(2) == 0);
        }
        break;
      default: {  // a tag edit, a trash and a concurrent body edit
        static constexpr std::array<const char*, 4> kTags{"red", "blue", "green", "work"};
        std::vector<std::string> names;
        for (const char* t : kTags) {
          if (pick(2) == 0) names.emplace_back(t);
        }
        trace(*order[2], "tags", id);
        (void)note_set_tags_accessor(order[2]->store(), id, names);
        a_little_later();
        trace(*order[0], "trash", id);
        (void)note_trash_accessor(order[0]->store(), std::vector<std::string>{id});
        edit_marked(*order[1], id);
        break;
      }
    }
  }

  void later_archive_or_trash(Pc& pc, const std::string& id, bool archive) {
    const std::vector<std::string> one{id};
    trace(pc, archive ? "archive" : "trash", id);
    (void)(archive ? note_archive_accessor(pc.store(), one) : note_trash_accessor(pc.store(), one));
  }

  // A reorder on the PC, then runs whose head writes fail (landing or not)
  // after their order files went out.
  void reorder_then_stop_before_head(Pc& pc, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (const char* stack : kSyncedStacks) {
      const auto live = texts(pc,
                              "SELECT id FROM notes WHERE stack_id = ?1 AND pinned = 0 AND deleted_at IS NULL AND "
                              "archived_at IS NULL ORDER BY id",
                              {stack});
      if (live.size() >= 2) (void)store_notes_reorder(pc.store(), stack, live[pick(live.size())], live[0]);
    }
    trace(pc, "reorder, head write fails");
    pc.drive.fail_puts_of("head.json", DriveError::offline(), pick(2) == 0);
    std::vector<DriveError> stops;
    run_both(pc, &stops);
    pc.drive.pass_all();
  }

  // A run of the PC with one of its drive calls failing, at random, with a
  // random kind of error; a failing write lands first half the time.
  void run_with_a_failure(Pc& pc, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    static const std::array<DriveError, 5> kKinds{DriveError::offline(),
                                                  DriveError::rate_limited(std::chrono::seconds{5}),
                                                  DriveError::not_found(), DriveError::conflict(),
                                                  DriveError::failed("drive: put failed")};
    const std::size_t call = 1 + pick(40);
    const std::size_t kind = pick(kKinds.size());
    const bool lands = pick(2) == 0;
    trace(pc, "fails drive call " + std::to_string(call) + " kind " + std::to_string(kind) + (lands ? " landing" : ""));
    pc.drive.fail_call(call, kKinds[kind], lands);
    std::vector<DriveError> stops;
    run_both(pc, &stops);
    pc.drive.pass_all();
  }

  const std::vector<std::string>& markers() const { return markers_; }

 private:
  std::vector<std::string> markers_;
  std::set<std::string> superseded_;  // in bodies a user purged
  std::vector<std::string> created_;
  std::set<std::string> purged_;
  std::map<std::string, std::string> marked_note_;  // marker -> the note it was written into
  std::set<std::string> moved_away_;                 // moved into a stack only one PC has
  int marker_seq_ = 0;
  int own_stacks_ = 0;

 protected:
  // Whether a run answers a held mass deletion by letting the notes go.
  bool release_held_ = false;
};

}  // namespace quillory::sync_run_test
