/*
 * Applies one small state change to a note and answers the note as it then stands. An entry opens
 * a write transaction through in_write, which passes the connection and device id to the matching
 * body. The body wraps its change in a lambda for change_and_load, which runs it and reloads the
 * note on the same connection. The reload must stay inside the transaction, both to see the
 * uncommitted change and because loading may itself rewrite a body.
 */
#include "core/notes/note_state_changes.h"

#include "core/notes/note_load.h"
#include "core/store/stream/note_lifecycle.h"

namespace quillory {

namespace {

// Runs a change and answers the note as stored after it.
template <class Change>
Result<Note> change_and_load(Connection& conn, std::string_view device_id, std::string_view note_id,
                             Change&& change) {
  // A failed change returns here, so its own error, such as not_found, reaches the caller and no
  // load is tried.
  QUILLORY_TRY(change());
  return store_note_load(conn, device_id, note_id);
}

template <class F>
auto in_write(const Store& store, F&& body) {
  // The body's result becomes the transaction's result, so an error from either the change or the
  // reload undoes both. The device id is lent for the call; a body must not keep the view.
  return store_write(store, [&](Connection& c) { return body(c, store.device_id()); });
}

}  // namespace

Result<Note> store_note_pin(Connection& conn, std::string_view device_id, std::string_view note_id, bool pinned) {
  // Capturing by reference works because change_and_load calls the lambda before it returns and
  // does not store it.
  return change_and_load(conn, device_id, note_id,
                         [&] { return store_note_apply_pin(conn, device_id, note_id, pinned); });
}

Result<Note> note_pin_accessor(const Store& store, std::string_view note_id, bool pinned) {
  return in_write(store, [&](Connection& c, std::string_view device) { return store_note_pin(c, device, note_id, pinned); });
}

Result<Note> store_note_set_color(Connection& conn, std::string_view device_id, std::string_view note_id,
                                  std::optional<PaperColor> color) {
  return change_and_load(conn, device_id, note_id,
                         [&] { return store_note_apply_color(conn, device_id, note_id, color); });
}

Result<Note> note_set_color_accessor(const Store& store, std::string_view note_id, std::optional<PaperColor> color) {
  return in_write(store,
                  [&](Connection& c, std::string_view device) { return store_note_set_color(c, device, note_id, color); });
}

Result<Note> store_note_set_show_more(Connection& conn, std::string_view device_id, std::string_view note_id,
                                      bool show_more) {
  return change_and_load(conn, device_id, note_id,
                         [&] { return store_note_apply_show_more(conn, device_id, note_id, show_more); });
}

Result<Note> note_set_show_more_accessor(const Store& store, std::string_view note_id, bool show_more) {
  return in_write(store, [&](Connection& c, std::string_view device) {
    return store_note_set_show_more(c, device, note_id, show_more);
  });
}

Result<Note> store_note_move(Connection& conn, std::string_view device_id, std::string_view note_id,
                             std::string_view stack_id) {
  return change_and_load(conn, device_id, note_id,
                         [&] { return store_note_apply_move(conn, device_id, note_id, stack_id); });
}

Result<Note> note_move_to_stack_accessor(const Store& store, std::string_view note_id, std::string_view stack_id) {
  return in_write(store,
                  [&](Connection& c, std::string_view device) { return store_note_move(c, device, note_id, stack_id); });
}

}  // namespace quillory
