/*
 * Applies one pulled version of a note to the store. The clock is shown the version's newest time,
 * the local picture is read, and then the version is either written as it is, skipped as already
 * covered, set aside for the user's unsaved-to-sync body edit, or merged. A merge settles the
 * body, the target stack and a possible conflict copy before it writes rows, marks and the new
 * base. The steps hand their results on through the members of one Apply object, so their order
 * matters and an object serves a single run. Callers either open the write themselves or use the
 * entry point that wraps the whole apply in one store_write.
 */
#include "core/store/notes/note_rows.h"
#include "core/sync/cycle/note_apply.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/store/clock.h"
#include "core/store/change_log/change_log.h"
#include "core/store/notes/import_chunk_hashes.h"
#include "core/notes/note_tags.h"
#include "core/notes/prepared_body.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/stream/note_removal.h"
#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/cycle/conflict_copy.h"
#include "core/sync/cycle/incoming_body.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/cycle/local_note_parts.h"
#include "core/sync/cycle/note_differs.h"
#include "core/sync/cycle/note_merge.h"
#include "core/sync/cycle/note_row_write.h"
#include "core/sync/cycle/note_unmerged.h"
#include "core/sync/cycle/revival_tags.h"
#include "core/sync/cycle/sealed_from_sync.h"
#include "core/sync/cycle/stack_exists.h"
#include "core/sync/stamped.h"
#include "core/sync/sync_held.h"
#include "core/sync/sync_note_base.h"
#include "core/vault/vault_entries.h"
#include "core/ids/ulid.h"

namespace quillory {

namespace {

using apply_outcome::Done;
using apply_outcome::Held;
using apply_outcome::LocalKept;
using apply_outcome::PlainRemoved;
using apply_outcome::TooLarge;

// One pulled version against the local picture of its note.
class Apply {
 public:
  // Keeps references to the connection, context and version and a view of the stack id, so all of
  // them must outlive the object.
  Apply(Connection& conn, const SyncApplyContext& ctx, std::string_view pulled, const NoteFile& v, bool held_path,
        bool first_in_pull)
      : conn_(conn), ctx_(ctx), pulled_(pulled), v_(v), held_path_(held_path), first_in_pull_(first_in_pull) {}

  Result<ApplyOutcome> run() {
    // Comes before any other write, so the change marks made further down use a clock that has
    // already been shown the version's newest time. A version without stamps and with an empty
    // vector has nothing to show.
    if (auto newest = sync_note_newest_stamp(v_)) {
      QUILLORY_TRY(clock_observe(conn_, *newest));
    }
    // In this mode a sealed body without a label is still read as sealed. Under the stricter modes
    // it would come back as withdrawn, and the merge would work with content the row does not
    // have.
    QUILLORY_TRY_ASSIGN(auto local,
                        sync_local_note_read(conn_, ctx_.device_id, v_.id, SealedBodies::all_labels_optional));
    r_ = std::move(local);
    if (r_.base && !r_.file && !r_.base->is_tombstone()) return gone_here();
    return main_road();
  }

 private:
  const LocalNoteRow* row() const { return r_.row ? &*r_.row : nullptr; }
  bool sealed_here() const { return r_.row && r_.row->sealed; }

  Result<ApplyOutcome> unmerged(const NoteFile& version) {
    return sync_note_write_unmerged(conn_, ctx_, pulled_, version);
  }

