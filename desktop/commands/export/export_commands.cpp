/*
 * Exports one stack to a text file at a place the user picks. The handler reads the stack id and
 * builds the dialog request, then moves both into one closure that does the rest in order: ask,
 * turn the answer into a local path, check the destination, write. Each step ends the command
 * early on its own outcome, so nothing is written before the path has passed its checks.
 */
#include "desktop/commands/export/export_commands.h"

#include "core/export/text_export.h"
#include "desktop/app/dialog_path.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/payloads/answers/import_export_answers.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

CommandError export_path_error() {
  return command_error_new("export_path", "Choose a .txt file on a local drive or file share.");
}

CommandError export_failed_error() {
  return command_error_new(
      "export_failed",
      "Export did not finish. Check the destination and try again. Choose a new file if this is an original import "
      "source. If either export file was written, keep the pair together and check the import preview before using "
      "it.");
}

// The destination usually does not exist yet, so the path checks apply to
// its folder; the file name is put back on the folder they resolved.
std::optional<std::filesystem::path> destination_of(std::string_view text) {
  // The length is checked first, so an oversized answer is never parsed as a path.
  if (text.size() > kUserPathMaxBytes) return std::nullopt;
  const std::filesystem::path given(text);
  // A relative path would depend on the process's working directory, and "/tmp/" has no file name
  // to put back on the folder.
  if (!given.is_absolute() || !given.has_filename() || !path_has_txt_extension(given)) return std::nullopt;
  auto folder = check_user_path(given.parent_path().string());
  if (!folder) return std::nullopt;
  // If /home/a/link resolves to /data, then /home/a/link/Out.txt becomes /data/Out.txt.
  return *folder / given.filename();
}

}  // namespace

asio::awaitable<platform::Answer> cmd_export_stack_text(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("export_stack_text", "stackId", call.payload));
  platform::DialogRequest request{.window = call.window,
                                  .title = "Export stack as text",
                                  .extensions = {"txt"},
                                  .suggested_name = "Quillory.txt",
                                  .filter_name = "Text files"};
  QUILLORY_RUN(ctx, [dialogs = ctx.dialogs(), request = std::move(request),
                     stack_id = std::move(*stack_id)](AppState& app) -> Answer<std::optional<ExportCounts>> {
    if (!dialogs) return std::nullopt;
    const std::optional<std::string> answer = dialogs->save_file(request);
    if (!answer) return std::nullopt;
    const std::optional<std::string> local = dialog_path_to_local(*answer);
    if (!local) return std::unexpected(export_path_error());
    const auto destination = destination_of(*local);
    if (!destination) return std::unexpected(export_path_error());
    // The store is read only once the dialog has closed and the path is accepted, so a user who
    // takes long to choose does not hold up a read.
    auto counts = app_read(app, [&](const Store& s) { return export_to_file(s, stack_id, *destination); });
    // The underlying error is dropped here; the page gets the one general sentence.
    if (!counts) return std::unexpected(export_failed_error());
    return ExportCounts{.exported = counts->exported, .omitted_vault = counts->omitted_vault};
  });
}

}  // namespace quillory::desktop
