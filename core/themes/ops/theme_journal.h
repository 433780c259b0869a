// The theme operations journal: one small record in ".theme-transaction.json"
// that names the theme a change installs, replaces or removes and the nonce of
// its stage and backup folders, written before any folder moves and deleted
// once the change is complete, so that the next locked operation finishes or
// rolls back whatever a crash interrupted. Blocking file work under the lock
// of theme_ops_lock.h (theme_ops_recover takes it itself).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/themes/ops/theme_ops_lock.h"

namespace quillory {

inline constexpr std::size_t kThemeJournalMaxBytes = 2048;

struct ThemeTransaction {
  std::string id;
  std::string nonce;  // a ULID
  bool remove = false;

  bool operator==(const ThemeTransaction&) const = default;
};

[[nodiscard]] JsonStatus json_read(const JsonView& v, ThemeTransaction& out);
void json_write(JsonWriter& w, const ThemeTransaction& v);
// One object with exactly the three members, only white space after it.
[[nodiscard]] JsonResult<ThemeTransaction> json_parse_theme_transaction(std::string_view bytes);

// ".theme-stage-<nonce>" and ".theme-backup-<nonce>", inside the themes folder.
[[nodiscard]] std::string theme_stage_name(const ThemeTransaction& tx);
[[nodiscard]] std::string theme_backup_name(const ThemeTransaction& tx);

// A new transaction for the id with a new ULID nonce.
[[nodiscard]] Result<ThemeTransaction> theme_transaction_new(std::string id, bool remove);

[[nodiscard]] Status theme_journal_write(const ThemeOpsLock& lock, const ThemeTransaction& tx);
// Deletes the backup (checked) and then the journal.
[[nodiscard]] Status theme_journal_finish(const ThemeOpsLock& lock, const ThemeTransaction& tx);
// Completes or rolls back an unfinished transaction; nothing to do without a
// journal. A journal that does not read as a sound record is left in place.
[[nodiscard]] Status theme_journal_recover(const ThemeOpsLock& lock);

// For readers that hold no lock: with no themes folder nothing is created;
// otherwise the lock is taken, the recovery run and the lock released.
[[nodiscard]] Status theme_ops_recover(const std::filesystem::path& themes_dir);

}  // namespace quillory
