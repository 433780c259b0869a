/*
 * Works out the look of the next window and keeps it behind a mutex. The refresh gathers theme ids
 * in order of preference, the current stack's before the app's own, and takes the first that
 * resolves. The slot is written once at the end, so a snapshot taken meanwhile is the previous one
 * and not a half-built one.
 */
#include "desktop/app/first_paint.h"

#include <algorithm>
#include <vector>

#include "core/themes/ids/theme_ids.h"
#include "core/themes/installed/themes_installed.h"
#include "core/themes/theme_catalog.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/current_stack.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

void FirstPaintSlot::store(std::optional<FirstPaint> value) {
  std::lock_guard lock(mutex_);
  value_ = std::move(value);
}

std::optional<FirstPaint> FirstPaintSlot::snapshot() const {
  std::lock_guard lock(mutex_);
  return value_;
}

namespace {

void refresh_failed(FirstPaintSlot& slot, const CoreError& error) {
  log_warn(kLogState, "Appearance was not read for the first paint: " +
                          command_error_log_text(command_error_from_core(error)));
  // Cleared, not left as it was: the old value could show a theme that is no longer chosen.
  slot.store(std::nullopt);
}

}  // namespace

void first_paint_refresh(FirstPaintSlot& slot, const Store& store) {
  auto appearance = appearance_settings_get(store);
  if (!appearance) return refresh_failed(slot, appearance.error());

  std::vector<std::string> candidates;
  if (appearance->theme_per_stack) {
    auto current = current_stack_read(store);
    if (!current) return refresh_failed(slot, current.error());
    if (*current && (*current)->theme) candidates.push_back(*(*current)->theme);
  }
  candidates.push_back(appearance->theme);

  const auto themes_dir = store_themes_dir(store);
  auto catalog = store_read(store, [](Connection& c) { return theme_catalog_added(c); });
  if (!catalog) return refresh_failed(slot, catalog.error());

  // Stands as it is when no candidate resolves: "basic" in the chosen mode, without a style sheet.
  FirstPaint paint{"basic", std::nullopt, appearance->mode, {}};
  for (const auto& id : candidates) {
    const bool core = std::find(kCoreThemeIds.begin(), kCoreThemeIds.end(), id) != kCoreThemeIds.end();
    const bool in_catalog = std::find(catalog->begin(), catalog->end(), id) != catalog->end();
    // Here the id alone is enough, so token_css stays empty.
    if (core || in_catalog) {
      paint.theme = id;
      break;
    }
    // An installed theme resolves when its folder passes the inspection;
    // the window then paints with its style sheet.
    if (theme_is_installed(themes_dir, id)) {
      // An entry that cannot be read passes the turn to the next candidate and does not fail the
      // refresh.
      if (auto entry = theme_entry_read(themes_dir, id)) {
        paint.theme = id;
        paint.token_css = std::move(entry->css);
        paint.ground = std::move(entry->ground);
        break;
      }
    }
  }
  slot.store(std::move(paint));
}

}  // namespace quillory::desktop
