// The theme shelf commands.
#include "desktop/commands/themes/theme_shelf_commands.h"

#include <cstdint>
#include <vector>

#include "core/themes/ids/theme_ids.h"
#include "core/themes/package/theme_asset_check.h"
#include "core/themes/theme_catalog.h"
#include "core/themes/validate/theme_package_validate.h"
#include "core/themes/zip/theme_source.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"
#include "desktop/app/theme_accessors.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/app/theme_shelf_marks.h"
#include "desktop/commands/themes/theme_import_open.h"
#include "desktop/logging/log.h"
#include "desktop/themes/shelf_picture_fetch.h"
#include "desktop/themes/theme_shelf_state.h"

namespace quillory::desktop {
namespace {

constexpr std::string_view kLogShelfCommands = "quillory_desktop_lib::commands::theme_shelf";

// Used as the fallback for a failed fetch and as the whole answer when the list arrived but could
// not be read.
CommandError list_error() {
  return command_error_new("theme_shelf_list", "The theme shelf's list didn't come through. Try again later.");
}
CommandError thumb_error() { return command_error_new("theme_shelf_thumb", "That theme's picture didn't load."); }
CommandError download_error() {
  return command_error_new("theme_shelf_download", "That theme didn't download correctly. Try again.");
}
// Answered both when the switch is off at the start and when the shelf is turned off while a
// request is under way.
CommandError off_error() {
  return command_error_new("theme_shelf_off", "Theme shelf is off. Turn it on in Settings > Appearance.");
}

// May be null when the handle has no such state, so each caller tests it before use.
std::shared_ptr<ThemeShelf> shelf_of(CommandContext& ctx) { return ctx.handle()->state<ThemeShelf>(); }

// A shell without the shelf's state cannot reach the shelf.
CommandError no_shelf_error() { return theme_shelf_error(ShelfFetchFailure::no_connection, internal_error()); }

}  // namespace

Answer<void> theme_shelf_require_on(AppState& app) {
  auto on = state_theme_shelf_enabled(app);
  if (!on) return std::unexpected(on.error());
  if (!*on) return std::unexpected(off_error());
  return {};
}

QUILLORY_HANDLER(cmd_theme_shelf_list) {
  (void)call;
  QUILLORY_RUN(ctx, [shelf = shelf_of(ctx)](AppState& app) -> Answer<std::vector<ShelfTheme>> {
    if (auto on = theme_shelf_require_on(app); !on) return std::unexpected(on.error());
    if (!shelf) return std::unexpected(no_shelf_error());
    // The generation ties this request to the shelf as it was at the start. The same number goes
    // to the fetch and to the replace, so a list fetched before a turn-off is not stored after it.
    const std::uint64_t seen = shelf->generation.load();
    auto bytes =
        theme_shelf_fetch(*shelf, kThemeShelfIndexPath, shelf->list_time_limit, theme_shelf::kMaxListBytes, seen);
    // Tested before the general failure branch, so a fetch cut short by turning the shelf off is
    // answered as off and is not logged as a failed download.
    if (!bytes && shelf->generation.load() != seen) return std::unexpected(off_error());
    if (!bytes) {
      log_warn(kLogThemeShelf,
               "the theme shelf's list was not read: " + std::string(shelf_fetch_failure_text(bytes.error())));
      return std::unexpected(theme_shelf_error(bytes.error(), list_error()));
    }
    // The bytes arrived but may not be a usable list. The detailed reason goes to the log, while
    // the page gets the general list error.
    auto entries = theme_shelf_list_read(*bytes);
    if (!entries) {
      log_warn(kLogThemeShelf, "the theme shelf's list was refused: " + entries.error());
      return std::unexpected(list_error());
    }
    // The list is stored before it is answered. A refusal here means the shelf changed during the
    // fetch, so the entries are dropped instead of shown.
    if (!theme_shelf_list_replace(*shelf, *entries, seen)) return std::unexpected(off_error());
    return theme_shelf_marks(app, *entries);
  });
}

namespace {

// The steps of theme_shelf_thumb. Only the shelf-on check and the picture
// check run on the blocking pool, each briefly: a cached picture is answered
// straight from the cache, and a download waits for one of the shelf's four
// picture threads without holding a thread of either pool. The dialog asks
// for every picture at once, so on a slow or stalled shelf the other
// commands of every window still find the pool free.
asio::awaitable<Answer<RawBytes>> shelf_thumb(CommandContext& ctx, std::string id, ShelfMode mode) {
  auto on_work = command_guard(ctx.runtime(), [app = ctx.app()]() -> Answer<void> {
    if (!app) return std::unexpected(no_store_error());
    return theme_shelf_require_on(*app);
  });
  auto on = co_await std::move(on_work);
  if (!on) co_return std::unexpected(on.error());
  // Held weakly across the awaits so that a waiting picture does not keep the shelf alive. Each
  // later use locks it again and treats a missing shelf as turned off.
  const std::weak_ptr<ThemeShelf> weak = shelf_of(ctx);
  std::uint64_t seen = 0;
  std::string entry_id;
  {
    const auto shelf = weak.lock();
    if (!shelf) co_return std::unexpected(no_shelf_error());
    // Read before the cache lookup and the download, and compared again after the fetch and when
    // the picture is kept.
    seen = shelf->generation.load();
    auto entry = theme_shelf_entry(*shelf, id);
    if (!entry) co_return std::unexpected(entry.error());
    // A cached picture skips the check below, because this path stores a picture only after it has
    // passed.
    if (auto cached = theme_shelf_picture_cached(*shelf, entry->id, mode)) co_return RawBytes{std::move(*cached)};
    entry_id = std::move(entry->id);
  }
  // The same name selects the picture to fetch and, behind "images/", the path given to the asset
  // check, so both refer to the same entry and mode.
  const std::string name = theme_shelf_picture_name(entry_id, mode);
  auto fetch_work = theme_shelf_picture_fetch(weak, name, seen);
  auto fetched = co_await std::move(fetch_work);
  // A request the shelf's turning off ended, or never sent, is answered as off.
  const auto turned_off = [&weak, seen] {
    const auto shelf = weak.lock();
    return !shelf || shelf->generation.load() != seen;
  };
  if (!fetched && turned_off()) co_return std::unexpected(off_error());
  if (!fetched) co_return std::unexpected(theme_shelf_error(fetched.error(), thumb_error()));

  auto check_work = command_guard(ctx.runtime(), [picture = std::move(*fetched), name]() mutable -> Answer<std::string> {
    try {
      // A picture that fails the check and a check that throws both end as the thumb error, so no
      // exception leaves the work.
      if (!theme_asset_validate("images/" + name, picture)) return std::unexpected(thumb_error());
    } catch (...) {
      return std::unexpected(thumb_error());
    }
    return std::move(picture);
  });
  auto checked = co_await std::move(check_work);
  if (!checked) co_return std::unexpected(checked.error());
  const auto shelf = weak.lock();
  // Kept before the next line moves the bytes into the answer. If the shelf has gone or refuses
  // the picture for this generation, the picture is not answered either, even though it downloaded
  // and passed its check.
  if (!shelf || !theme_shelf_picture_keep(*shelf, entry_id, mode, *checked, seen)) co_return std::unexpected(off_error());
  co_return RawBytes{std::move(*checked)};
}

}  // namespace

// The picture is answered as raw bytes (the page gets an ArrayBuffer). A
// request under way ends as soon as the shelf is turned off, since its
// picture would not be kept anyway.
QUILLORY_HANDLER(cmd_theme_shelf_thumb) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_shelf_thumb", "id", call.payload));
  QUILLORY_ARG(mode, read_arg<ShelfMode>("theme_shelf_thumb", "mode", call.payload));
  // The inner coroutine keeps a reference to the context, so it is awaited here and finishes
  // before this handler returns.
  auto work = shelf_thumb(ctx, std::move(*id), *mode);
  auto answer = co_await std::move(work);
  co_return answer_of(std::move(answer));
}

