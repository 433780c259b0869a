// Applying and dismissing organisation suggestions.
#include "core/organization/organization_actions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/json/json_enum.h"
#include "core/organization/organization_hints.h"
#include "core/notes/note_tags.h"
#include "core/store/query.h"
#include "core/notes/note_state_changes.h"
#include "core/store/stream/note_removal.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {

namespace {

// A missing note and a trashed one both give no row, so the caller cannot tell them apart. An
// archived note still passes.
constexpr std::string_view kLiveNote = "SELECT 1 FROM notes WHERE id=?1 AND deleted_at IS NULL";
// The conflict clause keeps one row for each note, kind and target, and only moves its time
// forward to the latest dismissal.
constexpr std::string_view kDismiss =
    "INSERT INTO organization_dismissals(note_id,kind,target,dismissed_at) VALUES(?1,?2,?3,?4) "
    "ON CONFLICT(note_id,kind,target) DO UPDATE SET dismissed_at=excluded.dismissed_at";

// store_note_set_tags takes the note's whole list of names, so the current ones are read first and
// the new one is appended. A note tagged "health" that gains "dentist" is set to both.
Status add_tag(Connection& conn, std::string_view device, std::string_view note_id, std::string_view name) {
  const std::vector<std::string> ids{std::string(note_id)};
  QUILLORY_TRY_ASSIGN(auto current, tags_for_notes(conn, ids));
  std::vector<std::string> names;
  // A note without an entry in the map starts from an empty list.
  if (auto it = current.find(ids.front()); it != current.end()) {
    for (const Tag& t : it->second) names.push_back(t.name);
  }
  names.emplace_back(name);
  QUILLORY_TRY(store_note_set_tags(conn, device, note_id, names));
  return {};
}

}  // namespace

Status organization_hint_apply(const Store& store, std::string_view stack_id, std::string_view note_id,
                               OrganizationKind kind, std::string_view target) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) -> Status {
    // Computed on the transaction's own connection, so nothing can change between this check and
    // the edit below.
    QUILLORY_TRY_ASSIGN(auto hints, organization_hints_compute(conn, stack_id, time_now_ms()));
    // Note, kind and target must all match. For a stack suggestion the target is the stack's id,
    // not its name.
    const bool offered = std::any_of(hints.hints.begin(), hints.hints.end(), [&](const OrganizationHint& h) {
      return h.noteId == note_id && h.kind == kind && h.target == target;
    });
    if (!offered) return fail(CoreError::invalid_input("suggestion is no longer available"));

    switch (kind) {
      case OrganizationKind::tag: return add_tag(conn, device, note_id, target);
      case OrganizationKind::stack: {
        QUILLORY_TRY(store_note_move(conn, device, note_id, target));
        return {};
      }
      // Both kinds end the same way, by archiving the note.
      case OrganizationKind::stale:
      case OrganizationKind::done: {
        const std::vector<std::string> ids{std::string(note_id)};
        QUILLORY_TRY(store_notes_set_removed(conn, device, ids, RemovalColumn::archived_at, true));
        return {};
      }
      // Reached only by a duplicate that is offered right now. One that is not has already failed
      // with the other message.
      case OrganizationKind::duplicate:
      case OrganizationKind::similar: return fail(CoreError::invalid_input("duplicates need review"));
    }
    // Each named kind returns above, so only a value outside the enum gets here.
    return fail(CoreError::internal());
  });
}

Status organization_hint_dismiss(const Store& store, std::string_view note_id, OrganizationKind kind,
                                 std::string_view target) {
  // The row check and the insert share one transaction. Whether the suggestion is currently
  // offered is not asked, so any target can be recorded.
  return store_write(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY(error_if_no_row(query_row(conn, kLiveNote, {note_id}, rows::presence), CoreError::not_found()));
    QUILLORY_TRY(execute(conn, kDismiss, {note_id, enum_name(kind), target, time_now_ms()}));
    return {};
  });
}

}  // namespace quillory
