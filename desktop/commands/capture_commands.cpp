// The capture commands: the neighbour colour and detection of a capture,
// quick capture (count, commit and reading a dropped file), smart paste and showing a path in the
// file manager.
#include "core/capture/quick_capture.h"
#include "core/capture/smart_paste.h"
#include "core/detection/capture.h"
#include "desktop/app/capture_accessors.h"
#include "desktop/commands/capture_file_read.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/payloads/args/capture_args.h"
#include "desktop/platform/file_handover.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

// Bodies that call the core without the store still look the state up, so
// they answer no_store like every other body when it was never registered.
template <class T>
Answer<T> from_core(Result<T>&& r) {
  // Turns a core error into the form the page gets. The result is taken as an rvalue, so a value
  // such as a long converted text is moved out, not copied.
  if (!r) return std::unexpected(command_error_from_core(r.error()));
  return std::move(*r);
}

}  // namespace

asio::awaitable<platform::Answer> cmd_capture_neighbor_color(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_optional_arg<std::string>("capture_neighbor_color", "stackId", call.payload));
  // The dereference takes off only the wrapper of the argument read. What moves into the body is
  // still an optional, so a call without a stack reaches the accessor as an empty one.
  QUILLORY_RUN(ctx, [stack_id = std::move(*stack_id)](AppState& app) {
    return state_capture_neighbor_color(app, stack_id);
  });
}

asio::awaitable<platform::Answer> cmd_capture_detect(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(html, read_arg<std::string>("capture_detect", "html", call.payload));
  QUILLORY_ARG(options, ipc_arg_detect_options("capture_detect", call.payload));
  QUILLORY_RUN(ctx, [html = std::move(*html), options = std::move(*options)](AppState&) {
    // Without options in the payload a default KindSwitches decides which kinds are looked for, so
    // leaving them out is not an error.
    const KindSwitches switches = options ? options->enabled : KindSwitches{};
    return from_core(capture_detect_text(html, switches));
  });
}

asio::awaitable<platform::Answer> cmd_quick_capture_count(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(text, read_arg<std::string>("quick_capture_count", "text", call.payload));
  // Works on the text alone and writes nothing, so it can be asked again and again before the
  // commit, and no event follows it.
  QUILLORY_RUN(ctx, [text = std::move(*text)](AppState&) {
    return from_core(quick_capture_count_notes(text));
  });
}

asio::awaitable<platform::Answer> cmd_quick_capture_commit(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("quick_capture_commit", "stackId", call.payload));
  QUILLORY_ARG(text, read_arg<std::string>("quick_capture_commit", "text", call.payload));
  // Each entry may be null, which gives a note without a chosen colour its place in the list and
  // keeps the later colours from moving up.
  QUILLORY_ARG(colors, read_arg<std::vector<std::optional<PaperColor>>>("quick_capture_commit", "colors",
                                                                               call.payload));
  QUILLORY_ARG(vaulted, read_arg<bool>("quick_capture_commit", "vaulted", call.payload));
  QUILLORY_RUN(ctx, [stack_id = std::move(*stack_id), text = std::move(*text),
                                    colors = std::move(*colors), vaulted = *vaulted](AppState& app)
                                       -> Answer<std::uint32_t> {
    // Refused before app_write, so a vaulted capture neither writes a note nor announces a change.
    // The flag is still a required argument, and only false gets past this point.
    if (vaulted) {
      return std::unexpected(
          command_error_from_core(CoreError::invalid_input("use import to choose how possible secrets are stored")));
    }
    // Both areas are named in one write, so pages that show notes and pages that show tags hear of
    // the same commit.
    return app_write(app, {Area::notes, Area::tags},
                     [&](const Store& s) { return quick_capture_commit_notes(s, stack_id, text, colors); });
  });
}

asio::awaitable<platform::Answer> cmd_smart_paste(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(text, read_arg<std::string>("smart_paste", "text", call.payload));
  QUILLORY_RUN(ctx, [text = std::move(*text)](AppState&) {
    // The converted text goes back to the caller and nothing is stored here.
    return from_core(smart_paste_convert(text));
  });
}

asio::awaitable<platform::Answer> cmd_quick_capture_read(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(path, read_arg<std::string>("quick_capture_read", "path", call.payload));
  // The path is moved into the body and the file is read there, so a slow drive does not hold up
  // the thread that took the call.
  QUILLORY_RUN(ctx, [path = std::move(*path)](AppState&) { return capture_text_file_read(path); });
}

asio::awaitable<platform::Answer> cmd_smart_reveal_path(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(path, read_arg<std::string>("smart_reveal_path", "path", call.payload));
  // The handover is looked up while ctx is at hand and travels with the body; it may be null,
  // which is dealt with below.
  QUILLORY_RUN(ctx, [path = std::move(*path),
                     handover = ctx.handle()->state<platform::FileHandover>()](AppState&) -> Answer<void> {
    // From here on only the path the check answered is used, never the text the page sent.
    const auto shown = reveal_path_check(path);
    if (!shown) {
      return std::unexpected(command_error_new("invalid_path", "This path cannot be shown in the file manager."));
    }
    // Only ever shown, never opened: the path may name a script or a launcher.
    if (!handover || handover->reveal(*shown)) {
      return std::unexpected(command_error_new("path_unavailable", "Could not show this path in the file manager."));
    }
    return {};
  });
}

}  // namespace quillory::desktop