QUILLORY_HANDLER(cmd_theme_shelf_prepare) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_shelf_prepare", "id", call.payload));
  auto imports = ctx.handle()->state<ThemeImports>();
  // Read before the work is queued, so the import session is judged against the state at the time
  // of the request, however long the download takes.
  const std::uint64_t seen_imports = imports ? imports->generation.load() : 0;
  QUILLORY_RUN(ctx, [shelf = shelf_of(ctx), imports, seen_imports,
                     id = std::move(*id)](AppState& app) -> Answer<ThemeImportPick> {
    if (auto on = theme_shelf_require_on(app); !on) return std::unexpected(on.error());
    if (!shelf) return std::unexpected(no_shelf_error());
    auto entry = theme_shelf_entry(*shelf, id);
    if (!entry) return std::unexpected(entry.error());
    // Refused before anything is downloaded.
    if (theme_id_is_reserved(entry->id)) {
      return std::unexpected(
          command_error_new("theme_shelf_download", "That theme comes with Quillory, so there's nothing to download."));
    }
    // Turning the shelf off does not stop a download under way: it still
    // ends in an import session. Only the process stopping does.
    auto bytes =
        theme_shelf_fetch(*shelf, theme_shelf_package_path(entry->id), shelf->package_time_limit, entry->bytes);
    if (!bytes) {
      log_warn(kLogThemeShelf, "the theme " + entry->id + " did not download: " +
                                   std::string(shelf_fetch_failure_text(bytes.error())));
      return std::unexpected(theme_shelf_error(bytes.error(), download_error()));
    }
    // The order matters: the raw bytes are checked against the list entry first, then opened as a
    // package, then validated, and only then compared by id. Each step relies on the one before
    // it, and a failure at any of them opens no import session.
    if (auto checked = theme_shelf_download_check(*entry, *bytes); !checked) return std::unexpected(checked.error());
    auto package = theme_source_inspect(*bytes);
    if (!package) return std::unexpected(theme_command_error(package.error()));
    if (auto valid = theme_package_validate(*package); !valid) {
      return std::unexpected(theme_command_error(valid.error()));
    }
    // A valid package can still be the wrong one: an entry "dusk" whose download holds a theme
    // "dawn" is refused, so the user does not import something other than what they picked.
    if (package->manifest.id != entry->id) {
      log_warn(kLogShelfCommands, "the theme " + entry->id + " downloaded as a package of another id");
      return std::unexpected(download_error());
    }
    if (!imports) return std::unexpected(internal_error());
    return theme_import_open(app, *imports, std::move(*package), seen_imports);
  });
}

