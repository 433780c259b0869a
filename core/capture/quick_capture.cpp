// Splitting, counting and committing a quick capture.
#include "core/capture/quick_capture.h"

#include "core/body/plain_text.h"
#include "core/capture/capture_detection.h"
#include "core/notes/note_accessors.h"

namespace quillory {

Result<std::vector<SplitChunk>> quick_capture_split(std::string_view text) {
  QUILLORY_TRY(body_html_from_plain_text_fits(text));
  std::vector<SplitChunk> pieces = notepad_split(text, time_now_ms(), false);
  if (pieces.empty() || pieces.size() > kQuickCaptureMaxNotes) {
    return fail(CoreError::invalid_input("quick capture needs 1 to 100 notes"));
  }
  const DateTime now = time_now_local();
  for (const SplitChunk& piece : pieces) {
    QUILLORY_TRY(body_html_from_plain_text_fits(piece.text));
    if (!capture_detect_plain(piece.text, now).hints.secretLike.empty()) {
      return fail(CoreError::invalid_input("use import to choose how possible secrets are stored"));
    }
  }
  return pieces;
}

Result<std::uint32_t> quick_capture_count_notes(std::string_view text) {
  QUILLORY_TRY_ASSIGN(auto pieces, quick_capture_split(text));
  return static_cast<std::uint32_t>(pieces.size());
}

Result<std::uint32_t> quick_capture_commit_notes(const Store& store, std::string_view stack_id, std::string_view text,
                                                 std::span<const std::optional<PaperColor>> colors) {
  if (colors.size() > kQuickCaptureMaxColors) {
    return fail(CoreError::invalid_input("quick capture takes at most 100 colors"));
  }
  QUILLORY_TRY_ASSIGN(auto pieces, quick_capture_split(text));
  std::vector<CaptureItem> items;
  items.reserve(pieces.size());
  for (SplitChunk& piece : pieces) items.push_back(CaptureItem{std::move(piece.text), piece.created_at});
  return store_write_quick_capture(store, stack_id, items, colors);
}

}  // namespace quillory
