// Test support: the work the store's connection does, counted as the
// virtual-machine steps of every statement it runs (triggers included), so a
// test can show how a cost grows with its input without timing anything.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "core/store/store.h"

namespace quillory::testing {

// Counts from its making until it goes. Make it outside any store call.
class VmSteps {
 public:
  explicit VmSteps(const Store& store) : store_(store) { attach(&on_statement_done); }
  ~VmSteps() { attach(nullptr); }
  VmSteps(const VmSteps&) = delete;
  VmSteps& operator=(const VmSteps&) = delete;

  [[nodiscard]] std::int64_t steps() const { return steps_; }

 private:
  void attach(int (*callback)(unsigned, void*, void*, void*)) {
    auto guard = store_lock_connection(store_);
    if (!guard) return;
    sqlite3_trace_v2(guard->connection().handle(), callback != nullptr ? SQLITE_TRACE_PROFILE : 0, callback, this);
  }

  // A statement finished one run: its steps since the last count.
  static int on_statement_done(unsigned, void* self, void* statement, void*) {
    static_cast<VmSteps*>(self)->steps_ +=
        sqlite3_stmt_status(static_cast<sqlite3_stmt*>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
  }

  const Store& store_;
  std::int64_t steps_ = 0;
};

}  // namespace quillory::testing
