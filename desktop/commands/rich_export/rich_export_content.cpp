/*
 * Turns export options into finished bytes. The options are checked first, then the Vault session
 * is taken and extended if its entries are wanted, then the data is collected from the store, and
 * rendering works on that collected data. The same session opens the entries, is checked again
 * after rendering and goes out with the result, so the save can use it too. Core errors pass
 * through one mapping that keeps the picture message readable.
 */
#include "desktop/commands/rich_export/rich_export_content.h"

#include <vector>

#include "core/export/rich/export_bundle.h"
#include "core/export/rich/export_collect.h"
#include "core/store/stacks/stack_rows.h"
#include "desktop/app/vault_accessors.h"

namespace quillory::desktop {
namespace {

std::unexpected<CommandError> refuse(std::string_view code, std::string_view message) {
  return std::unexpected(command_error_new(code, message));
}

// Copies the text into a buffer and then wipes the caller's string, so the rendered notes do not
// linger there. The argument is changed on purpose and must not be read afterwards.
SecretBytes bytes_of(std::string& text) {
  SecretBytes out{std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())};
  secret_wipe(text);
  return out;
}

// Every stack's export data, read under one hold of the store slot.
Result<std::vector<ExportSet>> collect(const Store& store, const std::optional<std::string>& stack_id,
                                       const VaultSession* session) {
  std::vector<std::string> ids;
  if (stack_id) {
    ids.push_back(*stack_id);
  } else {
    // The flag brings in archived stacks as well, so a ZIP without a chosen stack covers them too.
    auto stacks = store_stack_list(store, true);
    if (!stacks) return fail(std::move(stacks.error()));
    for (const Stack& s : *stacks) ids.push_back(s.id);
  }
  std::vector<ExportSet> sets;
  for (const std::string& id : ids) {
    auto set = export_stack_collect(store, id, session);
    // The first stack that fails ends the whole collection; no partial export is returned.
    if (!set) return fail(std::move(set.error()));
    sets.push_back(std::move(*set));
  }
  return sets;
}

}  // namespace

bool rich_export_format_known(std::string_view format) {
  return format == "md" || format == "html" || format == "pdf" || format == "zip";
}

CommandError rich_export_error(const CoreError& error) {
  // One sentence the user can act on stands for every picture problem; any
  // other refusal (a destination, the palette) shows the code's own message.
  CommandError out = command_error_from_core(error);
  if (error.code() == ErrorCode::invalid_input && error.detail() == kExportPictureMessage) out.message = error.detail();
  return out;
}

Answer<RichExportContent> export_rich_content(AppState& app, const ExportOptions& options) {
  // Only "zip" may come without a stack. For the other formats this guarantees one stack id, and
  // so one set, when the rendering below takes the front one.
  if (!rich_export_format_known(options.format) || (options.format != "zip" && !options.stack_id)) {
    return refuse("export_format", "Choose a stack and export format.");
  }
  if (auto ok = export_palette_check(options.palette); !ok) return std::unexpected(rich_export_error(ok.error()));

  std::shared_ptr<const VaultSession> session;
  if (options.include_vault) {
    if (!options.confirmed) {
      return refuse("export_confirmation", "Confirm that the exported file will contain unencrypted Vault entries.");
    }
    TakenSession current = vault_slot_current(app);
    if (!current.session) return refuse("vault_locked", "Unlock the Vault before exporting its entries.");
    // Extending comes before the store is read, so collecting starts with a session that has its
    // time renewed. A session that has already run out fails here.
    if (auto extended = vault_session_extend(*current.session, current.unlock_minutes); !extended) {
      return std::unexpected(command_error_from_core(extended.error()));  // "The Vault is locked."
    }
    session = std::move(current.session);
  }

  // Stays empty when app_read fails by itself, for example with no store open; that error is
  // already in command form and is passed on as it is.
  std::optional<CoreError> failure;  // the core's own error, before app_read maps it
  auto sets = app_read(app, [&](const Store& store) {
    auto r = collect(store, options.stack_id, session.get());
    if (!r) failure = r.error();
    return r;
  });
  if (!sets) {
    if (!failure) return std::unexpected(std::move(sets.error()));
    // A Vault that locked while a stack was gathered is the core's own
    // vault_locked: "The Vault is locked."
    return std::unexpected(rich_export_error(*failure));
  }

  RichExportContent out;
  for (const ExportSet& set : *sets) {
    out.exported += set.notes.size();
    out.omitted += set.omitted_vault;
  }
  if (options.format == "zip") {
    auto zip = export_stack_bundle(*sets, options.spans, options.palette);
    if (!zip) return std::unexpected(rich_export_error(zip.error()));
    out.content = std::move(*zip);
  } else {
    auto text = options.format == "md" ? export_join_markdown_notes(sets->front(), options.spans, true, options.palette)
                                       : rich_export_html_document(sets->front(), options.palette);
    if (!text) return std::unexpected(rich_export_error(text.error()));
    out.content = bytes_of(*text);
  }
  // Rendering takes time, and the Vault may lock meanwhile. The finished content is then dropped
  // and not handed on for saving.
  if (session && !vault_is_unlocked(*session)) {
    return refuse("vault_locked", "The Vault locked before export finished.");
  }
  out.session = std::move(session);
  return out;
}

}  // namespace quillory::desktop
