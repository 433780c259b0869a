// The rich export's store work through AppState: saving the exported bytes
// (the destination rules and writers of core/export/export_file.h,
// under the Vault session when Vault entries were opened) and a note's four
// copy formats. Each read-locks the store slot for its one core call
// (`no_store` while no store is open); neither announces anything.
//
// Threads: blocking-pool threads only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/vault/vault_session.h"
#include "desktop/app/accessors.h"
#include "desktop/payloads/answers/import_export_answers.h"

namespace quillory::desktop {

[[nodiscard]] Answer<void> state_export_rich_save(AppState& app, const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes,
                                                  const std::shared_ptr<const VaultSession>& session);

[[nodiscard]] Answer<NoteFormats> state_copy_note_formats(AppState& app, const std::string& note_id,
                                                          const std::optional<std::vector<std::string>>& palette);

}  // namespace quillory::desktop