  // The note was synced and this PC now has neither a row nor a pending
  // deletion for it.
  Result<ApplyOutcome> gone_here() {
    const NoteFile& b0 = *r_.base;
    // In a catch-up pull a live version with a body goes straight back in, even if the base covers
    // it, provided that the stacks of both the base and the version exist here.
    if (first_in_pull_ && !body_is_withdrawn(b0.body.value)) {
      QUILLORY_TRY_ASSIGN(auto base_stack, sync_stack_exists(conn_, b0.stack.value));
      if (base_stack && !v_.is_tombstone() && body_has_value(v_.body.value) && !body_is_withdrawn(v_.body.value)) {
        QUILLORY_TRY_ASSIGN(auto v_stack, sync_stack_exists(conn_, v_.stack.value));
        if (v_stack) return unmerged(v_);
      }
    }
    // Covering is tested both ways. If the vectors are equal both are true and v_ is taken; if
    // each side has news the other lacks, as with {A: 5} against {B: 2}, neither is true and the
    // two are merged.
    const bool v_covers = version_vector_covers(v_.vv, b0.vv);
    const bool b0_covers = version_vector_covers(b0.vv, v_.vv);
    NoteFile kept;
    if (v_covers) {
      kept = v_;
    } else if (b0_covers) {
      kept = b0;
    } else {
      QUILLORY_TRY_ASSIGN(auto merged, merge_note_versions(b0, v_));
      kept = std::move(merged.merged);
    }
    if (!kept.is_tombstone() && body_has_value(kept.body.value) && !body_is_withdrawn(kept.body.value)) {
      QUILLORY_TRY_ASSIGN(auto exists, sync_stack_exists(conn_, kept.stack.value));
      if (exists) return unmerged(kept);
    }
    // The base already includes everything in the version, so there is nothing new to save.
    // Otherwise the result becomes the base although no row is written, and the next pull is
    // compared with it.
    if (b0_covers) return ApplyOutcome{Done{}};
    QUILLORY_TRY(sync_note_base_save(conn_, pulled_, kept));
    return ApplyOutcome{Done{}};
  }

  Result<ApplyOutcome> main_road() {
    if (first_in_pull_) {
      // A difference without a recorded change sends the version on even when its vector is
      // covered; the shortcut below would leave the differing fields as they are.
      if (auto differs = sync_note_differs(r_); differs && *differs != 0) {
        reverting_ = true;
        remembered_ = *differs;
        return holding();
      }
    }
    // The shortcut for covered versions is closed to the held path and to a catch-up pull with
    // pending changes. Both must reach the merge, whatever the vectors say.
    if (!(held_path_ || (first_in_pull_ && r_.pending.any()))) {
      // The file includes the pending changes and so comes first; the base serves only when there
      // is no file. With neither, the note is unknown here and the version is written as it is.
      const std::optional<NoteFile>& seen = r_.file ? r_.file : r_.base;
      if (!seen) return unmerged(v_);
      if (version_vector_covers(seen->vv, v_.vv) && !brings_erased_body()) return ApplyOutcome{Done{}};
    }
    // Still possible on the held path, which skips the check above. From here on every step
    // dereferences r_.file, so this test must come first.
    if (!r_.file) return unmerged(v_);
    return holding();
  }

  // A merge left this note live with a body that a purge's tombstone had
  // erased, so the row kept an older body; the pulled version carries the
  // content of that very body. Covered or not, it must be merged, or this PC
  // would keep the older body for good while the others show the newer one.
  bool brings_erased_body() const {
    if (!r_.row || !r_.file || !r_.base || r_.base->is_tombstone()) return false;
    const Stamped<SyncBody>& erased = r_.base->body;
    // The base body must be empty but still stamped, because the stamp is the only thing left that
    // says which body was erased.
    if (body_has_value(erased.value) || !erased.stamp || !v_.body.stamp) return false;
    if (!stamp_eq(*erased.stamp, *v_.body.stamp)) return false;
    if (!body_is_html(v_.body.value) && !body_is_sealed(v_.body.value)) return false;
    // If the local body already has that stamp, the content has arrived before and need not be
    // fetched again.
    return !(r_.file->body.stamp && stamp_eq(*r_.file->body.stamp, *v_.body.stamp));
  }

  // Neither the row nor the base is written on this way out, so the local edit stays in place
  // while the version waits with the two stamps in dispute.
  Result<ApplyOutcome> hold(const Stamp& plain, const std::optional<Stamp>& sealed) {
    QUILLORY_TRY(sync_held_save(conn_, v_.id, plain, sealed, v_));
    return ApplyOutcome{Held{plain, sealed}};
  }

