// The theme commands: import sessions, install, removal, references, the
// theme's folder and export.
#include "desktop/commands/themes/theme_commands.h"
#include "desktop/commands/themes/theme_import_open.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "core/export/export_file.h"
#include "core/ids/ulid.h"
#include "core/io/path_inside.h"
#include "core/themes/export/theme_export.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/themes/theme_catalog.h"
#include "core/themes/zip/theme_source.h"
#include "core/time/time.h"
#include "desktop/app/accessors.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/dialog_path.h"
#include "desktop/app/events.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/platform/file_handover.h"
#include "desktop/user_path/user_path.h"
#include "desktop/windows/window_access.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;

// Carries a theme from the picker to the themes folder and back out as a ZIP. An import takes two
// calls: picking opens a package and parks it in ThemeImports under a new ticket, then install or
// cancel takes it out by that ticket, with the mutex guarding the session and the generation
// number telling stale picks apart. A catalogue theme is recorded as added and not written to the
// folder. Paths from a dialog are checked before anything is read from or written to them, and
// refusals are built here from one sentence each.
template <class T>
Answer<T> refused(std::string_view sentence) {
  return std::unexpected(theme_package_error(sentence));
}

// Gives null when the handle holds no ThemeImports, so callers test the pointer before they use
// it.
std::shared_ptr<ThemeImports> imports_of(CommandContext& ctx) { return ctx.handle()->state<ThemeImports>(); }

}  // namespace

// Builds the preview and parks the package for a later install. The caller must read the
// generation before the dialog opens and pass it as seen, or an import ended in the meantime could
// not be noticed.
Answer<ThemeImportPick> theme_import_open(AppState& app, ThemeImports& imports, ThemePackage package,
                                          std::uint64_t seen) {
  auto themes_dir = state_themes_dir(app);
  if (!themes_dir) return std::unexpected(themes_dir.error());
  ThemeImportPick pick;
  // An unchanged catalogue theme is added by its id and writes no folder, so nothing can collide
  // and both flags stay false.
  if (!catalog_theme_of_package(package)) {
    pick.preview.built_in = theme_id_is_reserved(package.manifest.id);
    std::error_code ec;
    // A reserved id collides even with no folder on disk: a package called basic that is no
    // catalogue copy gets both flags true. With the error code passed, a failed look at the disk
    // counts as no collision and does not throw; the install applies the policy itself.
    pick.preview.collision =
        pick.preview.built_in || fs::exists(*themes_dir / package.manifest.id, ec);
  }
  // The manifest is copied, because the package itself moves into the session below.
  pick.preview.manifest = package.manifest;
  // The ticket is made before the lock is taken, so a failure here leaves an earlier session as it
  // was.
  auto ticket = new_ulid_at(time_now_ms());
  if (!ticket) return std::unexpected(internal_error());
  pick.ticket = *ticket;
  {
    std::lock_guard lock(imports.mutex);
    // The check shares one hold of the lock with the store below. If seen was 4 and the generation
    // is now 5, the imports of that time were ended while the user was choosing, and the package
    // is dropped.
    if (imports.generation.load() != seen) return refused<ThemeImportPick>("This theme import expired. Choose the theme again.");
    // This replaces any session already parked, so only the ticket of the latest pick can be
    // installed.
    imports.session = ThemeImportSession{*ticket, std::move(package)};
  }
  return pick;
}

