// Install, replacement and removal: the collision rule, the stage, the swap.
#include "core/themes/ops/theme_install.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/themes/css/theme_css_rename.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/ops/theme_file_write.h"
#include "core/themes/ops/theme_journal.h"
#include "core/themes/ops/theme_ops_lock.h"
#include "core/themes/ops/theme_tree.h"
#include "core/themes/validate/theme_package_validate.h"

namespace quillory {
namespace {

constexpr std::string_view kNotRecorded = "The theme transaction could not be recorded.";

// mkdirat fails on a name that is already there, so a folder is never reused with old content in
// it. The new folder and its parent are both synced before the descriptor is handed out for
// writing into.
Result<ThemeFolderFd> make_folder_at(const ThemeFolderFd& parent, const std::string& name, std::string_view error) {
  if (::mkdirat(parent.fd.get(), name.c_str(), 0755) != 0) return fail(theme_refusal(error));
  auto folder = theme_folder_open_at(parent, name, error);
  if (!folder || ::fsync(folder->fd.get()) != 0 || !theme_folder_sync(parent)) return fail(theme_refusal(error));
  return folder;
}

// theme.json (canonical encoding), theme.css, then the assets in path order.
Status stage_write(const ThemeFolderFd& stage, const ThemePackage& package) {
  QUILLORY_TRY(theme_file_write_new_at(stage, "theme.json", theme_manifest_write_json(package.manifest)));
  QUILLORY_TRY(theme_file_write_new_at(stage, "theme.css", package.css));
  // Open descriptors by folder name: the second asset of a folder must find the first one's
  // descriptor, because another make_folder_at for the same name would fail.
  std::map<std::string, ThemeFolderFd> folders;
  for (const auto& [path, bytes] : package.assets) {
    // The path is cut at its first slash: "images/bg.png" becomes the folder "images" and the file
    // "bg.png". Without a slash the file goes straight into the stage.
    const auto slash = path.find('/');
    if (slash == std::string::npos) {
      QUILLORY_TRY(theme_file_write_new_at(stage, path, bytes));
      continue;
    }
    const std::string folder_name = path.substr(0, slash);
    auto it = folders.find(folder_name);
    if (it == folders.end()) {
      QUILLORY_TRY_ASSIGN(auto folder,
                          make_folder_at(stage, folder_name, "The theme asset folder could not be created."));
      it = folders.emplace(folder_name, std::move(folder)).first;
    }
    QUILLORY_TRY(theme_file_write_new_at(it->second, path.substr(slash + 1), bytes));
  }
  if (!theme_folder_sync(stage)) return fail(theme_refusal("A theme file could not be saved."));
  return {};
}

// The previous theme aside, the stage in; any failure rolled back at once.
Status swap_in(const ThemeOpsLock& lock, const ThemeTransaction& tx) {
  // A lambda, so that both failing renames and a failing presence check leave through one place,
  // where the rollback is run.
  auto swap = [&]() -> Status {
    QUILLORY_TRY_ASSIGN(const bool present, theme_path_exists_at(lock.folder, tx.id));
    // On a first install there is nothing to move aside and no backup comes into being.
    if (present && !theme_rename_at(lock, tx.id, theme_backup_name(tx))) {
      return fail(theme_refusal("The existing theme could not be moved aside."));
    }
    if (!theme_rename_at(lock, theme_stage_name(tx), tx.id)) {
      return fail(theme_refusal("The new theme could not be installed."));
    }
    return {};
  };
  Status swapped = swap();
  // The rollback is the ordinary recovery, working from the journal written before the swap. If
  // the old theme went aside and the stage did not come in, the target is missing and the backup
  // is there, so it is renamed back, and the stage is deleted. The caller gets the swap's error,
  // whatever recovery answers.
  if (!swapped) (void)theme_journal_recover(lock);
  return swapped;
}

}  // namespace

Result<std::string> theme_copy_id(const std::filesystem::path& themes_dir, std::string_view id) {
  for (int n = 2; n <= 9999; ++n) {
    const std::string suffix = "-" + std::to_string(n);
    // The suffix comes out of the 40 bytes: a 40-byte id keeps 38 before "-2" and 37 before "-10".
    // Dashes left at the end of the cut are dropped, so that the suffix does not follow a second
    // dash.
    std::string base(id.substr(0, std::min(id.size(), 40 - suffix.size())));
    while (!base.empty() && base.back() == '-') base.pop_back();
    const std::string candidate = base + suffix;
    if (theme_id_is_reserved(candidate)) continue;
    // A failed lookup ends the search with its error; it is not taken as a free name.
    QUILLORY_TRY_ASSIGN(const bool taken, theme_path_exists(themes_dir / candidate));
    if (!taken) return candidate;
  }
  return fail(theme_refusal("There are too many copies of this theme. Choose another id."));
}

Result<ThemePackage> theme_package_rename(ThemePackage package, std::string_view new_id) {
  if (!theme_id_is_valid(new_id)) return fail(theme_refusal("Choose a valid theme id."));
  const std::string old_id = package.manifest.id;
  // The last argument is false for a whole style sheet and true for the single token values below.
  auto renamed = theme_css_rename(package.css, old_id, new_id, false);
  if (!renamed) return fail(theme_refusal(kThemeRenameError));
  package.css = std::move(*renamed);
  for (auto* tokens : {&package.manifest.tokens.light, &package.manifest.tokens.dark}) {
    for (auto& [name, value] : *tokens) {
      // Font tokens can carry a family name built on the theme id, such as "basic-hand", which has
      // to follow the sheet to "basic-2-hand". Other tokens are left as they are.
      if (!name.starts_with("--font-")) continue;
      auto value_renamed = theme_css_rename(value, old_id, new_id, true);
      if (!value_renamed) return fail(theme_refusal(kThemeRenameError));
      value = std::move(*value_renamed);
    }
  }
  package.manifest.id = std::string(new_id);
  return package;
}

// The order matters: validate, lock, recover, settle the id, check the theme to be replaced, build
// the stage, write the journal, swap, clean up. Up to the swap the installed theme is not touched,
// so a failure before it has only the stage to delete.
Result<ThemeEntry> core_theme_install(const std::filesystem::path& themes_dir, ThemePackage package,
                                      ThemeCollisionPolicy policy, UnflushedFolders* unflushed) {
  QUILLORY_TRY_ASSIGN(ValidatedTheme validated, theme_package_validate(package));
  QUILLORY_TRY_ASSIGN(const ThemeOpsLock lock, theme_ops_lock(themes_dir, unflushed));
  // There is one journal file, and writing the next record replaces it. An unfinished transaction
  // must be settled first, or the name of its backup would be lost; the presence checks below
  // would also see a half-swapped folder.
  QUILLORY_TRY(theme_journal_recover(lock));

  bool new_id = false;
  const std::string id = package.manifest.id;
  // A reserved id collides even with no folder of that name on disk, and only keep_both gets past
  // it.
  if (theme_id_is_reserved(id)) {
    if (policy == ThemeCollisionPolicy::reject) {
      return fail(theme_refusal("A theme with this id already exists. Choose Replace or Keep both."));
    }
    if (policy == ThemeCollisionPolicy::replace) {
      return fail(theme_refusal("Built-in themes cannot be replaced. Choose Keep both."));
    }
    new_id = true;
  } else {
    QUILLORY_TRY_ASSIGN(const bool present, theme_path_exists_at(lock.folder, id));
    if (present && policy == ThemeCollisionPolicy::reject) {
      return fail(theme_refusal("A theme with this id already exists. Choose Replace or Keep both."));
    }
    // Under keep_both a free id stays as it is; only a taken one gets a number.
    new_id = present && policy == ThemeCollisionPolicy::keep_both;
  }
  if (new_id) {
    QUILLORY_TRY_ASSIGN(const std::string copy, theme_copy_id(themes_dir, id));
    QUILLORY_TRY_ASSIGN(package, theme_package_rename(std::move(package), copy));
    // Validated again under its new id; an unchanged package keeps the
    // first answer, which a second pass would only repeat.
    QUILLORY_TRY_ASSIGN(validated, theme_package_validate(package));
  }

  // Made after the renaming, since the journal and the final rename both use the id the package
  // ends up with.
  QUILLORY_TRY_ASSIGN(ThemeTransaction tx, theme_transaction_new(package.manifest.id, false));
  QUILLORY_TRY_ASSIGN(const bool target_present, theme_path_exists_at(lock.folder, tx.id));
  // The theme being replaced is deleted as a backup later, so its tree is checked now, while a
  // refusal still leaves everything in place. A link or a plain file under the id is turned away
  // here.
  if (target_present) QUILLORY_TRY(theme_tree_check_at(lock.folder, tx.id));

  const std::string stage_name = theme_stage_name(tx);
  {
    // The stage descriptor lives only in this block and is gone before the swap renames the
    // folder.
    QUILLORY_TRY_ASSIGN(auto stage,
                        make_folder_at(lock.folder, stage_name, "The theme staging folder could not be created."));
    // No journal names this stage yet, so recovery could not find it; it has to be deleted here.
    if (Status written = stage_write(stage, package); !written) {
      (void)theme_tree_remove_at(lock.folder, stage_name);
      return fail(written.error());
    }
  }
  // Recorded only when the stage is complete and before the first rename. From then on the nonce
  // in the journal leads recovery to the stage and the backup, wherever the swap stops.
  if (!theme_journal_write(lock, tx)) {
    (void)theme_tree_remove_at(lock.folder, stage_name);
    return fail(theme_refusal(kNotRecorded));
  }
  // Once the swap succeeds the theme is installed, and a failed cleanup does not change the
  // answer. A backup or journal it leaves is cleared by the next recovery, which keeps the new
  // theme because the target exists.
  QUILLORY_TRY(swap_in(lock, tx));
  (void)theme_journal_finish(lock, tx);

  // The id and name are copied before the manifest is moved into the metadata.
  ThemeEntry entry;
  entry.id = package.manifest.id;
  entry.name = package.manifest.name;
  entry.css = std::move(validated.css);
  entry.ground = ThemeGround{std::move(validated.ground_light), std::move(validated.ground_dark)};
  entry.metadata = std::move(package.manifest);
  entry.legacy = false;
  return entry;
}

Status core_theme_remove(const std::filesystem::path& themes_dir, std::string_view id,
                         UnflushedFolders* unflushed) {
  // The id becomes a name inside the themes folder, so text such as "../x" is refused before any
  // file work.
  if (!theme_id_is_valid(id) || theme_id_is_reserved(id)) {
    return fail(theme_refusal("Choose an installed, user-owned theme."));
  }
  QUILLORY_TRY_ASSIGN(const ThemeOpsLock lock, theme_ops_lock(themes_dir, unflushed));
  QUILLORY_TRY(theme_journal_recover(lock));
  const std::string target(id);
  QUILLORY_TRY_ASSIGN(const bool present, theme_path_exists_at(lock.folder, target));
  if (!present) return fail(theme_refusal("That theme is no longer installed."));
  QUILLORY_TRY(theme_tree_check_at(lock.folder, target));
  // The remove flag tells recovery not to bring the backup back: a removal cut short after its
  // rename is completed, and one cut short before it leaves the theme installed.
  QUILLORY_TRY_ASSIGN(ThemeTransaction tx, theme_transaction_new(target, true));
  if (!theme_journal_write(lock, tx)) return fail(theme_refusal(kNotRecorded));
  // With the rename failed there is no backup, so the recovery below has just the journal to clear
  // and the theme stays.
  if (!theme_rename_at(lock, target, theme_backup_name(tx))) {
    (void)theme_journal_recover(lock);
    return fail(theme_refusal("The theme could not be removed."));
  }
  (void)theme_journal_finish(lock, tx);
  return {};
}

}  // namespace quillory
