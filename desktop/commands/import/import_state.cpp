#include "desktop/commands/import/import_state.h"

namespace quillory::desktop {

namespace {

constexpr std::size_t kMostFiles = 500;
constexpr std::size_t kMostChunkAnswers = 100'000;
constexpr std::size_t kMostTextBytes = 4096;

bool too_long(const std::optional<std::string>& text) { return text && text->size() > kMostTextBytes; }

}  // namespace

bool held_import_within_bounds(const HeldImport& held) {
  if (held.files.size() > kMostFiles) return false;
  std::size_t answers = 0;
  for (const HeldFile& f : held.files) answers += f.chunks.size();
  if (answers > kMostChunkAnswers) return false;
  for (const HeldFile& f : held.files) {
    if (f.path.size() > kMostTextBytes || too_long(f.stack_id) || too_long(f.new_stack_name)) return false;
  }
  return true;
}

}  // namespace quillory::desktop
