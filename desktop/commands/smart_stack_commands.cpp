// The smart stack commands: list, save, remove and a smart stack's notes.
#include <algorithm>

#include "core/smart_stacks/smart_stack_index.h"
#include "core/smart_stacks/smart_stack_store.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/payloads/args/smart_stack_args.h"

namespace quillory::desktop {

// Returns only the `stack` part of each stored record, in the order smart_stack_list gave them. No
// records means an empty vector, not an error.
asio::awaitable<platform::Answer> cmd_smart_stack_list(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) -> Result<std::vector<SmartStack>> {
      QUILLORY_TRY_ASSIGN(auto stored, smart_stack_list(s));
      std::vector<SmartStack> out;
      out.reserve(stored.size());
      for (auto& one : stored) out.push_back(std::move(one.stack));
      return out;
    });
  });
}

// The id is optional here, unlike in the index and remove commands. It is passed on just as it was
// read, so smart_stack_upsert alone decides what a missing one means.
asio::awaitable<platform::Answer> cmd_smart_stack_save(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_optional_arg<std::string>("smart_stack_save", "id", call.payload));
  QUILLORY_ARG(input, ipc_arg_smart_stack_input("smart_stack_save", call.payload));
  // The closure owns both arguments, so the inner lambda can capture them by reference.
  QUILLORY_RUN(ctx, [id = std::move(*id), input = std::move(*input)](AppState& app) {
    return app_write(
        app, {Area::settings},
        [&](const Store& s) -> Result<SmartStack> {
          QUILLORY_TRY_ASSIGN(auto saved, smart_stack_upsert(s, id, input));
          // The explicit move matters: returning a member of a local by name would copy it.
          return std::move(saved.stack);
        },
        Wake::on_success);
  });
}

asio::awaitable<platform::Answer> cmd_smart_stack_index(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("smart_stack_index", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    const DateTime now = time_now_local();  // the period is measured from when the command ran
    // The clock is read once outside the query, so the whole read measures from one instant.
    return app_read(app, [&](const Store& s) { return smart_stack_index_query(s, id, now); });
  });
}

asio::awaitable<platform::Answer> cmd_smart_stack_remove(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("smart_stack_remove", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    // A removal is announced under settings, the same area a save uses.
    return app_write(app, {Area::settings}, [&](const Store& s) { return smart_stack_delete(s, id); },
                     Wake::on_success);
  });
}

}  // namespace quillory::desktop
