// Strict readers of the store's enum columns: `Kind`, `KindSource`, an
// optional `PaperColor`, `StackSync` and `StackView`. The stored word must be
// one of the enum's names exactly (case and spacing included); any other text
// or type fails the row with a type mismatch, never a default.
#pragma once

#include <optional>

#include "core/json/store_enums.h"
#include "core/store/row.h"

namespace quillory {

[[nodiscard]] inline SqlResult<Kind> column_kind(const Row& row, int i) {
  return row.word<Kind>(i, kind_from_column_text);
}
[[nodiscard]] inline SqlResult<KindSource> column_kind_source(const Row& row, int i) {
  return row.word<KindSource>(i, kind_source_from_column_text);
}
[[nodiscard]] inline SqlResult<std::optional<PaperColor>> column_opt_paper_color(const Row& row, int i) {
  return row.opt_word<PaperColor>(i, paper_color_from_column_text);
}
[[nodiscard]] inline SqlResult<StackSync> column_stack_sync(const Row& row, int i) {
  return row.word<StackSync>(i, stack_sync_from_column_text);
}
[[nodiscard]] inline SqlResult<StackView> column_stack_view(const Row& row, int i) {
  return row.word<StackView>(i, stack_view_from_column_text);
}

}  // namespace quillory
