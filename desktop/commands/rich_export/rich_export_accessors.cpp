/*
 * Links the export commands to the core. One function writes finished bytes to the chosen path and
 * the other builds a note's copy forms; both hand a core failure back through app_read.
 */
#include "desktop/commands/rich_export/rich_export_accessors.h"

#include "core/export/export_file.h"
#include "core/export/rich/note_formats.h"

namespace quillory::desktop {

Answer<void> state_export_rich_save(AppState& app, const std::filesystem::path& path,
                                    std::span<const std::uint8_t> bytes,
                                    const std::shared_ptr<const VaultSession>& session) {
  return app_read(app, [&](const Store& store) {
    // The bytes are viewed in place as characters, not copied. Their size goes along, so zero
    // bytes inside a PDF or ZIP do not cut the data short.
    return export_file_save(store, path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            session.get());
  });
}

Answer<NoteFormats> state_copy_note_formats(AppState& app, const std::string& note_id,
                                            const std::optional<std::vector<std::string>>& palette) {
  return app_read(app, [&](const Store& store) -> Result<NoteFormats> {
    auto built = note_formats_build(store, note_id, palette);
    if (!built) return fail(std::move(built.error()));
    return NoteFormats{std::move(built->plain), std::move(built->markdown), std::move(built->ai),
                       std::move(built->html)};
  });
}

}  // namespace quillory::desktop