  // Sets the version aside when writing it would bury a plain local body
  // edit under a sealed or withdrawn body; merges otherwise.
  Result<ApplyOutcome> holding() {
    const NoteFile& l = *r_.file;
    // Only a plain body with a stamp can be held, because the held record is keyed to that stamp.
    // On the held path holding again would never settle the version.
    if (first_in_pull_ && !held_path_ && r_.row && !sealed_here() && l.body.stamp) {
      bool hold_it = false;
      if (body_is_withdrawn(v_.body.value) && v_.body.stamp && !v_.is_tombstone()) {
        // A withdrawal stamped by this PC itself is held even without a pending edit; one from
        // another device only if there is an edit to lose.
        hold_it = v_.body.stamp->device == ctx_.device_id || r_.pending.body();
      } else if (body_is_closed(v_.body.value)) {
        hold_it = r_.pending.body();
      }
      if (hold_it) return hold(*l.body.stamp, v_.body.stamp);
    }
    return merging();
  }

  // The local side of the merge: with reverting, each field that differs
  // from the base without a recorded change is taken back (the body from the
  // pulled version, the rest from the base).
  NoteFile local_side() const {
    NoteFile local = *r_.file;
    if (!reverting_ || !r_.base) return local;
    // The mask is split in two: if the body and the pin differ, the body comes from the pulled
    // version and the pin from the base. Fields outside the mask keep their local value.
    note_file_take_fields(local, v_, remembered_ & sync_field::body);
    note_file_take_fields(local, *r_.base, remembered_ & ~sync_field::body);
    return local;
  }

  Result<ApplyOutcome> merging() {
    const NoteFile& l = *r_.file;
    local_ = local_side();
    QUILLORY_TRY_ASSIGN(auto merged, merge_note_versions(local_, v_));
    m_ = std::move(merged.merged);
    copy_ = std::move(merged.conflict_copy);
    revived_ = merged.revived;

    // On the held path a closed body or a deletion in the version overrules the merge for a plain
    // row, even where the local stamp is newer.
    if (held_path_ && r_.row && !sealed_here()) {
      if (body_is_closed(v_.body.value)) {
        m_.body.value = v_.body.value;
        m_.body.stamp = v_.body.stamp;
      }
      if (v_.is_tombstone()) m_.lifecycle = v_.lifecycle;
    }

    // A plain local body edit that loses against a concurrent plain one in a
    // catch-up pull survives as a conflict copy of the pulled body.
    if (first_in_pull_ && r_.row && r_.pending.body() && !sealed_here() && !copy_ && !v_.is_tombstone() &&
        body_is_html(v_.body.value)) {
      if (body_has_value(l.body.value)) {
        // The merge kept the local body and dropped a different pulled one, so the copy is built
        // from the pulled body. Equal bodies need no copy.
        if (v_.body.value != l.body.value && m_.body.value == l.body.value) copy_ = make_conflict_copy(m_, v_.body);
      } else if (!body_has_value(m_.body.value)) {
        copy_ = make_conflict_copy(m_, v_.body);
      }
    }

    if (const auto* pair = std::get_if<HeldPair>(&merged.body_note)) {
      // The pair counts only while its plain stamp is still that of the row's body. Otherwise the
      // merged result stands and is written.
      if (!held_path_ && r_.row && !sealed_here() && l.body.stamp && stamp_eq(*l.body.stamp, pair->plain)) {
        return hold(pair->plain, pair->sealed);
      }
    }

    // The local side was a deletion and the merge revived the note. The stamps tie, so both sides
    // mean the same body, but the deletion had erased its content; the pulled version supplies it
    // again.
    if (l.is_tombstone() && !m_.is_tombstone() && stamp_cmp(m_.body.stamp, v_.body.stamp) == StampOrder::tie &&
        (body_is_html(v_.body.value) || body_is_sealed(v_.body.value)) &&
        (!body_has_value(m_.body.value) || m_.body.value != v_.body.value)) {
      m_.body.value = v_.body.value;
      m_.body.stamp = v_.body.stamp;
    }

    if (copy_) {
      QUILLORY_TRY_ASSIGN(auto taken, store_note_exists(conn_, copy_->id));
      // An id that already exists is not written a second time, and a copy without content would
      // be of no use.
      if (taken || !body_has_value(copy_->body.value) || body_is_withdrawn(copy_->body.value)) {
        copy_.reset();
      } else if (const auto* html = std::get_if<std::string>(&copy_->body.value)) {
        QUILLORY_TRY_ASSIGN(auto prepared, prepare_incoming_body(conn_, *html));
        // The copy is prepared before write_merged touches any row, so a body that is too large
        // ends the apply with the note as it was.
        if (!prepared) return ApplyOutcome{TooLarge{}};
        copy_body_.emplace(std::move(*prepared));
      } else {
        copy_body_.emplace(std::get<SealedBody>(copy_->body.value));
      }
    }
    return write_merged();
  }

