// The backup settings as the store keeps them, and where the mirror copies
// of this PC and data folder go.
//
// Every change is one write transaction that loads the stored record and
// stores it again, so two changes of different fields made at the same time
// both survive. The mirror sub-folder's name is
// "Quillory " + computer part + " " + 8 hex digits of the data folder's key.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/settings/backup_settings.h"
#include "core/store/store.h"

namespace quillory {

[[nodiscard]] Result<BackupSettings> backup_settings_read(const Store& store);

// Takes schedule, keepDaily and keepWeekly (clamped into 1 to 366) from
// `page`; the stored mirror folder and last snapshot day stay. Answers the
// stored record.
[[nodiscard]] Result<BackupSettings> backup_settings_set(const Store& store, const BackupSettings& page);

// Sets the mirror folder to the text trimmed of white space, or to none when
// nothing is left (or no text is given). Answers the stored record.
[[nodiscard]] Result<BackupSettings> backup_settings_update(const Store& store,
                                                            std::optional<std::string_view> folder);

// Sets the mirror folder to a folder the folder check has already passed,
// exactly as checked: a name may end in white space, and trimming it would
// store another folder than the one chosen.
[[nodiscard]] Result<BackupSettings> backup_settings_set_checked_mirror(const Store& store,
                                                                       const std::string& checked_folder);

[[nodiscard]] Status backup_settings_set_last_day(const Store& store, const std::string& day);

// Stores a whole record unchanged (a restore carrying the settings over).
[[nodiscard]] Status backup_settings_put(const Store& store, const BackupSettings& settings);

// A path's identity for comparing and naming: its canonical form (links
// resolved) when it has one, else the path unchanged. Letter case is kept:
// The computer part of the mirror sub-folder: the host name's ASCII letters,
// digits and "-", or "PC" when none remain.
[[nodiscard]] std::string backup_computer_part(std::optional<std::string_view> host_name);

// This machine's host name; none when it cannot be read or is not UTF-8.
[[nodiscard]] std::optional<std::string> backup_host_name();

// mirror / "Quillory <computer> <8 hex digits>". Touches no file.
[[nodiscard]] std::filesystem::path backup_mirror_folder_name(const std::filesystem::path& data_dir,
                                                              const std::filesystem::path& mirror_folder);

}  // namespace quillory
