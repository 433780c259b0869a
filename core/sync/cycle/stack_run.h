// sync_stack_run: one sync run of one stack against one drive, the entry the
// sync worker calls for each stack of a signed-in drive.
//
// The run takes the stack's lock for its whole length (so runs of one stack
// never overlap, nor a run and a change of the stack's sync setting), loads
// the stack's sync state, decides whether it must recover, runs one pass,
// scrubs the store after sealed arrivals and tidies the sync bookkeeping.
// Drive failures never fail the run: the report carries the stop reason.
// Call with no transaction open and no store lock held, on a thread that may
// block.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/store.h"
#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/drive/cloud_drive.h"
#include "core/time/time.h"

namespace quillory {

// The report; none when `wanted` names a provider the stack does not sync
// with (nothing done); `not_found` without the stack; `invalid_input` "this
// stack does not sync" for a stack that is off when any provider is accepted;
// a store error otherwise. `now` is taken once by the caller (whole ms).
[[nodiscard]] Result<std::optional<SyncRunReport>> sync_stack_run(const Store& store, CloudDrive& drive,
                                                                  std::string_view stack_id,
                                                                  std::optional<StackSync> wanted, Timestamp now,
                                                                  const std::optional<DeletionAnswer>& answer);

}  // namespace quillory
