#include "core/notes/import_pending_discard.h"

#include "core/store/change_log/change_log_rows.h"
#include "core/store/notes/import_pending_rows.h"

namespace quillory {

namespace {

// Notes removed per transaction: each takes its body, its full-text rows and
// its chunk row with it, overwritten in place (secure_delete).
constexpr std::int64_t kDiscardStep = 1000;

}  // namespace

Status import_pending_discard(const Store& store, std::int64_t mark) {
  for (;;) {
    QUILLORY_TRY_ASSIGN(const bool more, store_write(store, [&](Connection& c) -> Result<bool> {
                          QUILLORY_TRY_ASSIGN(const auto gone, import_pending_drop_some(c, mark, kDiscardStep));
                          for (const std::string& id : gone) QUILLORY_TRY(change_log_forget_note(c, id));
                          return !gone.empty();
                        }));
    if (!more) return {};
  }
}

Status import_pending_discard_all(const Store& store) {
  QUILLORY_TRY_ASSIGN(const auto marks, store_read(store, [](Connection& c) { return import_pending_marks(c); }));
  for (const std::int64_t mark : marks) QUILLORY_TRY(import_pending_discard(store, mark));
  return {};
}

}  // namespace quillory