  Status write_copy(std::string_view fallback_stack) {
    // The two are set together in merging, so without a copy this does nothing and callers need
    // not check.
    if (!copy_ || !copy_body_) return {};
    return sync_conflict_copy_write(conn_, ctx_, m_.id, *copy_, fallback_stack, *copy_body_);
  }

  // Filed under the stack the version was pulled from, even when the note ends up in another one.
  Status save_base(const NoteFile& version) { return sync_note_base_save(conn_, pulled_, version); }

  enum class BodyAction : std::uint8_t { unchanged, html, sealed, withdrawn };

  // Whether the merged body is the one the row already has.
  bool body_unchanged() const {
    if (!r_.row) return false;
    // Stamps decide, not content: equal stamps mean the same body. With a stamp on one side only
    // the body counts as changed, and with none on either side the values are compared.
    std::optional<Stamp> compared = r_.file->body.stamp;
    // When the body is being taken back, the file's stamp may be one derived for the local change,
    // so the stamp stored in the row is used.
    if (reverting_ && (remembered_ & sync_field::body)) compared = r_.row->body_stamp;
    const SyncBody& compared_value = r_.file->body.value;
    if (!compared && !m_.body.stamp) return compared_value == m_.body.value;
    return compared && m_.body.stamp && stamp_eq(*compared, *m_.body.stamp);
  }

