// One Claude request, from its payload bytes to its answer: finds AppState,
// reads the Claude connection switch (off: connection_off), records the time
// of the request, reads the request and runs its tool. Refusals come in the
// wire format's order of precedence; a request refused before the switch
// (no_store, or the switch unreadable) does not count as asked.
//
// Threads: the blocking pool only; get_selection waits up to 5 seconds for
// the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "desktop/app/app_handle.h"
#include "desktop/pipe/wire/pipe_wire.h"

namespace quillory::desktop {

[[nodiscard]] PipeReply pipe_request_dispatch(const std::shared_ptr<AppHandle>& handle,
                                              std::span<const std::uint8_t> payload);

}  // namespace quillory::desktop