QUILLORY_HANDLER(cmd_theme_shelf_add) {
  QUILLORY_ARG(id, read_arg<std::string>("theme_shelf_add", "id", call.payload));
  QUILLORY_RUN(ctx, [shelf = shelf_of(ctx), id = std::move(*id)](AppState& app) -> Answer<void> {
    if (auto on = theme_shelf_require_on(app); !on) return std::unexpected(on.error());
    if (!shelf) return std::unexpected(no_shelf_error());
    auto entry = theme_shelf_entry(*shelf, id);
    if (!entry) return std::unexpected(entry.error());
    // Only ids known to the catalogue get past this point. Nothing is downloaded here, unlike in
    // prepare.
    const auto catalog = catalog_theme_id(entry->id);
    if (!catalog) {
      return std::unexpected(
          command_error_new("theme_shelf_unknown", "Only a theme that comes with Quillory can be added this way."));
    }
    auto added = state_theme_catalog_add(app, {*catalog});
    if (!added) return std::unexpected(added.error());
    // An empty result is still a success, but nothing was added, so the windows are not told to
    // reload their themes.
    if (!added->empty()) app_state_emit(app, "themes-changed");
    return {};
  });
}

QUILLORY_HANDLER(cmd_set_theme_shelf_enabled) {
  QUILLORY_ARG(enabled, read_arg<bool>("set_theme_shelf_enabled", "enabled", call.payload));
  QUILLORY_RUN(ctx, [shelf = shelf_of(ctx), enabled = *enabled](AppState& app) -> Answer<bool> {
    auto saved = state_theme_shelf_set(app, enabled);
    // The shelf's state is dropped only once the off setting has been saved. If saving fails, the
    // shelf stays as it was, and turning it on forgets nothing. Saving first also means that a
    // command starting after the state is dropped already meets the off check.
    if (saved && !*saved && shelf) theme_shelf_forget(*shelf);
    return saved;
  });
}

QUILLORY_HANDLER(cmd_theme_shelf_enabled) {
  (void)call;
  // Reads the stored setting alone, so it answers even when the handle has no shelf state.
  QUILLORY_RUN(ctx, [](AppState& app) { return state_theme_shelf_enabled(app); });
}

}  // namespace quillory::desktop
