#include "desktop/themes/shelf_picture_fetch.h"

#include <exception>
#include <optional>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace quillory::desktop {

namespace {

// Runs on a picture thread. The shelf is used by reference: its destructor
// joins these threads before any of its members go.
ShelfPicture fetch_now(ThemeShelf& shelf, const std::string& name, std::uint64_t seen) {
  if (shelf.stop.load() || shelf.generation.load() != seen) return std::unexpected(ShelfFetchFailure::no_connection);
  return theme_shelf_fetch(shelf, "img/screens/" + name, shelf.list_time_limit, kShelfPictureMaxBytes, seen);
}

}  // namespace

asio::awaitable<ShelfPicture> theme_shelf_picture_fetch(std::weak_ptr<ThemeShelf> shelf, std::string name,
                                                        std::uint64_t seen) {
  asio::thread_pool* threads = nullptr;
  ThemeShelf* raw = nullptr;
  if (auto held = shelf.lock()) {
    threads = &theme_shelf_picture_threads(*held);
    raw = held.get();
  }
  if (threads == nullptr) co_return std::unexpected(ShelfFetchFailure::no_connection);
  // The request waits in the threads' queue, which the shelf owns; a job
  // that runs at all runs before the shelf's destructor has joined them.
  auto initiate = [threads, raw, name = std::move(name), seen](auto handler) mutable {
    asio::post(*threads, [handler = std::move(handler), raw, name = std::move(name), seen]() mutable {
      std::exception_ptr failed;
      std::optional<ShelfPicture> picture;
      try {
        picture.emplace(fetch_now(*raw, name, seen));
      } catch (...) {
        failed = std::current_exception();
      }
      auto home = asio::get_associated_executor(handler);
      asio::post(home, [handler = std::move(handler), failed, picture = std::move(picture)]() mutable {
        std::move(handler)(failed, std::move(picture));
      });
    });
  };
  // Named before it is awaited: g++ 12 may destroy a temporary of a co_await
  // expression twice.
  auto op = asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, std::optional<ShelfPicture>)>(
      std::move(initiate), asio::use_awaitable);
  auto picture = co_await std::move(op);
  co_return std::move(*picture);
}

}  // namespace quillory::desktop
