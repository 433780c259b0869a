// The theme editor's commands: begin, preview, save under a new id, cancel.
#include <utility>

#include "core/ids/ulid.h"
#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/ops/theme_install.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/validate/theme_package_validate.h"
#include "core/time/time.h"
#include "desktop/app/accessors.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/commands/themes/theme_commands.h"
#include "desktop/payloads/args/theme_args.h"
#include "desktop/windows/window_access.h"

namespace quillory::desktop {
namespace {

// Shared by begin, preview and save, so a ticket that no longer matches and a session overtaken
// while it was being built read the same to the user.
constexpr std::string_view kEditExpired = "This theme edit expired. Open the editor again.";

// Begin and preview use only the style sheet. Save uses only the candidate, which it renames and
// installs.
struct Applied {
  ThemePackage candidate;
  std::string preview_css;
};

// The candidate package (the edited manifest over the source's sheet and
// assets) and its preview style sheet.
Answer<Applied> theme_edit_apply(const ThemePackage& source, ThemeManifest edited) {
  // The id is fixed for the whole edit because it also picks the preview branch below: a changed
  // id could move a built-in theme's edit off its built-in sheet. Save takes the new id as a
  // separate argument and applies it afterwards.
  if (edited.id != source.manifest.id) {
    return std::unexpected(theme_package_error("Keep the source id while editing. Choose a new id when saving."));
  }
  // The sheet and assets are copied, so the session's source stays as it was and can serve the
  // next preview or a save.
  Applied out{ThemePackage{std::move(edited), source.css, source.assets}, {}};
  auto validated = theme_package_validate(out.candidate);
  if (!validated) return std::unexpected(theme_command_error(validated.error()));
  // For a built-in id the preview is the built-in sheet followed by the edited tokens, in that
  // order so that the tokens win where both set the same property at equal specificity. The
  // validated sheet is used only for other themes, but validation has to pass in both cases.
  if (const auto sheet = builtin_theme_css(out.candidate.manifest.id)) {
    // The font tokens are restored on a copy made for the preview. The candidate keeps the tokens
    // exactly as edited, and those are what save installs.
    ThemeManifest shown = out.candidate.manifest;
    auto [light, dark] = font_tokens_restore_builtin(shown.id, shown.tokens.light, shown.tokens.dark);
    shown.tokens.light = std::move(light);
    shown.tokens.dark = std::move(dark);
    out.preview_css = std::string(*sheet) + "\n" + theme_tokens_css(shown);
  } else {
    out.preview_css = std::move(validated->css);
  }
  return out;
}

}  // namespace

asio::awaitable<platform::Answer> cmd_theme_edit_begin(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_edit_begin", "id", call.payload));
  auto shell = window_shell(*ctx.handle());
  const auto visible = shell ? shell->is_visible(call.window) : decltype(shell->is_visible(call.window)){};
  // The shell has to exist, the visibility query has to succeed and its answer has to be true. A
  // failed query therefore counts as not shown.
  const bool shown = shell && visible && *visible;
  auto edits = ctx.handle()->state<ThemeEdits>();
  // Read before the work is queued, so a generation change while it waits or reads the theme is
  // noticed at the check under the lock.
  const std::uint64_t seen = edits ? edits->generation.load() : 0;
  QUILLORY_RUN(ctx, [id = std::move(*id), shown, edits, seen](AppState& app) -> Answer<ThemeEditTicket> {
    if (!shown) return std::unexpected(theme_package_error("Open Quillory before editing a theme."));
    if (!edits) return std::unexpected(internal_error());
    // Checked before the id is joined to the themes directory as a folder name below.
    if (!theme_id_is_valid(id)) return std::unexpected(theme_package_error("Choose a valid theme id."));
    ThemePackage source;
    if (theme_is_builtin(id)) {
      auto built = builtin_theme_package(id);
      if (!built) return std::unexpected(theme_command_error(built.error()));
      source = std::move(*built);
    } else {
      auto themes_dir = state_themes_dir(app);
      if (!themes_dir) return std::unexpected(themes_dir.error());
      auto read = theme_folder_read(*themes_dir / id);
      if (!read) return std::unexpected(theme_command_error(read.error()));
      // The folder name and the manifest id have to agree: a folder "dusk" whose theme.json says
      // "dawn" is refused, since the session would otherwise edit a theme other than the one asked
      // for.
      if (read->manifest.id != id) {
        return std::unexpected(theme_package_error("theme.json id does not match its folder."));
      }
      source = std::move(*read);
    }
    // Runs the unedited manifest through the same path as a preview. This gives the editor its
    // first style sheet and keeps a source that fails validation from becoming a session.
    auto applied = theme_edit_apply(source, source.manifest);
    if (!applied) return std::unexpected(applied.error());
    auto ticket = new_ulid_at(time_now_ms());
    if (!ticket) return std::unexpected(internal_error());
    // The manifest is copied into the answer here, before the source is moved into the session
    // below.
    ThemeEditTicket answer{*ticket, source.manifest, std::move(applied->preview_css)};
    // Declared outside the locked block so that the replaced session, with its whole package, is
    // destroyed after the mutex is released.
    std::optional<ThemeEditSession> dropped;
    {
      std::lock_guard lock(edits->mutex);
      if (edits->generation.load() != seen) return std::unexpected(theme_package_error(kEditExpired));
      // There is one session at a time. Beginning a second edit replaces the first, whose ticket
      // then gets the expired answer from preview and save.
      dropped = std::exchange(edits->session, ThemeEditSession{*ticket, std::move(source)});
    }
    return answer;
  });
}

asio::awaitable<platform::Answer> cmd_theme_edit_preview(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ticket, read_arg<std::string>("theme_edit_preview", "ticket", call.payload));
  QUILLORY_ARG(manifest, ipc_arg_theme_manifest("theme_edit_preview", call.payload));
  QUILLORY_RUN(ctx, [ticket = std::move(*ticket), manifest = std::move(*manifest),
                     edits = ctx.handle()->state<ThemeEdits>()](AppState&) -> Answer<ThemeCss> {
    if (!edits) return std::unexpected(internal_error());
    // Held while the preview is built, because the source is used by reference from the session
    // and a begin or cancel could otherwise replace it midway.
    std::lock_guard lock(edits->mutex);
    if (!edits->session || edits->session->ticket != ticket) return std::unexpected(theme_package_error(kEditExpired));
    // Each preview starts from the session's source and stores nothing back, so two previews in a
    // row do not add up: the second shows only its own manifest.
    auto applied = theme_edit_apply(edits->session->source, manifest);
    if (!applied) return std::unexpected(applied.error());
    return ThemeCss{std::move(applied->preview_css)};
  });
}

