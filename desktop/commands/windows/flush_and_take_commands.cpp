// The main page's window commands: the flush acknowledgement, quitting, and
// taking the note to open and the text files waiting for the import screen.
#include "core/json/json_writer.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/windows/window_commands.h"
#include "desktop/launch/launch.h"
#include "desktop/open_note/open_note.h"
#include "desktop/windows/main_window_close.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_flush_done(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::uint64_t>("flush_done", "id", call.payload));
  if (auto state = ctx.handle()->state<MainWindowState>()) (void)main_window_flush_ack(*state, call.window, *id);
  co_return platform::Answer::of_value("null");
}

// Starts the same quit as the tray's Quit (the page is flushed first) and
// answers at once; the exit follows.
asio::awaitable<platform::Answer> cmd_app_quit(CommandContext& ctx, Call& call) {
  if (call.window == kMainWindowLabel) app_quit(ctx.handle());
  co_return platform::Answer::of_value("null");
}

asio::awaitable<platform::Answer> cmd_take_open_note(CommandContext& ctx, Call& call) {
  std::optional<std::string> id;
  if (auto pending = ctx.handle()->state<PendingOpenNote>()) id = pending->take(call.window);
  JsonWriter w;
  if (id) {
    w.string(*id);
  } else {
    w.null();
  }
  co_return platform::Answer::of_value(w.take());
}

asio::awaitable<platform::Answer> cmd_take_open_files(CommandContext& ctx, Call& call) {
  std::vector<std::string> files;
  if (auto queue = ctx.handle()->state<OpenFilesQueue>()) files = queue->take(call.window);
  JsonWriter w;
  w.begin_array();
  for (const auto& f : files) w.string(f);
  w.end_array();
  co_return platform::Answer::of_value(w.take());
}

}  // namespace quillory::desktop
