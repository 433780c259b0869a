#include "core/sync/cycle/note_differs.h"

#include <variant>

namespace quillory {

bool lifecycle_equal(const Lifecycle& a, const Lifecycle& b) {
  return a.tombstone == b.tombstone && a.archived_at == b.archived_at && a.deleted_at == b.deleted_at;
}

bool dates_equal(const NoteDates& a, const NoteDates& b) {
  if (a.due_at != b.due_at || a.checked_at != b.checked_at) return false;
  if (!a.repeat || !b.repeat) return a.repeat.has_value() == b.repeat.has_value();
  const Repeat& x = *a.repeat;
  const Repeat& y = *b.repeat;
  return x.every == y.every && x.unit == y.unit && x.weekday == y.weekday && x.dayOfMonth == y.dayOfMonth;
}

std::optional<std::uint32_t> sync_note_differs(const LocalNote& note) {
  if (!note.row || !note.base || !note.file) return std::nullopt;
  const LocalNoteRow& row = *note.row;
  const NoteFile& base = *note.base;
  const NoteFile& file = *note.file;
  // A version whose body was withdrawn carries the other fields cleared and
  // unstamped, so an unstamped field there says nothing about the note; a
  // stored base of a plain note keeps no body value, and its fields all count.
  const bool base_bodiless = std::holds_alternative<std::monostate>(base.body.value);

  std::uint32_t mask = 0;
  auto test = [&](std::uint32_t bit, bool differs, bool needs_base_stamp, bool base_stamped) {
    if (!differs || note.pending.of(bit)) return;
    if (needs_base_stamp && !base_stamped && !base_bodiless) return;
    mask |= bit;
  };

  // The row's own body stamp, not the one derived for the file when it has none.
  test(sync_field::body,
       row.body_stamp != base.body.stamp || body_is_closed(file.body.value) != body_is_closed(base.body.value),
       false, false);
  test(sync_field::stack, file.stack.value != base.stack.value, false, false);
  // `!=` on the sort numbers: a NaN differs from every number, itself included.
  test(sync_field::pin,
       file.pin.value.pinned != base.pin.value.pinned || file.pin.value.sort != base.pin.value.sort, true,
       base.pin.stamp.has_value());
  test(sync_field::color, file.color.value != base.color.value, true, base.color.stamp.has_value());
  test(sync_field::tags, file.tags.value != base.tags.value, true, base.tags.stamp.has_value());
  test(sync_field::lifecycle, !lifecycle_equal(file.lifecycle.value, base.lifecycle.value), false, false);
  test(sync_field::dates, !dates_equal(file.dates.value, base.dates.value), true, base.dates.stamp.has_value());
  test(sync_field::kind, file.kind.value != base.kind.value, true, base.kind.stamp.has_value());
  test(sync_field::show_more, file.show_more.value != base.show_more.value, true, base.show_more.stamp.has_value());
  return mask;
}

}  // namespace quillory
