// A synced stack's manual order between the store and other PCs: read as an
// OrderFile (the live notes by manual rank, pinned ones apart, and the
// stack's order stamp), and another PC's order merged in as one whole record
// by stamp. When the merge's stamp differs from the local one, every live
// note of the stack goes to rank 0 and the named ones get 1, 2 ... in
// pinned-then-manual order; ids that are no live note here still use up a
// rank. The winning order's places are kept, so that a note that comes into
// the stack later (arrives, moves in, is restored) takes its place rather than
// depending on when it came. Changes no modified_at and writes no change_log
// row. Each write is one write transaction; a failure rolls it back whole, the
// clock's advance too.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/files/head_file.h"

namespace quillory {

// `not_found` without the stack.
[[nodiscard]] Result<OrderFile> sync_stack_order_read(Connection& conn, std::string_view stack_id);
[[nodiscard]] Result<OrderFile> store_read_stack_order(const Store& store, std::string_view stack_id);

// True when it wrote an order, false when the local order stood.
[[nodiscard]] Result<bool> sync_stack_order_apply(const Store& store, const OrderFile& remote, std::string_view stack_id);

// This device's order as it is about to announce it, with its ranks and
// places set exactly as a device that applies the announced file sets them:
// a local reorder ranks pinned and unpinned notes together and leaves notes
// that came in since at 0, which the file's lists would otherwise renumber
// elsewhere. The relative order within each pin group does not change.
[[nodiscard]] Result<OrderFile> sync_stack_order_settle_own(const Store& store, std::string_view stack_id);

// The same under a fresh stamp of this device, for an order whose lists
// changed since a file under its stamp reached the drive: other PCs keep the
// first list they saw under a stamp, so a different list needs a new one.
[[nodiscard]] Result<OrderFile> sync_stack_order_restamp_own(const Store& store, std::string_view stack_id);

}  // namespace quillory
