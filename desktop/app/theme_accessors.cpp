// Theme accessors: theme lock, store read side, the core operation, refresh.
#include "desktop/app/theme_accessors.h"

#include <mutex>

#include "core/settings/appearance_settings.h"
#include "core/store/stacks/stack_rows.h"
#include "core/themes/installed/themes_installed.h"
#include "core/themes/theme_catalog.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"
#include "desktop/app/first_paint.h"
#include "desktop/app/theme_shelf_marks.h"
#include "desktop/app/unflushed_log.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

constexpr std::string_view kLogAppearance = "quillory_desktop_lib::commands::appearance";

// Theme lock, read side, `op`, refresh on success, then "data-changed".
template <class T, class Op>
Answer<T> theme_write(AppState& app, Op&& op) {
  // Taken before the store slot and held until return, past the event. Code that took the two in
  // the opposite order could deadlock with this.
  std::unique_lock paint_lock(app.first_paint_lock);
  auto read = app.store.read_blocking();
  const Store* store = read.store();
  if (store == nullptr) return std::unexpected(no_store_error());
  Answer<T> result = op(*store);
  // Runs while the read guard is held, as the refresh requires, and before the event, so a window
  // opened in answer to it finds the new look.
  if (result) first_paint_refresh(app.first_paint, *store);
  // Let go before emitting, so that listeners do not run with the store slot held.
  read.release();
  if (result) emit_data_changed(app, {Area::appearance});
  return result;
}

}  // namespace

CommandError theme_package_error(std::string_view sentence) { return command_error_new("theme_package", sentence); }

CommandError theme_command_error(const CoreError& error) {
  // Only invalid_input becomes a theme_package error, with the core's detail as its sentence; the
  // other codes keep the common mapping.
  if (error.code() == ErrorCode::invalid_input) return theme_package_error(error.detail());
  return command_error_from_core(error);
}

// The slot is free again on return, so the path belongs to the store that was open during the call
// and not surely to a later one.
Answer<std::filesystem::path> state_themes_dir(AppState& app) {
  auto read = app.store.read_blocking();
  const Store* store = read.store();
  if (store == nullptr) return std::unexpected(no_store_error());
  return store_themes_dir(*store);
}

// The operation is empty on purpose: the refresh and the event in theme_write are the whole
// effect.
Answer<void> state_theme_reload(AppState& app) {
  return theme_write<void>(app, [](const Store&) -> Answer<void> { return {}; });
}

Answer<ThemeEntry> state_theme_install(AppState& app, const std::filesystem::path& themes_dir, ThemePackage package,
                                       ThemeCollisionPolicy policy) {
  // The operation ignores the store, yet with none open theme_write answers its error first and
  // nothing is installed.
  return theme_write<ThemeEntry>(app, [&](const Store&) -> Answer<ThemeEntry> {
    UnflushedFolders unflushed;
    auto installed = core_theme_install(themes_dir, std::move(package), policy, &unflushed);
    // Logged before the result is looked at, so folders noted by a failed install are reported
    // too.
    log_unflushed_folders(unflushed);
    if (!installed) return std::unexpected(theme_command_error(installed.error()));
    return std::move(*installed);
  });
}

// Removing a theme in use needs no case of its own: once its id no longer resolves, the refresh
// moves on to the next candidate or to "basic".
Answer<void> state_theme_remove(AppState& app, const std::filesystem::path& themes_dir, std::string_view id) {
  return theme_write<void>(app, [&](const Store&) -> Answer<void> {
    UnflushedFolders unflushed;
    auto removed = core_theme_remove(themes_dir, id, &unflushed);
    log_unflushed_folders(unflushed);
    if (!removed) return std::unexpected(theme_command_error(removed.error()));
    return {};
  });
}

Answer<std::vector<std::string>> state_theme_catalog_add(AppState& app, const std::vector<std::string>& ids) {
  return theme_write<std::vector<std::string>>(app, [&](const Store& s) -> Answer<std::vector<std::string>> {
    auto added = theme_catalog_add(s, ids);
    if (!added) return std::unexpected(command_error_from_core(added.error()));
    return std::move(*added);
  });
}

