// The journal record, its file, and the recovery of the seven states an
// interrupted install, replacement or removal can leave.
#include "core/themes/ops/theme_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/ids/ulid.h"
#include "core/json/json.h"
#include "core/json/json_record.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/ops/theme_file_write.h"
#include "core/themes/ops/theme_tree.h"
#include "core/themes/package/theme_folder_read.h"
#include "core/time/time.h"

namespace quillory {
namespace {

// Reading and writing share this one field list, so what theme_journal_write stores is what
// recovery expects. With deny_unknown a record holding an extra field does not parse, and recovery
// reports it as damaged instead of acting on part of it.
const JsonRecord<ThemeTransaction>& transaction_record() {
  static const JsonRecord<ThemeTransaction> record(
      "Transaction",
      {
          json_field("id", &ThemeTransaction::id),
          json_field("nonce", &ThemeTransaction::nonce),
          json_field("remove", &ThemeTransaction::remove),
      },
      JsonRecordOptions{.deny_unknown = true});
  return record;
}

constexpr std::string_view kJournalNotRecorded = "The theme transaction could not be recorded.";

}  // namespace

JsonStatus json_read(const JsonView& v, ThemeTransaction& out) { return transaction_record().read(v, out); }
void json_write(JsonWriter& w, const ThemeTransaction& v) { transaction_record().write(w, v); }
JsonResult<ThemeTransaction> json_parse_theme_transaction(std::string_view bytes) {
  return json_parse<ThemeTransaction>(bytes);
}

// Both work names come from the nonce alone, so the short journal record is enough to find the
// stage and the backup again.
std::string theme_stage_name(const ThemeTransaction& tx) { return ".theme-stage-" + tx.nonce; }
std::string theme_backup_name(const ThemeTransaction& tx) { return ".theme-backup-" + tx.nonce; }

// A new nonce for each transaction keeps its stage and backup apart from folders an earlier one
// may have left.
Result<ThemeTransaction> theme_transaction_new(std::string id, bool remove) {
  QUILLORY_TRY_ASSIGN(std::string nonce, new_ulid_at(time_now_ms()));
  return ThemeTransaction{std::move(id), std::move(nonce), remove};
}

Status theme_journal_write(const ThemeOpsLock& lock, const ThemeTransaction& tx) {
  // Goes through a temporary file and a rename, so a crash while recording leaves no half-written
  // journal under the real name.
  return theme_file_replace_at(lock.folder, std::string(kThemeJournalFile), json_to_string(tx), kJournalNotRecorded);
}

// The backup goes first and the journal last, because only the journal names the backup. If
// deleting the backup fails or the program dies in between, the journal is still there and the
// next recovery carries on.
Status theme_journal_finish(const ThemeOpsLock& lock, const ThemeTransaction& tx) {
  const std::string backup = theme_backup_name(tx);
  QUILLORY_TRY_ASSIGN(const bool has_backup, theme_path_exists_at(lock.folder, backup));
  if (has_backup) QUILLORY_TRY(theme_tree_remove_at(lock.folder, backup));
  const std::string journal(kThemeJournalFile);
  if (::unlinkat(lock.folder.fd.get(), journal.c_str(), 0) != 0 || !theme_folder_sync(lock.folder)) {
    return fail(theme_refusal("The theme transaction cleanup could not finish."));
  }
  return {};
}

namespace {

// A file written whole and then renamed into place leaves its temporary file
// behind when the program dies between the two; under the lock nothing else
// is writing one, so every such file is dead weight.
void remove_stray_temporary_files(const ThemeOpsLock& lock) {
  // A listing error just ends the loop: these files do no harm to a theme, and the next recovery
  // tries again.
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(lock.dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kThemeTemporaryPrefix) || !name.ends_with(".tmp")) continue;
    // Looks at the entry itself without following a link, so a link or a folder with a matching
    // name is left alone.
    struct stat st {};
    if (::fstatat(lock.folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      (void)::unlinkat(lock.folder.fd.get(), name.c_str(), 0);
    }
  }
}

}  // namespace

// Settles whatever transaction the journal records, and succeeds at once if there is none. The
// presence of target, backup and stage tells how far it got. Each step looks at the disk afresh,
// so a recovery that is itself cut short can be run again.
Status theme_journal_recover(const ThemeOpsLock& lock) {
  remove_stray_temporary_files(lock);
  const std::string journal(kThemeJournalFile);
  QUILLORY_TRY_ASSIGN(const bool has_journal, theme_path_exists_at(lock.folder, journal));
  if (!has_journal) return {};
  QUILLORY_TRY_ASSIGN(std::string bytes, theme_package_file_read(lock.dir / journal, kThemeJournalMaxBytes));
  auto parsed = json_parse_theme_transaction(bytes);
  if (!parsed) {
    return fail(theme_refusal("The theme transaction journal is damaged. Existing themes were left unchanged."));
  }
  const ThemeTransaction& tx = *parsed;
  // The id and the nonce are about to become names that are renamed and deleted, so both are
  // checked before the first use.
  if (!theme_id_is_valid(tx.id) || theme_id_is_reserved(tx.id)) {
    return fail(theme_refusal("Choose an installed, user-owned theme."));
  }
  if (!ulid_text_is_valid(tx.nonce)) return fail(theme_refusal("Invalid theme transaction journal."));
  const std::string stage = theme_stage_name(tx);
  const std::string backup = theme_backup_name(tx);
  if (!tx.remove) {
    QUILLORY_TRY_ASSIGN(const bool has_target, theme_path_exists_at(lock.folder, tx.id));
    QUILLORY_TRY_ASSIGN(const bool has_backup, theme_path_exists_at(lock.folder, backup));
    // An install died between its two renames: the old theme is aside and the new one is not in.
    // With the target present there is nothing to restore: either no rename happened, or both did
    // and the backup is the replaced theme. With neither present, it was a first install that had
    // not finished.
    if (!has_target && has_backup) {
      QUILLORY_TRY(theme_tree_check_at(lock.folder, backup));
      if (!theme_rename_at(lock, backup, tx.id)) {
        return fail(theme_refusal("The previous theme could not be restored."));
      }
    }
  }
  // A stage still under its own name never became the theme. It is deleted, not installed, so an
  // interrupted install falls back to the earlier state.
  QUILLORY_TRY_ASSIGN(const bool has_stage, theme_path_exists_at(lock.folder, stage));
  if (has_stage) QUILLORY_TRY(theme_tree_remove_at(lock.folder, stage));
  // For a removal this is where the work is completed: a theme already renamed to the backup is
  // deleted, and one still under its id is kept.
  return theme_journal_finish(lock, tx);
}

Status theme_ops_recover(const std::filesystem::path& themes_dir) {
  // Without a themes folder there can be no journal, so the lock is not taken at all.
  QUILLORY_TRY_ASSIGN(const bool present, theme_path_exists(themes_dir));
  if (!present) return {};
  QUILLORY_TRY_ASSIGN(const ThemeOpsLock lock, theme_ops_lock(themes_dir));
  return theme_journal_recover(lock);
}

}  // namespace quillory
