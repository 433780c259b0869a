#include "core/opening/store_open_full.h"

#include <utility>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/store_open.h"
#include "core/store/sync_tables/sync_blob_copy.h"

namespace quillory {

Result<Store> store_open_full(const std::filesystem::path& database_path) {
  QUILLORY_TRY_ASSIGN(auto store, store_open(database_path, sync_blob_clear_in_copy));
  // Debris of picture writes that never finished, files whose rows are gone,
  // and rows whose files were set aside: all settled before anyone reads.
  QUILLORY_TRY(store_write_attachments_reconcile(store, attachments_dir_of(store.data_dir())));
  QUILLORY_TRY(stacks_ensure_default(store));
  return store;
}

}  // namespace quillory
