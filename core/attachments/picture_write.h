// picture_write: the write transaction of every operation that may drop
// picture rows, with the file steps of those rows run only once they are gone
// for good.
//
//   auto r = picture_write(store, [&](Connection& c, PictureFileWork& files) -> Result<std::uint32_t> {
//     return attachments_drop_sealed_unkept(c, dir, files);
//   });
//   // r->value: the body's value; r->files: what the file steps did.
//
// The frame is store_write's (connection lock, "BEGIN IMMEDIATE", the body,
// "COMMIT"; "ROLLBACK" on a body error or a failed COMMIT, nothing retried),
// plus one step: after a successful COMMIT, and before the connection lock is
// released, the file steps the body recorded are run. After a rollback they
// are dropped, so the rows the rollback kept still have their files. Holding
// the lock through the file steps keeps a concurrent add of the same picture
// from writing a file that a late removal would then take away.
//
// A caller whose own transaction runs a picture body (the Vault's seal, sync)
// uses the same frame, or runs picture_file_work_apply itself after its COMMIT
// while it still holds the connection lock.
#pragma once

#include <type_traits>
#include <utility>

#include "core/attachments/attachment_files.h"
#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

template <class T>
struct PictureCommitted {
  T value;
  PictureFileWorkDone files;
};

namespace detail {
template <class F>
using PictureBodyValue =
    typename std::invoke_result_t<F&, Connection&, PictureFileWork&>::value_type;
}

template <class F>
[[nodiscard]] auto picture_write(const Store& store, F&& body)
    -> Result<PictureCommitted<detail::PictureBodyValue<F>>> {
  using T = detail::PictureBodyValue<F>;
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  Connection& conn = guard.connection();
  QUILLORY_TRY(conn.begin_immediate());
  PictureFileWork work;
  Result<T> value = body(conn, work);
  if (!value) {
    (void)conn.rollback();
    return fail(std::move(value.error()));
  }
  if (auto committed = conn.commit(); !committed) {
    (void)conn.rollback();
    return fail(core_error_from_sqlite(std::move(committed.error())));
  }
  PictureFileWorkDone done = picture_file_work_apply(work);
  return PictureCommitted<T>{std::move(*value), done};
}

}  // namespace quillory
