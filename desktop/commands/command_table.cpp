/*
 * Maps command names to handlers and runs each incoming invoke through its entry. The closure from
 * make_invoke_handler looks the name up by binary search in a table whose order is checked at
 * compile time, turns down unknown names, and starts run_command as a detached task on the async
 * runtime. That task builds the payload, awaits the handler and hands the answer to the invoke's
 * reply callback. One entry has no handler and is answered on the spot. The context is shared by
 * the closure and the running tasks, so it lives until the last of them ends.
 */
#include "desktop/commands/command_table.h"

#include <algorithm>
#include <array>
#include <utility>

#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "desktop/commands/command_handlers.h"
#include "desktop/commands/accounts/account_commands.h"
#include "desktop/commands/backups/backup_commands.h"
#include "desktop/commands/claude/claude_commands.h"
#include "desktop/commands/hello/hello_commands.h"
#include "desktop/commands/export/export_commands.h"
#include "desktop/commands/import/import_commands.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/rich_export/rich_export_commands.h"
#include "desktop/commands/sync/sync_commands.h"
#include "desktop/commands/themes/theme_commands.h"
#include "desktop/commands/themes/theme_shelf_commands.h"
#include "desktop/commands/vault/vault_commands.h"
#include "desktop/commands/windows/window_commands.h"
#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

