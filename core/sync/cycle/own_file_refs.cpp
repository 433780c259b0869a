// Reads of this device's own note file records.
#include "core/sync/cycle/own_file_refs.h"

#include <algorithm>

#include "core/store/query.h"
#include "core/sync/reads/pass_reads.h"
#include "core/sync/sync_note_files.h"

namespace quillory {

std::vector<std::pair<std::string, OwnFile>> sync_own_files_of(
    const std::vector<std::pair<std::string, std::string>>& refs) {
  std::vector<std::pair<std::string, OwnFile>> out;
  for (const auto& [note, text] : refs) {
    if (auto entry = own_file_entry_from_row(note, text)) out.push_back(std::move(*entry));
  }
  std::ranges::sort(out, {}, &std::pair<std::string, OwnFile>::first);
  return out;
}

Result<std::vector<std::pair<std::string, OwnFile>>> sync_note_file_refs(const Store& store,
                                                                         std::string_view stack_id) {
  auto read = sync_read_device_and_refs(store, stack_id);
  if (!read) return fail(std::move(read.error()));
  return sync_own_files_of(read->refs);
}

Result<std::set<std::string>> sync_note_file_ref_list(const Store& store, std::span<const NoteFile> records,
                                                      std::string_view stack_id) {
  return store_read(store, [&](Connection& c) -> Result<std::set<std::string>> {
    std::set<std::string> clean;
    for (const auto& record : records) {
      auto file = sync_note_file_ref_get(c, stack_id, record.id);
      if (!file) return fail(std::move(file.error()));
      if (*file && !(*file)->plain && !(*file)->old_key) clean.insert(record.id);
    }
    return clean;
  });
}

}  // namespace quillory
