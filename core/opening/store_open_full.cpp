#include "core/opening/store_open_full.h"

#include <utility>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/notes/import_pending_discard.h"
#include "core/opening/snapshot_copy_scrub.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/store_open.h"

namespace quillory {

Result<Store> store_open_full(const std::filesystem::path& database_path) {
  QUILLORY_TRY_ASSIGN(auto store, store_open(database_path, store_snapshot_copy_scrub));
  // A file whose import stopped midway (the program ended) never shows.
  QUILLORY_TRY(import_pending_discard_all(store));
  // Debris of picture writes that never finished, files whose rows are gone,
  // and rows whose files were set aside: all settled before anyone reads.
  QUILLORY_TRY(store_write_attachments_reconcile(store, attachments_dir_of(store.data_dir())));
  QUILLORY_TRY(stacks_ensure_default(store));
  return store;
}

}  // namespace quillory
