// One preview picture of the shelf, fetched on the shelf's own picture
// threads. The awaiting coroutine is suspended while its request waits for
// one of the four threads and while the transfer runs, so however slow the
// shelf, a picture holds no thread of the async runtime or of the blocking
// pool; it resumes on its own executor.
//
//   auto work = theme_shelf_picture_fetch(shelf, "night-dark-thumb.webp", seen);
//   auto bytes = co_await std::move(work);
//
// A request whose turn comes after the shelf was turned off (the generation
// moved past `seen`) or after the process began to stop is not sent, and
// answers NoConnection like a transfer that such a change ends. Only a weak
// reference to the shelf is kept while waiting: a shelf that goes away takes
// the requests still waiting with it. An exception of the transfer is
// rethrown in the coroutine.
//
// Threads: awaited from a coroutine on any executor.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "desktop/themes/theme_shelf_state.h"

namespace quillory::desktop {

using ShelfPicture = std::expected<std::string, ShelfFetchFailure>;

// The bytes of "img/screens/" + `name`, with the list time limit and the
// picture byte limit.
[[nodiscard]] asio::awaitable<ShelfPicture> theme_shelf_picture_fetch(std::weak_ptr<ThemeShelf> shelf,
                                                                      std::string name, std::uint64_t seen);

}  // namespace quillory::desktop