asio::awaitable<platform::Answer> cmd_theme_pick_import(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(folder, read_arg<bool>("theme_pick_import", "folder", call.payload));
  auto shell = window_shell(*ctx.handle());
  // The decltype only names the result type and calls nothing, so a missing shell gives an empty
  // result of that type.
  const auto visible = shell ? shell->is_visible(call.window) : decltype(shell->is_visible(call.window)){};
  // The window counts as shown only when there is a shell, the question was answered and the
  // answer was yes.
  const bool shown = shell && visible && *visible;
  auto imports = imports_of(ctx);
  // Read before the dialog opens, so that a change during the choosing shows up later. The 0 is
  // never compared, since the body stops when there is no ThemeImports.
  const std::uint64_t seen = imports ? imports->generation.load() : 0;
  platform::DialogRequest request;
  request.window = call.window;
  request.title = "Import a theme";
  // The file filter makes sense only for picking a ZIP; a folder pick goes out without one.
  if (!*folder) {
    request.extensions = {"zip"};
    request.filter_name = "Theme ZIP";
  }
  QUILLORY_RUN(ctx, [shown, pick_folder = *folder, request = std::move(request), imports, seen,
                     dialogs = ctx.dialogs()](AppState& app) -> Answer<std::optional<ThemeImportPick>> {
    // Tested before the dialog is asked for, so a hidden window never brings one up.
    if (!shown) return std::unexpected(theme_package_error("Open Quillory before importing a theme."));
    if (!dialogs || !imports) return std::unexpected(internal_error());
    const auto answer = pick_folder ? dialogs->pick_folder(request) : dialogs->pick_file(request);
    // Closing the dialog is no failure: the page gets null.
    if (!answer) return std::nullopt;
    const auto local = dialog_path_to_local(*answer);
    const auto path = local ? check_user_path(*local) : std::nullopt;
    if (!path) return std::unexpected(theme_package_error("Choose a local theme folder or ZIP file."));
    // The path check vets where a link leads; a link picked in the dialog is
    // still read as the link it is, which a package may not be.
    std::string chosen = *local;
    while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    // With a slash at the end, lstat would follow the link and describe the folder behind it, so
    // "night-folder/" was cut to "night-folder" above. The size test there keeps a bare "/" whole.
    struct stat own {};
    const bool link = ::lstat(chosen.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    // A link is opened under its own path, so that the package reader meets the link and refuses
    // it; with the checked path it would see only the target.
    auto package = theme_source_open(link ? fs::path(chosen) : *path);
    if (!package) return std::unexpected(theme_command_error(package.error()));
    auto pick = theme_import_open(app, *imports, std::move(*package), seen);
    if (!pick) return std::unexpected(pick.error());
    return std::optional(std::move(*pick));
  });
}

asio::awaitable<platform::Answer> cmd_theme_install(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ticket, read_arg<std::string>("theme_install", "ticket", call.payload));
  QUILLORY_ARG(policy, read_arg<ThemeCollisionPolicy>("theme_install", "policy", call.payload));
  QUILLORY_RUN(ctx, [ticket = std::move(*ticket), policy = *policy, imports = imports_of(ctx)](AppState& app) -> Answer<ThemeEntry> {
    if (!imports) return std::unexpected(internal_error());
    std::optional<ThemeImportSession> session;
    {
      std::lock_guard lock(imports->mutex);
      // The session is taken out under the lock, so two calls with one ticket cannot both install
      // it. It is spent even if the install then fails, while a wrong ticket leaves it in place.
      if (imports->session && imports->session->ticket == ticket) session = std::exchange(imports->session, std::nullopt);
    }
    if (!session) return refused<ThemeEntry>("This import preview expired. Choose the theme again.");
    // The collision policy plays no part for a catalogue theme, and its entry goes back with empty
    // css and no metadata.
    if (const auto catalog = catalog_theme_of_package(session->package)) {
      auto added = state_theme_catalog_add(app, {*catalog});
      if (!added) return std::unexpected(added.error());
      app_state_emit(app, "themes-changed");
      return ThemeEntry{*catalog, theme_catalog_display_name(*catalog), "", {}, std::nullopt, false};
    }
    auto themes_dir = state_themes_dir(app);
    if (!themes_dir) return std::unexpected(themes_dir.error());
    // The session is local by now, so the files are written without holding the import lock.
    auto entry = state_theme_install(app, *themes_dir, std::move(session->package), policy);
    if (entry) app_state_emit(app, "themes-changed");
    return entry;
  });
}

asio::awaitable<platform::Answer> cmd_theme_cancel_import(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ticket, read_arg<std::string>("theme_cancel_import", "ticket", call.payload));
  // Declared outside the locked block, so that the package is destroyed after the mutex is free
  // again.
  std::optional<ThemeImportSession> dropped;
  if (auto imports = imports_of(ctx)) {
    std::lock_guard lock(imports->mutex);
    // Another ticket leaves the session alone, and the page gets null either way.
    if (imports->session && imports->session->ticket == *ticket) dropped = std::exchange(imports->session, std::nullopt);
  }
  co_return platform::Answer::of_value("null");
}

asio::awaitable<platform::Answer> cmd_theme_remove(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_remove", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) -> Answer<InstalledThemes> {
    // The id must be the catalogue's own spelling; one that the lookup turns into a different id
    // is handled as an installed theme.
    if (const auto catalog = catalog_theme_id(id); catalog && *catalog == id) {
      auto removed = state_theme_catalog_remove(app, id);
      if (!removed) return std::unexpected(removed.error());
      // False means that the theme was not in the added list. Returning here also skips the
      // themes-changed event.
      if (!*removed) return refused<InstalledThemes>("That theme is no longer added.");
    } else {
      auto themes_dir = state_themes_dir(app);
      if (!themes_dir) return std::unexpected(themes_dir.error());
      auto removed = state_theme_remove(app, *themes_dir, id);
      if (!removed) return std::unexpected(removed.error());
    }
    app_state_emit(app, "themes-changed");
    return appearance_installed_themes(app);
  });
}

asio::awaitable<platform::Answer> cmd_theme_references(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_references", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) { return state_theme_references(app, id); });
}