Answer<bool> state_theme_catalog_remove(AppState& app, std::string_view id) {
  // theme_write tests the Answer and not the bool inside it, so an answer of false still brings
  // the refresh and the event.
  return theme_write<bool>(app, [&](const Store& s) -> Answer<bool> {
    auto removed = theme_catalog_remove(s, id);
    if (!removed) return std::unexpected(command_error_from_core(removed.error()));
    return *removed;
  });
}

// Takes the theme lock and the store slot through state_theme_catalog_add, so the caller must not
// hold a guard of the slot. Ids that catalog_theme_id refuses are dropped without a word.
void state_record_worn_catalog_themes(AppState& app, const std::vector<std::string>& ids) {
  std::vector<std::string> catalog;
  for (const auto& id : ids) {
    if (catalog_theme_id(id)) catalog.push_back(id);
  }
  if (catalog.empty()) return;
  auto added = state_theme_catalog_add(app, catalog);
  if (!added) {
    log_warn(kLogState, "the catalog themes a stack from another PC wears were not added: " +
                            command_error_log_text(added.error()));
    return;
  }
  // Nothing was new, so the pages need no "themes-changed".
  if (added->empty()) return;
  std::string list;
  // The separator goes before each id but the first: "a" and "b" give "a, b".
  for (const auto& id : *added) list += (list.empty() ? "" : ", ") + id;
  log_info(kLogState, "added the catalog themes a stack from another PC wears: " + list);
  // The page lists its themes anew only when told; without this a stack that
  // arrived wearing the theme shows the fallback until the window reopens.
  app_state_emit(app, "themes-changed");
}

// For a caller that already has the store in hand: it takes no lock and sends no event itself, and
// a failure is only logged, so the caller carries on.
void state_add_worn_catalog_themes(const Store& store) {
  auto worn = theme_catalog_add_worn(store);
  if (!worn) {
    log_warn(kLogState, "the catalog themes the rows wear were not added: " +
                            command_error_log_text(command_error_from_core(worn.error())));
    return;
  }
  if (worn->empty()) return;
  std::string ids;
  for (const auto& id : *worn) ids += (ids.empty() ? "" : ", ") + id;
  log_info(kLogState, "added the catalog themes the rows wear: " + ids);
}

Answer<ThemeReferences> state_theme_references(AppState& app, std::string_view id) {
  // Both reads share one app_read, so the setting and the stacks come from the same store.
  return app_read(app, [&](const Store& s) -> Result<ThemeReferences> {
    QUILLORY_TRY_ASSIGN(AppearanceSettings appearance, appearance_settings_get(s));
    QUILLORY_TRY_ASSIGN(std::vector<Stack> stacks, store_stack_list(s, true));
    ThemeReferences refs;
    refs.app = appearance.theme == id;
    for (const Stack& stack : stacks) {
      // A stack without a theme of its own is not counted as a reference.
      if (stack.theme && *stack.theme == id) refs.stacks.push_back({stack.id, stack.name, stack.archived_at.has_value()});
    }
    return refs;
  });
}

Answer<InstalledThemes> appearance_installed_themes(AppState& app) {
  auto have = state_themes_dir_and_catalog(app);
  if (!have) return std::unexpected(std::move(have.error()));
  // Reading every package takes a while and may wait on a theme operation's
  // lock: done with the store slot released so it holds up no store change.
  InstalledThemes themes = themes_list_installed(have->themes_dir);
  // A theme that could not be loaded costs a warning, and the rest of the list is still answered.
  for (const SkippedTheme& skipped : themes.skipped) {
    log_warn(kLogAppearance, "the theme in themes/" + skipped.id + " was not loaded: " + skipped.problem);
  }
  // These ids were read before the folder was listed, so a change to the catalog in between is not
  // in them.
  themes.added = std::move(have->added);
  return themes;
}

}  // namespace quillory::desktop
