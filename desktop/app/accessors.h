// Store accessors: the only way from the desktop side to the store.
//
//   auto note = app_read(app, [&](const Store& s) { return store_note_get(s, id); });
//   auto made = app_write(app, {Area::notes, Area::tags},
//                         [&](const Store& s) { return note_create_accessor(s, stack_id, new_note); });
//
// Each takes the store slot's read side (blocking), answers `no_store` when no
// store is open, runs one core operation (or a short fixed sequence of reads)
// with the open Store, maps a CoreError with command_error_from_core, releases
// the slot and then, for writes, announces its areas:
// - app_write (the full rule): "data-changed" per area, in order, when the
//   write succeeded or failed with scrub_failed; then one sync wake-up when an
//   area is stacks, notes or tags (with Wake::on_success after any success,
//   with Wake::never not at all);
// - app_quiet_write (the plain rule): announces on success only, never wakes;
// - app_write_announce_always: announces whatever the core answered (only
//   no_store skips it) and wakes by the full rule's area test.
// The areas are read only after the operation has run, so an operation whose
// areas follow from a choice made inside its transaction may fill them in (an
// empty list announces nothing and wakes nobody).
// With `first_paint` set, the writer holds first_paint_lock from before the
// slot until after its events and refreshes the first-paint snapshot after a
// success, still under the slot.
//
// Threads: only threads that may block (the blocking pool, plain threads);
// on an async runtime thread the slot refuses with an exception. The slot is
// never held while events are sent or the worker is woken.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "core/errors/errors.h"
#include "desktop/app/app_state.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"

namespace quillory::desktop {

template <class T>
using Answer = std::expected<T, CommandError>;

// An ordered list of areas, fixed capacity, no allocation.
class AreaList {
 public:
  AreaList() = default;
  AreaList(std::initializer_list<Area> areas) {
    for (Area a : areas) push(a);
  }
  void push(Area a) {
    if (n_ < items_.size()) items_[n_++] = a;
  }
  [[nodiscard]] std::span<const Area> span() const { return {items_.data(), n_}; }
  [[nodiscard]] bool has_synced_area() const {
    for (Area a : span()) {
      if (a == Area::stacks || a == Area::notes || a == Area::tags) return true;
    }
    return false;
  }

 private:
  std::array<Area, kAreaCount> items_{};
  std::size_t n_ = 0;
};

enum class Wake : std::uint8_t { synced_areas, on_success, never };

namespace accessor_detail {

template <class R>
struct ValueOf;
template <class T>
struct ValueOf<std::expected<T, CoreError>> {
  using type = T;
};

template <class Op>
using OpValue = typename ValueOf<std::invoke_result_t<Op&, const Store&>>::type;

template <class T>
Answer<T> mapped(std::expected<T, CoreError>&& r) {
  if (!r) return std::unexpected(command_error_from_core(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

enum class Rule : std::uint8_t { full, plain, always };

template <class Op>
Answer<OpValue<Op>> write(AppState& app, const AreaList& areas, Op& op, Rule rule, Wake wake, bool first_paint) {
  std::unique_lock<std::mutex> paint_lock;
  if (first_paint) paint_lock = std::unique_lock(app.first_paint_lock);
  auto read = app.store.read_blocking();
  const Store* store = read.store();
  if (store == nullptr) return std::unexpected(no_store_error());
  auto result = op(*store);
  if (first_paint && result) first_paint_refresh(app.first_paint, *store);
  read.release();

  const bool ok = result.has_value();
  const bool scrub = !ok && result.error().code() == ErrorCode::scrub_failed;
  const bool announce = rule == Rule::always || ok || (rule == Rule::full && scrub);
  if (announce) emit_data_changed(app, areas.span());
  if (rule != Rule::plain) {
    const bool wakes = wake == Wake::never        ? false
                       : wake == Wake::on_success ? ok
                                                  : announce && areas.has_synced_area();
    if (wakes) app.sync_wake();
  }
  return mapped(std::move(result));
}

}  // namespace accessor_detail

template <class Op>
[[nodiscard]] Answer<accessor_detail::OpValue<Op>> app_read(AppState& app, Op&& op) {
  auto read = app.store.read_blocking();
  const Store* store = read.store();
  if (store == nullptr) return std::unexpected(no_store_error());
  return accessor_detail::mapped(op(*store));
}

template <class Op>
[[nodiscard]] Answer<accessor_detail::OpValue<Op>> app_write(AppState& app, const AreaList& areas, Op&& op,
                                                             Wake wake = Wake::synced_areas,
                                                             bool first_paint = false) {
  return accessor_detail::write(app, areas, op, accessor_detail::Rule::full, wake, first_paint);
}

template <class Op>
[[nodiscard]] Answer<accessor_detail::OpValue<Op>> app_quiet_write(AppState& app, const AreaList& areas, Op&& op) {
  return accessor_detail::write(app, areas, op, accessor_detail::Rule::plain, Wake::synced_areas, false);
}

template <class Op>
[[nodiscard]] Answer<accessor_detail::OpValue<Op>> app_write_announce_always(AppState& app, const AreaList& areas,
                                                                             Op&& op) {
  return accessor_detail::write(app, areas, op, accessor_detail::Rule::always, Wake::synced_areas, false);
}

}  // namespace quillory::desktop