asio::awaitable<platform::Answer> cmd_theme_edit_save(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ticket, read_arg<std::string>("theme_edit_save", "ticket", call.payload));
  QUILLORY_ARG(manifest, ipc_arg_theme_manifest("theme_edit_save", call.payload));
  QUILLORY_ARG(new_id, read_arg<std::string>("theme_edit_save", "newId", call.payload));
  QUILLORY_RUN(ctx, [ticket = std::move(*ticket), manifest = std::move(*manifest), new_id = std::move(*new_id),
                     edits = ctx.handle()->state<ThemeEdits>()](AppState& app) -> Answer<ThemeEntry> {
    if (!edits) return std::unexpected(internal_error());
    // The session's mutex is the outermost lock of a save, before the theme lock.
    std::lock_guard lock(edits->mutex);
    if (!edits->session || edits->session->ticket != ticket) return std::unexpected(theme_package_error(kEditExpired));
    // Save builds from the manifest sent with this call, not from the last preview, so that
    // manifest must still carry the source id.
    auto applied = theme_edit_apply(edits->session->source, manifest);
    if (!applied) return std::unexpected(applied.error());
    auto renamed = theme_package_rename(std::move(applied->candidate), new_id);
    if (!renamed) return std::unexpected(theme_command_error(renamed.error()));
    // The first validation saw the package under its source id. The renamed package is what gets
    // installed, so it is validated again.
    if (auto checked = theme_package_validate(*renamed); !checked) {
      return std::unexpected(theme_command_error(checked.error()));
    }
    auto themes_dir = state_themes_dir(app);
    if (!themes_dir) return std::unexpected(themes_dir.error());
    auto entry = state_theme_install(app, *themes_dir, std::move(*renamed), ThemeCollisionPolicy::keep_both);
    if (!entry) return entry;
    // Reached only after a successful install. Any earlier failure leaves the session open, so the
    // same ticket can try again, for example with another id. A second save waiting on the mutex
    // with this ticket then finds no session and is answered as expired.
    edits->session.reset();
    app_state_emit(app, "themes-changed");
    return entry;
  });
}

asio::awaitable<platform::Answer> cmd_theme_edit_cancel(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ticket, read_arg<std::string>("theme_edit_cancel", "ticket", call.payload));
  std::optional<ThemeEditSession> dropped;
  if (auto edits = ctx.handle()->state<ThemeEdits>()) {
    std::lock_guard lock(edits->mutex);
    // A ticket that does not match leaves the current session alone, so a late cancel from an
    // older editor cannot end a newer edit. The answer is null either way.
    if (edits->session && edits->session->ticket == *ticket) dropped = std::exchange(edits->session, std::nullopt);
  }
  co_return platform::Answer::of_value("null");
}

}  // namespace quillory::desktop
