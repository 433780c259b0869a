/*
 * Builds a note's local picture from a series of store reads and derives its note file from them.
 * sync_local_note_read loads the row with its tags, the pending change times, the base and, where
 * the mode wants it, the Vault entry, then hands them to local_record or deletion_record. Field
 * stamps come from comparing the row with the base through sync_field_stamp; vv_fold_stamps runs
 * last, so the version vector covers the stamps finally chosen. A sealed body that cannot be
 * carried becomes BodyWithdrawn.
 */
#include "core/sync/cycle/local_note.h"

#include <algorithm>
#include <bit>
#include <span>
#include <utility>
#include <variant>

#include "core/store/clock.h"
#include "core/hints/repeat.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/store/tags/tag_rows.h"
#include "core/sync/cycle/erase_body.h"
#include "core/sync/cycle/local_note_parts.h"
#include "core/sync/cycle/note_differs.h"
#include "core/sync/drive/cloud_drive.h"
#include "core/sync/stamped.h"
#include "core/sync/sync_note_base.h"

namespace quillory {

namespace {

// local_row_from_row reads these columns by position, so both must change together. The html
// subquery gives NULL without a bodies row, and IS, unlike =, gives 0 rather than NULL for a NULL
// origin, so column 17 is never NULL.
constexpr std::string_view kRowSql =
    "SELECT stack_id, kind, kind_source, color, pinned, sort, created_at, modified_at, due_at, checked_at, "
    "archived_at, deleted_at, repeat, body_stamp, (SELECT html FROM bodies WHERE note_id = notes.id), "
    "EXISTS(SELECT 1 FROM vault_entries WHERE note_id = notes.id), show_more, origin IS 'claude' "
    "FROM notes WHERE id = ?1";

// Rows without a stack say nothing about any synced stack; rows of a stack that
// no longer syncs count only while the note still lies in it, so a note moved
// out of such a stack does not carry the marks it got there.
constexpr std::string_view kPendingSql =
    "SELECT op, fields, modified_at FROM change_log WHERE note_id = ?1 AND stack_id IS NOT NULL AND NOT "
    "(stack_id IN (SELECT ss.stack_id FROM sync_stack ss JOIN stacks s ON s.id = ss.stack_id WHERE s.sync = "
    "'off') AND NOT EXISTS (SELECT 1 FROM notes n WHERE n.id = change_log.note_id AND n.stack_id = "
    "change_log.stack_id))";

// The column order is the one vault_entry_from_row reads by index.
constexpr std::string_view kVaultEntrySql =
    "SELECT key_id, nonce, ciphertext, label_nonce, label_ct FROM vault_entries WHERE note_id = ?1";

// Must equal the size of PendingTimes::fields, which the loop in pending_read indexes with it.
// Mask bits at position 9 and above are ignored.
constexpr int kFieldCount = 9;

SqlResult<LocalNoteRow> local_row_from_row(const Row& r) {
  LocalNoteRow row;
  std::optional<std::string> repeat;
  QUILLORY_TRY_ASSIGN(row.stack_id, r.text(0));
  QUILLORY_TRY_ASSIGN(row.kind, column_kind(r, 1));
  QUILLORY_TRY_ASSIGN(row.kind_source, column_kind_source(r, 2));
  QUILLORY_TRY_ASSIGN(row.color, column_opt_paper_color(r, 3));
  QUILLORY_TRY_ASSIGN(row.pinned, r.boolean(4));
  QUILLORY_TRY_ASSIGN(row.sort, r.number(5));
  QUILLORY_TRY_ASSIGN(row.created_at, r.stamp(6));
  QUILLORY_TRY_ASSIGN(row.modified_at, r.stamp(7));
  QUILLORY_TRY_ASSIGN(row.due_at, r.opt_stamp(8));
  QUILLORY_TRY_ASSIGN(row.checked_at, r.opt_stamp(9));
  QUILLORY_TRY_ASSIGN(row.archived_at, r.opt_stamp(10));
  QUILLORY_TRY_ASSIGN(row.deleted_at, r.opt_stamp(11));
  QUILLORY_TRY_ASSIGN(repeat, r.lenient_text(12));
  QUILLORY_TRY_ASSIGN(row.body_stamp, row_get_opt_stamp(r, 13));
  QUILLORY_TRY_ASSIGN(row.html, r.opt_text(14));
  QUILLORY_TRY_ASSIGN(row.sealed, r.boolean(15));
  QUILLORY_TRY_ASSIGN(row.show_more, r.boolean(16));
  QUILLORY_TRY_ASSIGN(row.from_claude, r.boolean(17));
  // A rule means nothing without a due time to repeat.
  if (repeat && row.due_at) row.repeat = repeat_from_json(*repeat);
  return row;
}

SqlResult<VaultEntry> vault_entry_from_row(const Row& r) {
  VaultEntry e;
  QUILLORY_TRY_ASSIGN(e.key_id, r.opt_text(0));
  QUILLORY_TRY_ASSIGN(e.nonce, r.bytes(1));
  QUILLORY_TRY_ASSIGN(e.ciphertext, r.bytes(2));
  QUILLORY_TRY_ASSIGN(e.label_nonce, r.opt_bytes(3));
  QUILLORY_TRY_ASSIGN(e.label_ct, r.opt_bytes(4));
  return e;
}


// An empty slot takes any time; a filled one moves only forward, so the rows may come in any
// order.
void take_later(std::optional<Timestamp>& slot, Timestamp t) {
  if (!slot || *slot < t) slot = t;
}

// Folds the counted change_log rows into one newest time per field. An upsert of mask 0b101 at
// time 10 and one of 0b100 at time 20 leave fields[0] at 10 and fields[2] at 20. A note without
// counted rows gives empty times, not an error.
Result<PendingTimes> pending_read(Connection& conn, std::string_view note_id) {
  PendingTimes pending;
  QUILLORY_TRY(query_each(conn, kPendingSql, {note_id}, [&](const Row& r) -> SqlStatus {
    QUILLORY_TRY_ASSIGN(auto op, r.text_view(0));
    const bool is_delete = op == "delete";
    // An unknown op fails the whole read instead of being skipped, as a skipped row could hide a
    // change.
    if (!is_delete && op != "upsert") return sql_fail(r.type_mismatch(0));
    QUILLORY_TRY_ASSIGN(auto fields, r.count_u32(1));
    QUILLORY_TRY_ASSIGN(auto at, r.stamp(2));
    // A deletion changes the lifecycle whatever its mask says.
    const std::uint32_t mask = is_delete ? sync_field::lifecycle : fields;
    for (int i = 0; i < kFieldCount; ++i) {
      if ((mask & (1u << i)) != 0) take_later(pending.fields[static_cast<std::size_t>(i)], at);
    }
    // Kept apart from the lifecycle slot, which upserts can raise too: deletion_record needs the
    // time of the delete itself.
    if (is_delete) take_later(pending.deleted, at);
    return {};
  }));
  return pending;
}

Result<std::vector<std::string>> tag_names_read(Connection& conn, std::string_view note_id) {
  const std::string id(note_id);
  QUILLORY_TRY_ASSIGN(auto tags, tags_for_notes(conn, std::span<const std::string>(&id, 1)));
  std::vector<std::string> names;
  // A note missing from the result simply has no tags and gives an empty list.
  if (auto it = tags.find(id); it != tags.end()) {
    names.reserve(it->second.size());
    for (auto& tag : it->second) names.push_back(std::move(tag.name));
  }
  return names;
}

// Whether this read fetches the Vault entry of a sealed note.
bool entry_wanted(SealedBodies mode, const LocalNoteRow& row, std::string_view device_id) {
  switch (mode) {
    case SealedBodies::foreign_only:
      // A sealed body stamped by this PC, or without a stamp, is not fetched in this mode;
      // local_record then finds no entry and withdraws the body.
      return row.body_stamp && row.body_stamp->device != device_id;
    case SealedBodies::all:
    case SealedBodies::all_labels_optional:
      return true;
    case SealedBodies::withdraw:
      return false;
  }
  // Reached only by a value outside the enum; no entry is read for it.
  return false;
}

// The sealed body the entry makes, or none when it must be withdrawn. The
// entry is taken apart: a ciphertext may be hundreds of megabytes.
std::optional<SealedBody> sealed_from_entry(std::optional<VaultEntry>& entry, SealedBodies mode) {
  // Without a key id, NULL or empty, the entry counts as unusable in every mode.
  if (!entry || !entry->key_id || entry->key_id->empty()) return std::nullopt;
  SealedBody sealed;
  // The two label parts count only as a pair: if either is NULL, the entry passes only under
  // all_labels_optional, and then both stay unset in the result.
  if (!entry->label_nonce || !entry->label_ct) {
    if (mode != SealedBodies::all_labels_optional) return std::nullopt;
  } else {
    sealed.label_nonce = std::move(*entry->label_nonce);
    sealed.label_ct = std::move(*entry->label_ct);
  }
  sealed.key_id = std::move(*entry->key_id);
  sealed.nonce = std::move(entry->nonce);
  sealed.ciphertext = std::move(entry->ciphertext);
  return sealed;
}

// Sets one field from the row: its value, its stamp, and the base's other
// members while the stamp is still the base's.
template <class T>
void set_field(Stamped<T>& out, T value, std::optional<Stamp> stamp, const Stamped<T>* base) {
  // The stamp is moved into out before the comparison with the base below, which therefore has to
  // read out.stamp and not the emptied parameter.
  out.value = std::move(value);
  out.stamp = std::move(stamp);
  out.other.clear();
  // Stamps are equal in instant and device, or absent on both sides.
  if (base && out.stamp == base->stamp) out.other = base->other;
}

// Chooses the stamp first, then stores value and stamp together. Without a base, equality is
// forced to false, so a stray true from the caller cannot matter.
template <class T>
void set_from_row(Stamped<T>& out, std::uint32_t bit, T value, const Stamped<T>* base, bool equal_to_base,
                  const FieldStampContext& ctx) {
  auto stamp = sync_field_stamp(bit, base ? base->stamp : std::nullopt, base && equal_to_base, ctx);
  set_field(out, std::move(value), std::move(stamp), base);
}

// A withdrawn body must not leave the rest of the note readable on the drive.
void clear_beside_withdrawn(NoteFile& f) {
  // Assigning {} drops the stamps along with the values. Body, stack and lifecycle stay.
  // local_record calls this before folding the version vector, so the dropped stamps are not
  // folded in.
  f.pin = {};
  f.color = {};
  f.tags = {};
  f.dates = {};
  f.kind = {};
  f.show_more = {};
  f.from_claude = false;
}

// Starts from the base's note-level members, stamps each field against the base, then settles the
// body and last the version vector. Takes the entry by value because sealed_from_entry empties it.
NoteFile local_record(std::string_view device_id, std::string_view note_id, const LocalNoteRow& row,
                      const std::optional<NoteFile>& base, const PendingTimes& pending,
                      std::optional<VaultEntry> entry, SealedBodies mode) {
  NoteFile f;
  f.id = std::string(note_id);
  f.author = std::string(device_id);
  f.created_at = row.created_at;
  f.from_claude = row.from_claude;
  if (base) {
    f.conflict_of = base->conflict_of;
    f.held = base->held;
    f.other = base->other;
  }

  const FieldStampContext ctx{device_id, pending, base.has_value(), row.modified_at};
  const NoteFile* b = base ? &*base : nullptr;

  // The body's stamp lives in the row; without one it is chosen as if changed.
  {
    // The body is not compared with the base here. Passing false makes a pending body time win
    // over the base's stamp, which would otherwise be kept.
    auto stamp = row.body_stamp ? row.body_stamp
                                : sync_field_stamp(sync_field::body, b ? b->body.stamp : std::nullopt, false, ctx);
    // The value is a placeholder until the sealed state is looked at below; only the stamp and
    // other members are final here.
    set_field(f.body, SyncBody{}, std::move(stamp), b ? &b->body : nullptr);
  }
  set_from_row(f.stack, sync_field::stack, row.stack_id, b ? &b->stack : nullptr,
               b && row.stack_id == b->stack.value, ctx);
  // Both parts form one field, so a new sort position alone restamps the pin as well.
  const PinState pin{row.pinned, row.sort};
  set_from_row(f.pin, sync_field::pin, pin, b ? &b->pin : nullptr,
               b && pin.pinned == b->pin.value.pinned && pin.sort == b->pin.value.sort, ctx);
  set_from_row(f.color, sync_field::color, row.color, b ? &b->color : nullptr, b && row.color == b->color.value,
               ctx);
  set_from_row(f.tags, sync_field::tags, row.tag_names, b ? &b->tags : nullptr, b && row.tag_names == b->tags.value,
               ctx);
  // The last member is false because the row still exists, even when deleted_at is set;
  // deletion_record sets it to true once the row is gone.
  const Lifecycle lifecycle{row.archived_at, row.deleted_at, false};
  set_from_row(f.lifecycle, sync_field::lifecycle, lifecycle, b ? &b->lifecycle : nullptr,
               b && lifecycle_equal(lifecycle, b->lifecycle.value), ctx);
  const NoteDates dates{row.due_at, row.checked_at, row.repeat};
  set_from_row(f.dates, sync_field::dates, dates, b ? &b->dates : nullptr, b && dates_equal(dates, b->dates.value),
               ctx);
  // Only a kind chosen by hand travels; a detected one is found again on every PC.
  const std::optional<Kind> kind =
      row.kind_source == KindSource::manual ? std::optional<Kind>(row.kind) : std::nullopt;
  // When a kind chosen by hand goes back to a detected one, none differs from the base's value, so
  // the change gets a pending stamp and travels too.
  set_from_row(f.kind, sync_field::kind, kind, b ? &b->kind : nullptr, b && kind == b->kind.value, ctx);
  set_from_row(f.show_more, sync_field::show_more, row.show_more, b ? &b->show_more : nullptr,
               b && row.show_more == b->show_more.value, ctx);

  bool withdrawn = false;
  if (!row.sealed) {
    // A row without html leaves the body at its default value and is not withdrawn.
    if (row.html) f.body.value = *row.html;
  } else if (auto sealed = sealed_from_entry(entry, mode)) {
    f.body.value = std::move(*sealed);
    // The size counts only in these two modes; under all_labels_optional an oversized body stays
    // in the record.
    if ((mode == SealedBodies::foreign_only || mode == SealedBodies::all) && !sealed_note_file_fits(f)) {
      withdrawn = true;
    }
  } else {
    withdrawn = true;
  }
  if (withdrawn) {
    f.body.value = BodyWithdrawn{};
    // In withdraw mode only the body is replaced, and the other fields keep their values and
    // stamps.
    if (mode != SealedBodies::withdraw) clear_beside_withdrawn(f);
  }

  // Folding in the newest pending time covers changes that left no stamp. If a color was changed
  // at 50 and then changed back, the field keeps the base's stamp, yet this PC's entry still
  // reaches 50.
  f.vv = vv_fold_stamps(base ? base->vv : VersionVector{}, f, device_id, pending_newest(pending));
  return f;
}

// A note whose row is gone but whose deletion has not travelled yet: the last
// synced version (or a blank one) turned into a tombstone at the delete time.
NoteFile deletion_record(std::string_view device_id, std::string_view note_id, const std::optional<NoteFile>& base,
                         const PendingTimes& pending, Timestamp deleted_at) {
  NoteFile f;
  if (base) {
    f = note_file_clone(*base);
  } else {
    f.id = std::string(note_id);
  }
  f.author = std::string(device_id);
  // Resets the whole field first, so the base's other members do not survive into the tombstone.
  f.lifecycle = {};
  f.lifecycle.stamp = stamp_new(deleted_at, device_id);
  f.lifecycle.value = Lifecycle{std::nullopt, deleted_at, true};

  // An edit made before the delete still has to show in the body's stamp. With a base body stamped
  // 10 and a pending body time of 15, the tombstone's body is stamped 15 by this PC; a base stamp
  // that is not older stays.
  if (const auto& body_time = pending.of(sync_field::body)) {
    Stamp candidate = stamp_new(*body_time, device_id);
    if (!f.body.stamp || stamp_cmp(candidate, f.body.stamp) == StampOrder::newer) {
      f.body = {};
      f.body.stamp = std::move(candidate);
    }
  }
  // Runs after the stamp is settled, so it works on whichever body won above.
  erase_body(f.body);

  f.vv = vv_fold_stamps(base ? base->vv : VersionVector{}, f, device_id, pending_newest(pending));
  return f;
}

}  // namespace

// Zero, several bits at once and bits above show_more give the shared empty value, which lets this
// return a reference in every case. Bit 4 has two trailing zeros and reads fields[2].
const std::optional<Timestamp>& PendingTimes::of(std::uint32_t bit) const {
  static const std::optional<Timestamp> kNone;
  if (!std::has_single_bit(bit) || bit > sync_field::show_more) return kNone;
  return fields[static_cast<std::size_t>(std::countr_zero(bit))];
}

bool PendingTimes::any() const {
  return deleted.has_value() || std::ranges::any_of(fields, [](const auto& t) { return t.has_value(); });
}

// Only a missing row becomes none; other failures of the query are passed on.
Result<std::optional<VaultEntry>> vault_entry_read(Connection& conn, std::string_view note_id) {
  return absent_if_no_row(query_row(conn, kVaultEntrySql, {note_id}, vault_entry_from_row));
}

// The order of the tests is the rule. With a base stamp of 10 and a pending time of 20, an
// unchanged value keeps 10 and a changed one gets 20 with this PC. Equality without a base stamp
// falls through to the pending time.
std::optional<Stamp> sync_field_stamp(std::uint32_t bit, const std::optional<Stamp>& base_stamp, bool equal,
                                      const FieldStampContext& ctx) {
  if (base_stamp && equal) return base_stamp;
  if (const auto& t = ctx.pending.of(bit)) return stamp_new(*t, ctx.device_id);
  if (base_stamp) return base_stamp;
  // The base had no stamp and no change is recorded, so none is made up; the row's modified time
  // serves only notes without a base.
  if (ctx.has_base) return std::nullopt;
  return stamp_new(ctx.modified_at, ctx.device_id);
}

// Entries only rise: {A: 5} with stamps A 7 and B 3 becomes {A: 7, B: 3}, while a stamp A 4 would
// leave A at 5. The input vector is not changed.
VersionVector vv_fold_stamps(const VersionVector& vv, const NoteFile& file, std::string_view device_id,
                             std::optional<Timestamp> newest) {
  VersionVector out = vv;
  auto fold = [&](std::string_view device, Timestamp t) {
    auto it = out.find(std::string(device));
    if (it == out.end()) {
      out.emplace(std::string(device), t);
    } else if (it->second < t) {
      it->second = t;
    }
  };
  // A new stamped field has to be added to this list, or its time will be missing from the version
  // vector.
  for (const std::optional<Stamp>* s :
       {&file.body.stamp, &file.stack.stamp, &file.pin.stamp, &file.color.stamp, &file.tags.stamp,
        &file.lifecycle.stamp, &file.dates.stamp, &file.kind.stamp, &file.show_more.stamp}) {
    if (*s) fold((*s)->device, (*s)->hlc);
  }
  if (newest) fold(device_id, *newest);
  return out;
}

std::optional<Timestamp> pending_newest_field(const PendingTimes& pending) {
  std::optional<Timestamp> newest;
  for (const auto& t : pending.fields) {
    if (t) take_later(newest, *t);
  }
  return newest;
}

// For times filled by pending_read both functions agree, since a delete also raises the lifecycle
// slot there; the extra step matters for values built otherwise.
std::optional<Timestamp> pending_newest(const PendingTimes& pending) {
  auto newest = pending_newest_field(pending);
  if (pending.deleted) take_later(newest, *pending.deleted);
  return newest;
}

// Changes nothing but the version vector; field values and stamps stay as they were.
NoteFile note_file_fold_newest(std::string_view device_id, const PendingTimes& pending, const NoteFile& file) {
  NoteFile out = note_file_clone(file);
  out.vv = vv_fold_stamps(file.vv, file, device_id, pending_newest_field(pending));
  return out;
}

// Copies a sealed body's ciphertext too, so the cost grows with the body.
NoteFile note_file_clone(const NoteFile& file) { return file; }

// Leaves to.vv alone; a caller that needs it to cover the taken stamps must fold them in
// afterwards.
void note_file_take_fields(NoteFile& to, const NoteFile& from, std::uint32_t fields) {
  if (fields & sync_field::body) to.body = from.body;
  if (fields & sync_field::stack) to.stack = from.stack;
  if (fields & sync_field::pin) to.pin = from.pin;
  if (fields & sync_field::color) to.color = from.color;
  if (fields & sync_field::tags) to.tags = from.tags;
  if (fields & sync_field::lifecycle) to.lifecycle = from.lifecycle;
  if (fields & sync_field::dates) to.dates = from.dates;
  if (fields & sync_field::kind) to.kind = from.kind;
  if (fields & sync_field::show_more) to.show_more = from.show_more;
}

std::size_t sealed_note_file_size(NoteFile& file) {
  auto* sealed = std::get_if<SealedBody>(&file.body.value);
  if (!sealed) return sync_note_file_write(file).size();
  // The file is changed for the length of the write and restored below, which is why it is taken
  // by non-const reference and must not be read elsewhere meanwhile.
  std::vector<std::uint8_t> ciphertext = std::exchange(sealed->ciphertext, {});
  const std::size_t text = sync_note_file_write(file).size();
  const std::size_t n = ciphertext.size();
  sealed->ciphertext = std::move(ciphertext);
  // Padded Base64 turns each started group of 3 bytes into 4 characters: 3 bytes give 4, and 4
  // bytes give 8.
  return text + 4 * ((n + 2) / 3);
}

// Every note file written must come back whole through a drive's get.
static_assert(kNoteFileMaxBytes <= kDriveFileMaxBytes);

// A file of exactly the maximum size still fits.
bool sealed_note_file_fits(NoteFile& file) { return sealed_note_file_size(file) <= kNoteFileMaxBytes; }

Result<LocalNote> sync_local_note_read(Connection& conn, std::string_view device_id, std::string_view note_id,
                                       SealedBodies sealed_bodies) {
  LocalNote note;

  // A missing row is not a failure: the note may be deleted, and the pending times and base then
  // decide.
  QUILLORY_TRY_ASSIGN(auto row, absent_if_no_row(query_row(conn, kRowSql, {note_id}, local_row_from_row)));
  note.row = std::move(row);
  if (note.row) {
    // Has to come before local_record, which compares these names with the base's tags.
    QUILLORY_TRY_ASSIGN(auto names, tag_names_read(conn, note_id));
    note.row->tag_names = std::move(names);
  }

  QUILLORY_TRY_ASSIGN(auto pending, pending_read(conn, note_id));
  note.pending = std::move(pending);

  QUILLORY_TRY_ASSIGN(auto base, sync_note_base_read(conn, note_id));
  note.base = std::move(base);

  std::optional<VaultEntry> entry;
  // When the entry is not wanted it stays empty, and local_record withdraws the sealed body.
  if (note.row && note.row->sealed && entry_wanted(sealed_bodies, *note.row, device_id)) {
    QUILLORY_TRY_ASSIGN(auto read, vault_entry_read(conn, note_id));
    entry = std::move(read);
  }

  if (note.row) {
    // An existing row outranks a pending delete; its own deleted_at then describes the lifecycle.
    note.file =
        local_record(device_id, note_id, *note.row, note.base, note.pending, std::move(entry), sealed_bodies);
  } else if (note.pending.deleted) {
    // The base may be absent here, in which case the tombstone starts from a blank file.
    note.file = deletion_record(device_id, note_id, note.base, note.pending, *note.pending.deleted);
  } else if (note.base && note.base->is_tombstone()) {
    // The base is already a tombstone and no delete is pending, so it is kept, with later field
    // changes counted in its version vector.
    note.file = note_file_fold_newest(device_id, note.pending, *note.base);
  }
  // The file stays empty when there is no row, no counted delete and no tombstone as base.
  return note;
}

}  // namespace quillory
