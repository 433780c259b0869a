/*
 * Connects the import commands to the core: preview and check go through app_read, the commit
 * through app_write with the areas it changes. Each takes the Vault session first and passes it on
 * as a plain pointer, which is null while the Vault is locked.
 */
#include "desktop/commands/import/import_accessors.h"

#include <mutex>

#include "core/import/plan/import_commit.h"
#include "core/import/plan/import_preview.h"
#include "desktop/app/events.h"
#include "desktop/payloads/answers/import_export_answers.h"

namespace quillory::desktop {

namespace {

// The mutex is held for the copy alone. The returned shared_ptr keeps the session object alive
// through a long import, even if the slot changes meanwhile.
std::shared_ptr<const VaultSession> current_session(AppState& app) {
  std::lock_guard lock(app.vault_mutex);
  return app.vault.session;
}

// The sink keeps a reference to `app` and a view of `event`, so both must outlive it; the callers
// pass string literals.
ImportProgressSink progress_events(AppState& app, std::string_view event) {
  return [&app, event](const ImportProgress& p) {
    app_state_emit_json(app, event, json_to_string(p));
  };
}

}  // namespace

Answer<PreviewJson> state_import_preview(AppState& app, const std::vector<std::string>& paths,
                                         const std::vector<std::filesystem::path>& open_at,
                                         const SplitOptions& options) {
  const auto session = current_session(app);
  const auto progress = progress_events(app, "import-preview-progress");
  return app_read(app, [&](const Store& s) -> Result<PreviewJson> {
    PreviewJsonSink sink;
    const ImportPreviewTotals totals = import_preview_stream(s, paths, options, session.get(), progress, sink, open_at);
    // Runs after the stream has returned, because the totals are known only then.
    return sink.finish(totals);
  });
}

Answer<ImportCheck> state_import_check(AppState& app, const ImportPlan& plan) {
  const auto session = current_session(app);
  return app_read(app, [&](const Store& s) { return import_check_plan(s, plan, session.get()); });
}

Answer<ImportReport> state_import_commit(AppState& app, const ImportPlan& plan) {
  const auto session = current_session(app);
  const auto sink = progress_events(app, "import-progress");
  return app_write(app, {Area::stacks, Area::notes, Area::vault, Area::backups},
                   [&](const Store& s) { return import_commit_plan(s, plan, session.get(), sink); });
}

}  // namespace quillory::desktop
