// The search and stream commands: full-text search and a stack's stream.
#include "core/search/search.h"
#include "core/store/stream/stream_query.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/payloads/args/search_args.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_search(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(query, ipc_arg_search_query("search", call.payload));
  // The body owns the parsed query, so it does not depend on the call's payload. The inner lambda
  // may refer to it, since app_read's result is returned from this same body.
  QUILLORY_RUN(ctx, [query = std::move(*query)](AppState& app) {
    return app_read(app, [&](const Store& s) { return store_search(s, query); });
  });
}

asio::awaitable<platform::Answer> cmd_stream_index(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(query, ipc_arg_stream_query("stream_index", call.payload));
  // Follows the same path as the search, with the query parsed before the store is read and owned
  // by the body.
  QUILLORY_RUN(ctx, [query = std::move(*query)](AppState& app) {
    return app_read(app, [&](const Store& s) { return stream_index_query(s, query); });
  });
}

}  // namespace quillory::desktop
