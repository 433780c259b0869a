#include "core/sync/cycle/note_merge.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/sync/cycle/conflict_copy.h"
#include "core/sync/cycle/erase_body.h"
#include "core/sync/cycle/stamped_merge.h"
#include "core/sync/stamped.h"

namespace quillory {

namespace {


// A stamped html body: the only kind of body that can be held back.
bool is_stamped_html(const Stamped<SyncBody>& b) { return b.stamp && body_is_html(b.value); }

bool in_list(const std::vector<Stamp>& list, const Stamp& s) {
  return std::ranges::any_of(list, [&s](const Stamp& e) { return stamp_eq(e, s); });
}

template <class T>
Stamped<T> merged_field(const Stamped<T>& a, const Stamped<T>& b, const NoteFile& first, const NoteFile& second) {
  return merge_pick(merge_stamped_field(a, b, first.vv, second.vv).winner, a, b);
}

// What merging the body leaves: the merged body, a body for a conflict copy, a
// held pair and the merged held list.
struct BodyOutcome {
  Stamped<SyncBody> body;
  std::optional<Stamped<SyncBody>> conflict;
  std::optional<HeldPair> held;
  std::vector<Stamp> held_list;
};

BodyOutcome merge_body(const NoteFile& first, const NoteFile& second) {
  const Stamped<SyncBody>& a = first.body;
  const Stamped<SyncBody>& b = second.body;
  const FieldMerge m = merge_stamped_field(a, b, first.vv, second.vv);
  const bool concurrent = m.relation == ChangeRelation::concurrent;
  MergeSide winner = m.winner;
  BodyOutcome out;

  const bool a_closed = body_is_closed(a.value);
  const bool b_closed = body_is_closed(b.value);
  if (a_closed != b_closed) {
    // A seal or withdrawal is never undone by a plain edit that did not see it.
    if (concurrent || m.relation == ChangeRelation::mutual) winner = a_closed ? MergeSide::first : MergeSide::second;
    const Stamped<SyncBody>& closed = a_closed ? a : b;
    const Stamped<SyncBody>& plain = a_closed ? b : a;
    if (concurrent && is_stamped_html(plain)) out.held = HeldPair{*plain.stamp, closed.stamp};
  } else if (concurrent && a.value != b.value) {
    const Stamped<SyncBody>& loser = winner == MergeSide::first ? b : a;
    if (body_has_value(loser.value) && !body_is_withdrawn(loser.value)) out.conflict = loser;
  }
  out.body = merge_pick(winner, a, b);

  std::vector<Stamp> joined = first.held;
  joined.insert(joined.end(), second.held.begin(), second.held.end());
  if (out.held) joined.push_back(out.held->plain);
  out.held_list = sync_sort_entries(std::move(joined));

  if (!out.held) {
    const bool body_closed = body_is_closed(out.body.value);
    const bool collided = out.conflict.has_value();
    // Second after first, so that when both qualify the second version's is kept.
    for (const NoteFile* version : {&first, &second}) {
      const Stamped<SyncBody>& own = version->body;
      if (!is_stamped_html(own) || !in_list(out.held_list, *own.stamp)) continue;
      if (body_closed) {
        out.held = HeldPair{*own.stamp, out.body.stamp};
      } else if (!collided && (!body_has_value(out.body.value) || own.value != out.body.value)) {
        // The seal that held this edit back is gone; the edit must not vanish
        // under a body it never saw.
        out.conflict = own;
      }
    }
  }
  return out;
}

}  // namespace

Result<NoteMerge> merge_note_versions(const NoteFile& first, const NoteFile& second) {
  if (first.id != second.id) return fail(CoreError::invalid_input("two versions of different notes"));

  BodyOutcome body = merge_body(first, second);
  NoteMerge out;
  NoteFile& merged = out.merged;
  merged.body = std::move(body.body);
  merged.held = std::move(body.held_list);

  merged.lifecycle = merged_field(first.lifecycle, second.lifecycle, first, second);
  Lifecycle& life = merged.lifecycle.value;
  if (life.deleted_at || life.tombstone) {
    // A deletion that had not seen the body it would take away is withdrawn.
    const auto stands = [&](const NoteFile& v) {
      return v.lifecycle == merged.lifecycle && vv_covers(v.vv, merged.body.stamp);
    };
    if (!stands(first) && !stands(second)) {
      life.deleted_at.reset();
      life.tombstone = false;
      out.revived =
          !(vv_covers(first.vv, merged.lifecycle.stamp) && vv_covers(second.vv, merged.lifecycle.stamp));
    }
  }

  merged.id = first.id;
  merged.author = std::max(first.author, second.author);
  merged.vv = vv_union(first.vv, second.vv);
  if (first.created_at && second.created_at) {
    merged.created_at = std::min(*first.created_at, *second.created_at);
  } else {
    merged.created_at = first.created_at ? first.created_at : second.created_at;
  }
  merged.from_claude = first.from_claude || second.from_claude;
  if (first.conflict_of && second.conflict_of) {
    merged.conflict_of = std::max(*first.conflict_of, *second.conflict_of);
  } else {
    merged.conflict_of = first.conflict_of ? first.conflict_of : second.conflict_of;
  }

  merged.stack = merged_field(first.stack, second.stack, first, second);
  merged.pin = merged_field(first.pin, second.pin, first, second);
  merged.color = merged_field(first.color, second.color, first, second);
  merged.tags = merged_field(first.tags, second.tags, first, second);
  merged.dates = merged_field(first.dates, second.dates, first, second);
  merged.kind = merged_field(first.kind, second.kind, first, second);
  merged.show_more = merged_field(first.show_more, second.show_more, first, second);
  merged.other = merge_other_keys(first.other, second.other);

  // The copy keeps the losing body whole, even when the note itself is gone.
  if (body.conflict) out.conflict_copy = make_conflict_copy(merged, std::move(*body.conflict));

  if (body.held) {
    out.body_note = *body.held;
  }
  if (merged.is_tombstone()) {
    erase_body(merged.body);
    if (!body.held) out.body_note = BodyErased{};
  }
  return out;
}

}  // namespace quillory