  Result<ApplyOutcome> write_merged() {
    if (m_.is_tombstone()) {
      // The copy and the base are written on this way out as well: the copy keeps the losing body,
      // and the base remembers the tombstone once the row is gone.
      QUILLORY_TRY(write_copy(pulled_));
      QUILLORY_TRY(note_row_delete(conn_, m_.id));
      QUILLORY_TRY(save_base(m_));
      return ApplyOutcome{Done{}};
    }

    // A live merged note must reach a PC without a row too (it purged the
    // note, and a later change withdrew the purge): the body its tombstone
    // erased comes back as the pulled version holds it, as every other PC
    // keeps it, rather than the note staying gone here alone.
    if (!r_.row && !body_has_value(m_.body.value) &&
        (body_is_html(v_.body.value) || body_is_sealed(v_.body.value))) {
      m_.body.value = v_.body.value;
      m_.body.stamp = v_.body.stamp;
    }

    BodyAction action = BodyAction::unchanged;
    std::optional<PreparedBody> prepared;
    // A changed body without a value matches none of the branches, so the action stays unchanged
    // and no body is written. A body that is too large returns here, before the first row write.
    if (!body_unchanged()) {
      if (const auto* html = std::get_if<std::string>(&m_.body.value)) {
        QUILLORY_TRY_ASSIGN(auto p, prepare_incoming_body(conn_, *html));
        if (!p) return ApplyOutcome{TooLarge{}};
        prepared = std::move(p);
        action = BodyAction::html;
      } else if (body_is_sealed(m_.body.value)) {
        action = BodyAction::sealed;
      } else if (body_is_withdrawn(m_.body.value)) {
        action = BodyAction::withdrawn;
      }
    }

    std::string target;
    // The merged stack is used only if it is a valid ULID; otherwise the note stays where its row
    // is, and a note without a row goes to the pulled stack.
    if (ulid_text_is_valid(m_.stack.value)) {
      target = m_.stack.value;
    } else if (r_.row) {
      target = r_.row->stack_id;
    } else {
      target = std::string(pulled_);
    }

    // Finished before the stack check and the row write, so the merged values of the other fields
    // are not written here. The base becomes the pulled version, not the merged one.
    if (action == BodyAction::withdrawn) {
      QUILLORY_TRY_ASSIGN(auto removed, sync_body_withdraw(conn_, ctx_.data_dir, row(), m_.id));
      QUILLORY_TRY(write_copy(r_.row ? r_.row->stack_id : target));
      if (!held_path_) {
        QUILLORY_TRY(sync_held_resolve(conn_, m_.id, v_.vv));
      }
      QUILLORY_TRY(save_base(v_));
      return removed ? ApplyOutcome{PlainRemoved{}} : ApplyOutcome{Done{}};
    }

    QUILLORY_TRY_ASSIGN(auto exists, sync_stack_exists(conn_, target));
    if (!exists) {
      // Returns before anything is written, so pending changes are not lost with a stack that is
      // missing here. On the held path the rows are removed regardless.
      if (!held_path_ && r_.pending.any()) return ApplyOutcome{LocalKept{}};
      QUILLORY_TRY(store_delete_note_rows(conn_, m_.id));
      QUILLORY_TRY(save_base(m_));
      return ApplyOutcome{Done{}};
    }
    // With no row and no body there is nothing to show, and the base is left as it was.
    if (action == BodyAction::unchanged && !r_.row) return ApplyOutcome{Done{}};

    ApplyOutcome outcome = Done{};
    switch (action) {
      case BodyAction::html:
        // The row turns from sealed to plain: its vault entry has to go, and the import hashes are
        // replaced using the hash of the new body.
        if (sealed_here()) {
          QUILLORY_TRY(vault_entry_delete(conn_, m_.id));
          QUILLORY_TRY(import_chunks_replace_keyed_hashes(conn_, m_.id, prepared->body_hash));
        }
        QUILLORY_TRY(sync_note_row_write(conn_, ctx_.device_id, m_, target, row(), &*prepared));
        break;
      case BodyAction::sealed: {
        // The row comes first because the vault entry refers to the note by id, and for a note new
        // to this PC there is no row yet.
        QUILLORY_TRY(sync_note_row_write(conn_, ctx_.device_id, m_, target, row(), nullptr));
        QUILLORY_TRY_ASSIGN(auto removed, sync_vault_entry_write(conn_, ctx_.data_dir, m_.id, row(),
                                                                 std::get<SealedBody>(m_.body.value), m_.body.stamp));
        if (removed) outcome = PlainRemoved{};
        break;
      }
      case BodyAction::unchanged:
      // Withdrawn has already returned above; it is listed so that the switch names every action.
      case BodyAction::withdrawn:
        QUILLORY_TRY(sync_note_row_write(conn_, ctx_.device_id, m_, target, row(), nullptr));
        break;
    }

    if (r_.row && r_.row->stack_id != target) {
      // The pending marks were made under the old stack and move along with the note.
      QUILLORY_TRY(change_log_move_stack(conn_, m_.id, r_.row->stack_id, target));
    }
    // The version came through another stack than the one the note now belongs to, so the note is
    // marked as changed there.
    if (target != pulled_) {
      QUILLORY_TRY(change_log_mark_upsert(conn_, ctx_.device_id, m_.id, target));
    }
    // Revived over a deletion that had not seen its latest body: marked for
    // the user, without erasing a tag edit that raced the mark.
    if (auto tags = sync_tags_after_merge(local_, v_, r_.base ? &*r_.base : nullptr, m_.tags.value, revived_)) {
      QUILLORY_TRY(store_note_set_tags(conn_, ctx_.device_id, m_.id, *tags));
    }
    QUILLORY_TRY(write_copy(target));
    if (!held_path_) {
      QUILLORY_TRY(sync_held_resolve(conn_, m_.id, v_.vv));
    }
    // Saved after all the other writes, so a step that fails returns before the base could claim
    // the version as applied.
    QUILLORY_TRY(save_base(m_));
    return outcome;
  }