namespace {

// A new entry must go in at its sorted place, by character code and not by family. The underscore
// sorts before the small letters, so "note_update" comes before "notes_by_ids", and a name comes
// before its own extensions, as "note_create" before "note_create_vaulted". A null handler marks a
// command that make_invoke_handler answers itself; run_command calls the pointer without a check,
// so another null entry would need its own treatment there.
constexpr std::array kTable = std::to_array<CommandEntry>({
    {"app_quit", &cmd_app_quit},
    {"app_version", nullptr},
    {"appearance_settings", &cmd_appearance_settings},
    {"apply_retention", &cmd_apply_retention},
    {"attachment_add", &cmd_attachment_add},
    {"attachment_pick_image", &cmd_attachment_pick_image},
    {"backup_clear_mirror_folder", &cmd_backup_clear_mirror_folder},
    {"backup_pick_mirror_folder", &cmd_backup_pick_mirror_folder},
    {"backup_settings", &cmd_backup_settings},
    {"capture_detect", &cmd_capture_detect},
    {"capture_neighbor_color", &cmd_capture_neighbor_color},
    {"claude_code_command", &cmd_claude_code_command},
    {"claude_desktop_add", &cmd_claude_desktop_add},
    {"claude_last_asked", &cmd_claude_last_asked},
    {"claude_selection", &cmd_claude_selection},
    {"claude_suggestion_accept", &cmd_claude_suggestion_accept},
    {"claude_suggestion_add_all", &cmd_claude_suggestion_add_all},
    {"claude_suggestion_add_tag", &cmd_claude_suggestion_add_tag},
    {"claude_suggestion_discard", &cmd_claude_suggestion_discard},
    {"claude_suggestion_dismiss", &cmd_claude_suggestion_dismiss},
    {"claude_suggestion_undo", &cmd_claude_suggestion_undo},
    {"claude_suggestions", &cmd_claude_suggestions},
    {"copy_note_formats", &cmd_copy_note_formats},
    {"delete_snapshot", &cmd_delete_snapshot},
    {"detection_settings", &cmd_detection_settings},
    {"dismiss_hotkey_banner", &cmd_dismiss_hotkey_banner},
    {"editor_menu_state", &cmd_editor_menu_state},
    {"editor_preferences", &cmd_editor_preferences},
    {"ensure_tags", &cmd_ensure_tags},
    {"export_rich", &cmd_export_rich},
    {"export_stack_text", &cmd_export_stack_text},
    {"fetch_link_title", &cmd_fetch_link_title},
    {"flush_done", &cmd_flush_done},
    {"general_settings", &cmd_general_settings},
    {"hello_disable", &cmd_hello_disable},
    {"hello_enable", &cmd_hello_enable},
    {"hello_status", &cmd_hello_status},
    {"hello_unlock", &cmd_hello_unlock},
    {"hotkey_banner_dismissed", &cmd_hotkey_banner_dismissed},
    {"hotkey_status", &cmd_hotkey_status},

    {"import_answers_hold", &cmd_import_answers_hold},
    {"import_check", &cmd_import_check},
    {"import_commit", &cmd_import_commit},
    {"import_pick_files", &cmd_import_pick_files},
    {"import_preview", &cmd_import_preview},
    {"installed_fonts", &cmd_installed_fonts},
    {"installed_themes", &cmd_installed_themes},
    {"link_preview", &cmd_link_preview},
    {"link_titles_enabled", &cmd_link_titles_enabled},
    {"list_snapshots", &cmd_list_snapshots},
    {"note_archive", &cmd_note_archive},
    {"note_bulk", &cmd_note_bulk},
    {"note_create", &cmd_note_create},
    {"note_create_vaulted", &cmd_note_create_vaulted},
    {"note_get", &cmd_note_get},
    {"note_merge", &cmd_note_merge},
    {"note_move_to_stack", &cmd_note_move_to_stack},
    {"note_pin", &cmd_note_pin},
    {"note_purge", &cmd_note_purge},
    {"note_reorder", &cmd_note_reorder},
    {"note_restore", &cmd_note_restore},
    {"note_set_color", &cmd_note_set_color},
    {"note_set_show_more", &cmd_note_set_show_more},
    {"note_set_tags", &cmd_note_set_tags},
    {"note_touch", &cmd_note_touch},
    {"note_trash", &cmd_note_trash},
    {"note_unarchive", &cmd_note_unarchive},
    {"note_update", &cmd_note_update},
    {"notes_by_ids", &cmd_notes_by_ids},
    {"notes_removed", &cmd_notes_removed},
    {"organization_apply", &cmd_organization_apply},
    {"organization_dismiss", &cmd_organization_dismiss},
    {"organization_hints", &cmd_organization_hints},
    {"organization_settings", &cmd_organization_settings},
    {"pop_close", &cmd_pop_close},
    {"pop_handoff", &cmd_pop_handoff},
    {"pop_opened", &cmd_pop_opened},
    {"pop_stack", &cmd_pop_stack},
    {"pop_submit", &cmd_pop_submit},
    {"quick_capture_commit", &cmd_quick_capture_commit},
    {"quick_capture_count", &cmd_quick_capture_count},
    {"quick_capture_read", &cmd_quick_capture_read},
    {"read_file_text", &cmd_read_file_text},
    {"restore_snapshot", &cmd_restore_snapshot},
    {"search", &cmd_search},
    {"search_vault", &cmd_search_vault},
    {"set_appearance_settings", &cmd_set_appearance_settings},
    {"set_backup_settings", &cmd_set_backup_settings},
    {"set_detection_settings", &cmd_set_detection_settings},
    {"set_editor_preferences", &cmd_set_editor_preferences},
    {"set_general_settings", &cmd_set_general_settings},
    {"set_link_titles_enabled", &cmd_set_link_titles_enabled},
    {"set_organization_settings", &cmd_set_organization_settings},
    {"set_theme_shelf_enabled", &cmd_set_theme_shelf_enabled},
    {"set_vault_settings", &cmd_set_vault_settings},
    {"smart_paste", &cmd_smart_paste},
    {"smart_reveal_path", &cmd_smart_reveal_path},
    {"smart_stack_index", &cmd_smart_stack_index},
    {"smart_stack_list", &cmd_smart_stack_list},
    {"smart_stack_remove", &cmd_smart_stack_remove},
    {"smart_stack_save", &cmd_smart_stack_save},
    {"snapshot_now", &cmd_snapshot_now},
    {"stack_archive", &cmd_stack_archive},
    {"stack_create", &cmd_stack_create},
    {"stack_get", &cmd_stack_get},
    {"stack_list", &cmd_stack_list},
    {"stack_list_with_counts", &cmd_stack_list_with_counts},
    {"stack_menu", &cmd_stack_menu},
    {"stack_reorder", &cmd_stack_reorder},
    {"stack_unarchive", &cmd_stack_unarchive},
    {"stack_update", &cmd_stack_update},
    {"store_retry", &cmd_store_retry},
    {"store_status", &cmd_store_status},
    {"stream_index", &cmd_stream_index},
    {"sync_accounts", &cmd_sync_accounts},
    {"sync_add", &cmd_sync_add},
    {"sync_answer_deletes", &cmd_sync_answer_deletes},
    {"sync_answer_held", &cmd_sync_answer_held},
    {"sync_connect", &cmd_sync_connect},
    {"sync_connect_cancel", &cmd_sync_connect_cancel},
    {"sync_disconnect", &cmd_sync_disconnect},
    {"sync_held", &cmd_sync_held},
    {"sync_now", &cmd_sync_now},
    {"sync_options", &cmd_sync_options},
    {"sync_panel", &cmd_sync_panel},
    {"sync_set_attachments", &cmd_sync_set_attachments},
    {"sync_set_vault", &cmd_sync_set_vault},
    {"sync_status", &cmd_sync_status},
    {"sync_waiting", &cmd_sync_waiting},
    {"tag_delete", &cmd_tag_delete},
    {"tag_list", &cmd_tag_list},
    {"tag_list_with_counts", &cmd_tag_list_with_counts},
    {"tag_merge", &cmd_tag_merge},
    {"tag_rename", &cmd_tag_rename},
    {"tag_set_color", &cmd_tag_set_color},
    {"take_import_answers", &cmd_take_import_answers},
    {"take_import_report", &cmd_take_import_report},
    {"take_open_files", &cmd_take_open_files},
    {"take_open_note", &cmd_take_open_note},
    {"theme_cancel_import", &cmd_theme_cancel_import},
    {"theme_edit_begin", &cmd_theme_edit_begin},
    {"theme_edit_cancel", &cmd_theme_edit_cancel},
    {"theme_edit_preview", &cmd_theme_edit_preview},
    {"theme_edit_save", &cmd_theme_edit_save},
    {"theme_export", &cmd_theme_export},
    {"theme_install", &cmd_theme_install},
    {"theme_open_folder", &cmd_theme_open_folder},
    {"theme_pick_import", &cmd_theme_pick_import},
    {"theme_references", &cmd_theme_references},
    {"theme_remove", &cmd_theme_remove},
    {"theme_shelf_add", &cmd_theme_shelf_add},
    {"theme_shelf_enabled", &cmd_theme_shelf_enabled},
    {"theme_shelf_list", &cmd_theme_shelf_list},
    {"theme_shelf_prepare", &cmd_theme_shelf_prepare},
    {"theme_shelf_thumb", &cmd_theme_shelf_thumb},
    {"tip_prompt_due", &cmd_tip_prompt_due},
    {"tip_prompt_shown", &cmd_tip_prompt_shown},
    {"trash_empty", &cmd_trash_empty},
    {"unvault_note", &cmd_unvault_note},
    {"vault_adopt", &cmd_vault_adopt},
    {"vault_change_passphrase", &cmd_vault_change_passphrase},
    {"vault_copy", &cmd_vault_copy},
    {"vault_create", &cmd_vault_create},
    {"vault_drive_key", &cmd_vault_drive_key},
    {"vault_keep_own_key", &cmd_vault_keep_own_key},
    {"vault_lock", &cmd_vault_lock},
    {"vault_note", &cmd_vault_note},
    {"vault_notes", &cmd_vault_notes},
    {"vault_relabel", &cmd_vault_relabel},
    {"vault_reveal", &cmd_vault_reveal},
    {"vault_settings", &cmd_vault_settings},
    {"vault_status", &cmd_vault_status},
    {"vault_suggest_label", &cmd_vault_suggest_label},
    {"vault_unlock", &cmd_vault_unlock},
});

// command_find relies on this order, since a binary search in an unsorted table would miss names
// that are present. A misplaced entry stops the build here. Equal neighbours pass the check and
// the search returns the first of them, so enter each name once.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; }));

// The coroutine takes the context and the invoke by value, so both live in its frame across the
// suspension, long after the caller's own objects may be gone. The entry can stay a bare pointer
// because it points into the static table.
asio::awaitable<void> run_command(std::shared_ptr<CommandContext> ctx, const CommandEntry* entry,
                                  platform::Invoke invoke) {
  platform::Answer answer;
  try {
    // A raw body is copied byte for byte into the payload, without being read as text; any other
    // body is parsed.
    auto payload = invoke.raw ? InvokePayload::raw(std::vector<std::uint8_t>(invoke.body.begin(), invoke.body.end()))
                              : InvokePayload::parse(invoke.body);
    // Comes after the payload is built, because both ways above read the body, and before the
    // check below, so a body that failed to parse is wiped too. The payload must therefore not
    // refer back to the body's memory.
    wipe_string(invoke.body);
    if (!payload) {
      // Unreadable arguments end here, before the handler is started. For note_get the text begins
      // "invalid args for command `note_get`: ", followed by the parser's own message.
      answer = platform::Answer::of_rejection("invalid args for command `" + std::string(entry->name) +
                                              "`: " + payload.error().to_string());
    } else {
      // The handler takes the call by reference, so it must be a named local that outlives the
      // co_await. Only the window label leaves the invoke; its reply callback is still needed at
      // the end.
      Call call{std::move(*payload), std::move(invoke.window)};
      // A handler that ran its body through command_guard comes back on a pool thread, so the
      // lines after this one may run on another thread than those before it.
      answer = co_await entry->handler(*ctx, call);
    }
  } catch (...) {
    // A failure outside the body (reading the arguments, writing the answer).
    log_error(kLogCommands, "a command panicked");
    // Answer<void> serves only to carry the error into answer_of; the command's real result type
    // is not known here and does not matter to a refusal.
    answer = answer_of(Answer<void>(std::unexpected(internal_error())));
  }
  // The one reply for all three outcomes: rejected arguments, the handler's answer and an
  // unexpected failure. It stands outside the try, so an exception thrown by the callback is not
  // answered a second time. An invoke without a callback still runs its command and its answer is
  // dropped.
  if (invoke.reply) invoke.reply(std::move(answer));
}

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const CommandEntry> command_table() { return kTable; }

// Matches the exact name, case included, and gives null for an unknown one. The result may be kept
// for as long as the program runs.
const CommandEntry* command_find(std::string_view name) {
  const auto it = std::lower_bound(kTable.begin(), kTable.end(), name,
                                   [](const CommandEntry& e, std::string_view n) { return e.name < n; });
  // lower_bound gives the first entry not less than the name, which need not be equal to it.
  // "note_gets" lands on "note_merge" and is refused by the comparison; a name past the last entry
  // gives end(), which must be tested first because it cannot be read.
  if (it == kTable.end() || it->name != name) return nullptr;
  return &*it;
}

// The returned closure answers true once it has taken the invoke, whose reply may still be to
// come, and false for an unknown command.
platform::InvokeHandler make_invoke_handler(std::shared_ptr<CommandContext> ctx) {
  return [ctx = std::move(ctx)](platform::Invoke&& invoke) -> bool {
    const CommandEntry* entry = command_find(invoke.command);
    // Nothing has been moved, wiped or replied to at this point, so the caller still holds the
    // whole invoke.
    if (entry == nullptr) return false;
    if (entry->handler == nullptr) {  // app_version: answered here, before returning
      // This path never reaches run_command, so the body has to be wiped here, although the
      // command reads no arguments.
      wipe_string(invoke.body);
      // Needs neither the application state nor the pool. The version is written as JSON text like
      // any other value.
      if (invoke.reply) invoke.reply(platform::Answer::of_value(json_to_string(kAppVersion)));
      return true;
    }
    // The task ends where its body ended, usually on a pool thread; its
    // (empty) completion runs there too instead of waking an async thread.
    auto& rt = ctx->runtime();
    // The context is copied, not moved, because the closure is called again for later invokes; the
    // invoke is moved, as it belongs to this one task. Nothing here puts tasks in order: two
    // commands can overlap, and their replies can come in another order than the invokes.
    asio::co_spawn(rt.io(), run_command(ctx, entry, std::move(invoke)),
                   asio::bind_executor(rt.pool().get_executor(), asio::detached));
    return true;
  };
}

}  // namespace quillory::desktop
