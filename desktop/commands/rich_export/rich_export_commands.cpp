/*
 * Runs the page commands for exporting notes to a file and for copying one note in several forms.
 * An export goes through a blocking body that asks for the destination and renders the content, a
 * PDF print awaited in between when that format is chosen, and a second blocking body that saves.
 * One shared job carries path, bytes, counts and Vault session between these steps, and a failure
 * before the last one ends the command with nothing saved. Copying needs just one body.
 */
#include "desktop/commands/rich_export/rich_export_commands.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/rich_export/rich_export_accessors.h"
#include "desktop/commands/rich_export/rich_export_content.h"
#include "desktop/commands/rich_export/rich_export_path.h"
#include "desktop/platform/dialogs.h"
#include "desktop/rich_pdf/rich_pdf.h"

namespace quillory::desktop {
namespace {

// What the first body hands on: where to save and what.
struct PreparedExport {
  std::filesystem::path path;
  RichExportContent content;
};

// Puts the error into an otherwise empty Answer, so it takes the same route through answer_of as a
// failed save.
platform::Answer error_answer(CommandError error) { return answer_of(Answer<void>(std::unexpected(std::move(error)))); }

// Has three outcomes: an error, an empty optional for a cancelled dialog, or a job. The path is
// checked before the content is built, so a refused destination costs no store read and does not
// extend the Vault session.
Answer<std::optional<std::shared_ptr<PreparedExport>>> prepare(const std::shared_ptr<AppState>& app,
                                                               const std::shared_ptr<platform::Dialogs>& dialogs,
                                                               const platform::DialogRequest& request,
                                                               const ExportOptions& options) {
  using Out = std::optional<std::shared_ptr<PreparedExport>>;
  if (!app) return std::unexpected(no_store_error());
  const CommandError dialog_failed = command_error_new("export_failed", "The export dialog did not finish.");
  if (!dialogs) return std::unexpected(dialog_failed);
  std::optional<std::string> chosen;
  // An exception from the dialog becomes export_failed, the same answer as when there are no
  // dialogs at all, and does not leave this body.
  try {
    chosen = dialogs->save_file(request);
  } catch (...) {
    return std::unexpected(dialog_failed);
  }
  if (!chosen) return Out();
  auto path = rich_export_destination(*chosen, options.format);
  if (!path) {
    return std::unexpected(command_error_new("export_path", "Choose a local file with the selected export extension."));
  }
  auto content = export_rich_content(*app, options);
  if (!content) return std::unexpected(std::move(content.error()));
  return Out(std::make_shared<PreparedExport>(PreparedExport{std::move(*path), std::move(*content)}));
}

}  // namespace

asio::awaitable<platform::Answer> cmd_export_rich(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(options, ipc_arg_export_options("export_rich", call.payload));
  if (!rich_export_format_known(options->format)) {
    co_return error_answer(command_error_new("export_format", "Choose an export format."));
  }
  platform::DialogRequest request;
  request.window = call.window;
  request.title = "Export notes";
  request.extensions = {options->format};
  request.suggested_name = "Quillory." + options->format;
  request.filter_name = "Export file";

  // The captures are copies, so the blocking body does not lean on references into the call while
  // this coroutine is suspended.
  auto first = command_guard(ctx.runtime(), [app = ctx.app(), dialogs = ctx.dialogs(), request,
                                             options = *options] { return prepare(app, dialogs, request, options); });
  auto prepared = co_await std::move(first);
  if (!prepared) co_return error_answer(std::move(prepared.error()));
  // The outer layer held the error; an empty inner optional means the user cancelled, which is a
  // value and not a failure.
  if (!*prepared) co_return platform::Answer::of_value("null");
  std::shared_ptr<PreparedExport> job = std::move(**prepared);

  if (options->format == "pdf") {
    auto pdf_state = ctx.handle()->state<RichPdfState>();
    // The HTML leaves the job here and the PDF bytes take its place below. Counts, path and
    // session stay in the job, so the second body works the same for each format.
    SecretBytes html = std::move(job->content.content);
    if (!pdf_state) co_return error_answer(command_error_new("pdf_failed", "Quillory could not create this PDF. Please try HTML export."));
    auto render = rich_pdf_render(ctx.runtime(), pdf_state, std::move(html), options->include_vault);
    auto pdf = co_await std::move(render);
    if (!pdf) co_return error_answer(std::move(pdf.error()));
    job->content.content = std::move(*pdf);
  }

  // Shares the job with the coroutine. The session in it stays alive until the save, which needs
  // it when Vault entries were opened.
  auto second = command_guard(ctx.runtime(), [app = ctx.app(), job]() -> Answer<RichExportCounts> {
    if (!app) return std::unexpected(no_store_error());
    SecretBytes bytes = std::move(job->content.content);  // zeroed when this body ends, whatever the outcome
    auto saved = state_export_rich_save(*app, job->path, bytes.span(), job->content.session);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return RichExportCounts{job->content.exported, job->content.omitted};
  });
  auto saved = co_await std::move(second);
  co_return answer_of(saved);
}

asio::awaitable<platform::Answer> cmd_copy_note_formats(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(note_id, read_arg<std::string>("copy_note_formats", "noteId", call.payload));
  QUILLORY_ARG(palette, read_optional_arg<std::vector<std::string>>("copy_note_formats", "palette", call.payload));
  QUILLORY_RUN(ctx, [note_id = std::move(*note_id), palette = std::move(*palette)](AppState& app) {
    return state_copy_note_formats(app, note_id, palette);
  });
}

}  // namespace quillory::desktop