  Connection& conn_;
  const SyncApplyContext& ctx_;
  std::string_view pulled_;
  const NoteFile& v_;
  bool held_path_;
  bool first_in_pull_;

  // Filled once in run and not changed afterwards; what the merge alters goes into local_ and m_.
  LocalNote r_;
  bool reverting_ = false;
  // Bits of the fields that differ from the base without a recorded change; it stays 0 unless
  // reverting_ is set.
  std::uint32_t remembered_ = 0;
  NoteFile local_;  // the local side of the merge
  NoteFile m_;
  std::optional<NoteFile> copy_;
  // Prepared content of copy_, set only when the copy is really to be written.
  std::optional<ConflictCopyBody> copy_body_;
  bool revived_ = false;
};

}  // namespace

// The vector counts along with the field stamps, because it can be ahead of them: with fields
// stamped at 1 and an entry at 5 the result is 5. Empty only if there is neither a stamp nor an
// entry.
std::optional<Timestamp> sync_note_newest_stamp(const NoteFile& v) {
  std::optional<Timestamp> newest;
  auto fold = [&](const std::optional<Stamp>& s) {
    if (s && (!newest || s->hlc > *newest)) newest = s->hlc;
  };
  fold(v.body.stamp);
  fold(v.stack.stamp);
  fold(v.pin.stamp);
  fold(v.color.stamp);
  fold(v.tags.stamp);
  fold(v.lifecycle.stamp);
  fold(v.dates.stamp);
  fold(v.kind.stamp);
  fold(v.show_more.stamp);
  for (const auto& [device, at] : v.vv) {
    if (!newest || at > *newest) newest = at;
  }
  return newest;
}

// Must run inside a write the caller has opened, since it spreads its changes over several
// statements on this connection.
Result<ApplyOutcome> sync_note_apply(Connection& conn, const SyncApplyContext& context, std::string_view pulled_stack,
                                     const NoteFile& version, bool held_path, bool first_in_pull) {
  Apply apply(conn, context, pulled_stack, version, held_path, first_in_pull);
  return apply.run();
}

}  // namespace quillory

namespace quillory {

Result<bool> sync_note_apply_held(Connection& conn, const SyncApplyContext& context, std::string_view pulled_stack,
                                  const NoteFile& version) {
  QUILLORY_TRY_ASSIGN(
      auto outcome, sync_note_apply(conn, context, pulled_stack, version, /*held_path=*/true, /*first_in_pull=*/false));
  // The result says whether a plain body was removed. Inside Apply the held path rules out holding
  // again and keeping local changes, but a body that is too large can still occur and becomes an
  // internal error here.
  if (std::holds_alternative<apply_outcome::Done>(outcome)) return false;
  if (std::holds_alternative<apply_outcome::PlainRemoved>(outcome)) return true;
  return fail(CoreError::internal());
}

Result<ApplyOutcome> sync_apply_note_tx(const Store& store, std::string_view pulled_stack, const NoteFile& version,
                                        bool first_in_pull) {
  const SyncApplyContext context{store.device_id(), store.data_dir()};
  // Read, merge and all writes share one store_write call, so the local picture cannot change
  // between being read and being written over.
  return store_write(store, [&](Connection& conn) {
    return sync_note_apply(conn, context, pulled_stack, version, /*held_path=*/false, first_in_pull);
  });
}

}  // namespace quillory
