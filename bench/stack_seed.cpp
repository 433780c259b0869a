/*
 * Makes the database folder, opens a store with the given stack, and inserts numbered notes
 * through the normal note insert. One store_write covers the whole loop, and the first insert that
 * fails ends it with that error.
 */
#include "bench/stack_seed.h"

#include "bench/bench_store.h"
#include "core/errors/try.h"
#include "core/notes/note_create.h"
#include "core/notes/note_tags.h"

namespace quillory::bench {

Status seed_stack(const std::filesystem::path& db, const char* stack_id, int notes) {
  std::filesystem::create_directories(db.parent_path());
  Store store = open_store_with_stack(db, stack_id);
  const TagResolver tags = tag_resolver_ensure_by_name();
  return store_write(store, [&](Connection& c) -> Status {
    for (int i = 0; i < notes; ++i) {
      NewNote note;
      note.html = note_html(i);
      note.hashtags = true;
      QUILLORY_TRY(store_note_insert(c, store.device_id(), stack_id, note, tags));
    }
    return {};
  });
}

}  // namespace quillory::bench
