/*
 * Turns the records of the sync panel and the drive accounts into JSON. Each writer puts out one
 * object, and a member that is itself a record, a list or an optional goes through `field` to the
 * form of its own type: a SyncStatus leads to its stack rows and drive listings, and a listing to
 * its stacks. The order of the calls fixes the order of the keys, and the page's names, such as
 * `onDrive` for on_drive, are spelled out as literals. The writers share no state beyond the
 * JsonWriter passed in.
 */
#include "desktop/payloads/answers/sync_answers.h"

#include <type_traits>

namespace quillory {

// The argument only selects the overload by its type; its value is not read.
std::span<const std::string_view> json_enum_names(SyncState) {
  // One name per SyncState value, in the enum's order, since the value serves as the index:
  // sign_in is 3 and gives `signIn`. A new state needs its name at the same place. Static, because
  // the returned span still points into the array after the call ends.
  static constexpr std::string_view names[] = {"synced", "syncing", "offline", "signIn",
                                               "tooNew", "waiting", "failed", "listingTooLong"};
  return names;
}

void json_write(JsonWriter& w, const StackSyncRow& v) {
  w.begin_object()
      .field("stackId", v.stack_id)
      .field("name", v.name)
      .field("color", v.color)
      .field("drive", v.drive)
      .field("state", v.state)
      .field("lastSynced", v.last_synced)
      .field("notes", v.notes)
      .field("conflicts", v.conflicts)
      .field("addedFrom", v.added_from)
      .end_object();
}

void json_write(JsonWriter& w, const DriveStack& v) {
  w.begin_object()
      .field("stackId", v.stack_id)
      .field("name", v.name)
      .field("color", v.color)
      .field("from", v.from)
      .field("notes", v.notes)
      .end_object();
}

void json_write(JsonWriter& w, const DriveListing& v) {
  w.begin_object()
      .field("drive", v.drive)
      .field("looking", v.looking)
      .field("stacks", v.stacks)
      .field("failed", v.failed)
      .end_object();
}

void json_write(JsonWriter& w, const SyncStatus& v) {
  w.begin_object()
      .field("running", v.running)
      .field("stacks", v.stacks)
      .field("onDrive", v.on_drive)
      .field("recycled", v.recycled)
      .end_object();
}

void json_write(JsonWriter& w, const HeldDeletes& v) {
  w.begin_object().field("notes", v.notes).field("devices", v.devices).end_object();
}

// `deletes` becomes the nested object of HeldDeletes, or null when no deletion waits.
void json_write(JsonWriter& w, const WaitingRow& v) {
  w.begin_object()
      .field("stackId", v.stack_id)
      .field("deletes", v.deletes)
      .field("held", v.held)
      .field("asked", v.asked)
      .field("answered", v.answered)
      .field("pending", v.pending)
      .end_object();
}

void json_write(JsonWriter& w, const HeldNoteRow& v) {
  w.begin_object()
      .field("noteId", v.note_id)
      .field("stackId", v.stack_id)
      .field("title", v.title)
      .field("sealedBy", v.sealed_by)
      .field("copy", v.copy)
      .end_object();
}

void json_write(JsonWriter& w, const SyncOptions& v) {
  w.begin_object().field("vault", v.vault).field("attachments", v.attachments).end_object();
}

void json_write(JsonWriter& w, const HeldAnswerResult& v) {
  w.begin_object()
      .field("backupNotRefreshed", v.backup_not_refreshed)
      .field("tidyLater", v.tidy_later)
      .end_object();
}

void json_write(JsonWriter& w, const AccountStatus& v) {
  w.begin_object();
  std::visit(
      [&w](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, AccountNotConnected>) {
          w.field("state", "notConnected");
        } else if constexpr (std::is_same_v<Form, AccountWaiting>) {
          w.field("state", "waiting");
        } else {
          // Only AccountConnected gets here, and only it has `account`; the branches not taken are
          // discarded at compile time, so the two empty forms still compile.
          w.field("state", "connected").field("account", form.account);
        }
      },
      v);
  w.end_object();
}

void json_write(JsonWriter& w, const AccountEntry& v) {
  w.begin_object().field("drive", v.drive).field("status", v.status).end_object();
}

}  // namespace quillory
