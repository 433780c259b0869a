// The store of the memory figures' large case: one stack of N notes (10,000
// unless a count is given) of about 1 KB each, written through the store's
// own note insert into the data folder the program will open.
// usage: memory-seed DB-PATH [NOTES]
#include "bench/bench_store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/notes/note_create.h"
#include "core/notes/note_tags.h"
#include "core/store/store.h"

int main(int argc, char** argv) {
  using namespace quillory;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DB-PATH [NOTES]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path db = argv[1];
  const int notes = argc > 2 ? std::atoi(argv[2]) : 10'000;
  std::filesystem::create_directories(db.parent_path());
  constexpr const char* kStack = "01HMEMORYSTACK000000000000";
  Store store = quillory::bench::open_store_with_stack(db, kStack);
  const TagResolver tags = tag_resolver_ensure_by_name();
  auto filled = store_write(store, [&](Connection& c) -> Status {
    for (int i = 0; i < notes; ++i) {
      NewNote note;
      note.html = quillory::bench::note_html(i);
      note.hashtags = true;
      auto made = store_note_insert(c, store.device_id(), kStack, note, tags);
      if (!made) return fail(std::move(made.error()));
    }
    return {};
  });
  if (!filled) {
    std::fprintf(stderr, "memory-seed: %s\n", filled.error().display().c_str());
    return 1;
  }
  return 0;
}