asio::awaitable<platform::Answer> cmd_theme_open_folder(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_open_folder", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), reveal = ctx.handle()->state<platform::FileHandover>()](
                        AppState& app) -> Answer<void> {
    // The id becomes part of a path below, so it is checked first. A reserved id is refused
    // without a look at the disk.
    if (!theme_id_is_valid(id) || theme_id_is_reserved(id)) {
      return refused<void>("Save a new theme before opening its folder.");
    }
    auto themes_dir = state_themes_dir(app);
    if (!themes_dir) return std::unexpected(themes_dir.error());
    auto package = theme_folder_read(*themes_dir / id);
    if (!package) return std::unexpected(theme_command_error(package.error()));
    // A folder called night whose manifest says other is not opened, because the id would then
    // stand for two different themes.
    if (package->manifest.id != id) return refused<void>("theme.json id does not match its folder.");
    std::error_code ec;
    // Both paths are resolved before they are compared, so a link in the themes folder that leads
    // elsewhere is seen where it really ends.
    const auto themes_real = fs::canonical(*themes_dir, ec);
    if (ec) return refused<void>("The themes folder could not be resolved.");
    const auto folder_real = fs::canonical(*themes_dir / id, ec);
    if (ec) return refused<void>("The theme folder could not be resolved.");
    if (!path_is_inside(folder_real, themes_real)) return refused<void>("The theme folder must be inside the installed themes.");
    // Only a folder is ever handed over: it is checked again just before.
    if (!reveal || !fs::is_directory(fs::symlink_status(folder_real, ec)) || reveal->open_folder(folder_real)) {
      // A true result from open_folder means that it failed, so a missing file manager, a path
      // that is no folder and a failed opening all end in this sentence.
      return refused<void>("The theme folder could not be opened.");
    }
    return {};
  });
}

asio::awaitable<platform::Answer> cmd_theme_export(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_export", "id", call.payload));
  QUILLORY_ARG(preview, read_optional_arg<std::vector<std::uint8_t>>("theme_export", "previewPng", call.payload));
  // Refused before the id is used for the suggested file name or for a path.
  if (!theme_id_is_valid(*id)) {
    co_return answer_of(Answer<bool>(std::unexpected(theme_package_error("Choose an installed theme."))));
  }
  platform::DialogRequest request;
  request.window = call.window;
  request.title = "Export theme";
  request.extensions = {"zip"};
  request.filter_name = "Theme ZIP";
  request.suggested_name = *id + ".zip";
  std::optional<std::string> preview_png;
  // A preview that is missing or null stays empty, and the export runs without one.
  if (*preview) preview_png = std::string((*preview)->begin(), (*preview)->end());
  QUILLORY_RUN(ctx, [id = std::move(*id), request = std::move(request), preview_png = std::move(preview_png),
                     dialogs = ctx.dialogs(), reveal = ctx.handle()->state<platform::FileHandover>()](
                        AppState& app) -> Answer<bool> {
    if (!dialogs) return std::unexpected(internal_error());
    auto themes_dir = state_themes_dir(app);
    if (!themes_dir) return std::unexpected(themes_dir.error());
    // The theme is checked and packed before the save dialog, so a theme
    // that cannot be exported is refused before the user picks a place.
    auto zip = core_theme_export_zip(*themes_dir, id, preview_png);
    if (!zip) return std::unexpected(theme_command_error(zip.error()));
    const auto answer = dialogs->save_file(request);
    // Closing the save dialog answers false, which the page can tell from a failure.
    if (!answer) return false;
    // The file may not exist yet: its folder passes the path check.
    const auto local = dialog_path_to_local(*answer);
    const fs::path chosen = local ? fs::path(*local) : fs::path();
    // For /home/me/out/basic.ZIP the folder /home/me/out is checked and the file name is joined to
    // the result. A path that ends in a slash has no file name and is refused.
    const auto folder = local && chosen.has_filename() ? check_user_path(chosen.parent_path().string()) : std::nullopt;
    const auto path = folder ? std::optional(*folder / chosen.filename()) : std::nullopt;
    std::string extension = path ? path->extension().string() : "";
    // Lower case serves the comparison alone, so basic.ZIP passes and keeps its name. The unsigned
    // char matters because tolower is undefined for negative values.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!path || extension != ".zip") return refused<bool>("Choose a local .zip file.");
    // Nothing is exported into the data folder or this PC's backup mirror,
    // as with every other export.
    if (auto allowed = app_read(app, [&](const Store& s) { return export_destination_check(s, *path); }); !allowed) {
      return std::unexpected(allowed.error());
    }
    if (auto exported = core_theme_export_write(*themes_dir, *zip, *path); !exported) {
      return std::unexpected(theme_command_error(exported.error()));
    }
    // As with open_folder, true means failure. The ZIP is already written and stays, which the
    // sentence tells the user.
    if (!reveal || reveal->reveal(*path)) {
      return refused<bool>("The theme was exported, but its folder could not be opened.");
    }
    return true;
  });
}

asio::awaitable<platform::Answer> cmd_installed_themes(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) { return appearance_installed_themes(app); });
}

}  // namespace quillory::desktop
