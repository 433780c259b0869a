// A store holding one stack of `notes` notes of about 1 KB each
// (bench_store.h's ordinary note text), written through the store's own note
// insert at `db`, its folder made first: the large stack the program-level
// benches open.
#pragma once

#include <filesystem>

#include "core/errors/errors.h"

namespace quillory::bench {

[[nodiscard]] Status seed_stack(const std::filesystem::path& db, const char* stack_id, int notes);

}  // namespace quillory::bench
