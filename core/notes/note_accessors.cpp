/*
 * Puts the connection-level note functions behind a Store: the lambda given to store_write does
 * the work, and its result becomes the caller's. The loading entries use store_write as well,
 * because a load can write. Two entries settle some calls before a transaction is opened: an id
 * list over the cap is refused, and an empty capture answers 0.
 */
#include "core/notes/note_accessors.h"

#include <string>

#include "core/body/plain_text.h"
#include "core/notes/note_create.h"
#include "core/notes/note_load.h"
#include "core/notes/note_update.h"

namespace quillory {

Result<Note> note_create_accessor(const Store& store, std::string_view stack_id, const NewNote& note) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) {
    return store_note_insert(conn, device, stack_id, note, tag_resolver_ensure_by_name());
  });
}

Result<Note> note_update_accessor(const Store& store, std::string_view note_id, const NotePatch& patch) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) { return store_note_update(conn, device, note_id, patch); });
}

Result<std::vector<Note>> notes_by_ids_accessor(const Store& store, std::span<const std::string> ids) {
  // Exactly 200 ids pass and 201 are refused, before the write lock is taken.
  if (ids.size() > kNotesByIdsMax) {
    return fail(CoreError::invalid_input("notes_by_ids takes at most " + std::to_string(kNotesByIdsMax) +
                                         " ids at a time, got " + std::to_string(ids.size())));
  }
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) { return store_notes_load(conn, device, ids); });
}

Result<Note> store_note_get(const Store& store, std::string_view note_id) {
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) { return store_note_load(conn, device, note_id); });
}

Result<std::uint32_t> store_write_quick_capture(const Store& store, std::string_view stack_id,
                                                std::span<const CaptureItem> items,
                                                std::span<const std::optional<PaperColor>> colors) {
  if (items.empty()) return 0u;
  const std::string& device = store.device_id();
  return store_write(store, [&](Connection& conn) -> Result<std::uint32_t> {
    // One resolver serves the whole capture. Since it finds tags by name inside the same
    // transaction, two items that both say #shop share the tag made for the first.
    TagResolver resolve = tag_resolver_ensure_by_name();
    for (std::size_t i = 0; i < items.size(); ++i) {
      NewNote note;
      note.html = paste_text_to_body_html(items[i].text);
      note.created_at = items[i].created_at;
      note.hashtags = true;
      // With two colours and four items the indexes used are 0, 1, 1, 1. The empty check must come
      // first, because size() - 1 on an empty span would wrap round to a huge index.
      if (!colors.empty()) note.color = colors[std::min(i, colors.size() - 1)];
      QUILLORY_TRY(store_note_insert(conn, device, stack_id, note, resolve));
    }
    return static_cast<std::uint32_t>(items.size());
  });
}

}  // namespace quillory
