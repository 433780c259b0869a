// The tag commands: list, make, rename, colour, delete and merge tags.
#include "core/smart_stacks/smart_stack_tags.h"
#include "core/store/tags/tag_reads.h"
#include "core/store/tags/tag_rows.h"
#include "core/store/tags/tag_writes.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

// Answers the tag commands by unpacking the arguments and handing them to one store function
// inside app_read or app_write. Arguments are read first, so a bad one ends the command before the
// store is touched. Each write names the areas it may change, and that list has to grow with
// whatever the store function reaches, or pages showing the other areas would not hear of the
// change.
asio::awaitable<platform::Answer> cmd_tag_list(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return store_read_tags(s); });
  });
}

asio::awaitable<platform::Answer> cmd_tag_list_with_counts(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return store_read_tags_with_counts(s); });
  });
}

asio::awaitable<platform::Answer> cmd_ensure_tags(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(names, ipc_arg_string_list("ensure_tags", "names", call.payload));
  // The names are moved into the closure, which owns them when the body runs on a pool thread.
  QUILLORY_RUN(ctx, [names = std::move(*names)](AppState& app) {
    return app_write(app, {Area::tags}, [&](const Store& s) { return store_tags_ensure(s, names); });
  });
}

asio::awaitable<platform::Answer> cmd_tag_rename(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("tag_rename", "id", call.payload));
  QUILLORY_ARG(name, read_arg<std::string>("tag_rename", "newName", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), name = std::move(*name)](AppState& app) {
    // The retarget function goes along with the rename so that smart stacks naming the tag can
    // follow it in the same write, which is why stacks and settings are listed next to tags.
    return app_write(app, {Area::tags, Area::stacks, Area::settings},
                     [&](const Store& s) { return store_tag_rename(s, id, name, smart_stacks_retarget_tag); });
  });
}

asio::awaitable<platform::Answer> cmd_tag_set_color(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("tag_set_color", "id", call.payload));
  // The colour may be left out. The star further down unwraps only the argument result, so the
  // store function receives the optional itself, empty or not.
  QUILLORY_ARG(color, read_optional_arg<PaperColor>("tag_set_color", "color", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), color = *color](AppState& app) {
    return app_write(app, {Area::tags}, [&](const Store& s) { return store_tag_set_color(s, id, color); });
  });
}

asio::awaitable<platform::Answer> cmd_tag_delete(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("tag_delete", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    // Notes are listed too, since a deleted tag also disappears from the notes that carried it.
    return app_write(app, {Area::tags, Area::notes}, [&](const Store& s) { return store_tag_delete(s, id); });
  });
}

asio::awaitable<platform::Answer> cmd_tag_merge(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(from, ipc_arg_string_list("tag_merge", "fromIds", call.payload));
  QUILLORY_ARG(into, read_arg<std::string>("tag_merge", "intoId", call.payload));
  QUILLORY_RUN(ctx, [from = std::move(*from), into = std::move(*into)](AppState& app) {
    // A merge touches the most: the tags, the notes that carried them, and the smart stacks that
    // named them.
    return app_write(app, {Area::tags, Area::notes, Area::stacks, Area::settings},
                     [&](const Store& s) { return store_tag_merge(s, from, into, smart_stacks_retarget_tag); });
  });
}

}  // namespace quillory::desktop
