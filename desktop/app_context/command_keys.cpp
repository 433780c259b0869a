/*
 * Holds the command keys as four constant lists, split by the window that may call them and by
 * whether the program or the shell supplies them. Each accessor returns a view of one list, and
 * the `CommandAuthority` constructor turns membership into grants. A key in none of the lists is
 * refused to both windows, so leaving a command out is how it stays closed. The order within a
 * list has no effect, since the table is sorted once it is filled.
 */
#include "desktop/app_context/command_keys.h"

namespace quillory::app_context {
namespace {

// Each key here gets two grants, one for main and one for pop, so it must not appear in the other
// lists as well. Sharing is decided per command, not per group: `plugin:event|listen` and
// `plugin:event|unlisten` are here, but `plugin:event|emit` is in the main-only list, so the pop
// window can receive events without being allowed to send them through that command. Likewise
// `stack_list` is shared while `stack_list_with_counts` is not. Keys are compared whole, so one
// never opens another that starts with the same text.
constexpr std::string_view kBoth[] = {
    "appearance_settings", "attachment_add", "capture_detect", "capture_neighbor_color",
    "detection_settings", "editor_menu_state", "editor_preferences", "general_settings", "installed_themes",
    "plugin:event|listen", "plugin:event|unlisten", "smart_paste", "stack_list",
};

// These 5 keys and the 13 shared ones make up the 18 that the pop window may call. The main window
// is refused them: it has no general right to every command, and a key it should also call belongs
// in the shared list instead.
constexpr std::string_view kPopOnly[] = {
    "pop_close", "pop_handoff", "pop_opened", "pop_stack", "pop_submit",
};

// Commands of the program itself, written without the "plugin:" prefix. A new command that only
// the main window calls has to be added here, spelled exactly as the page calls it, or the call is
// refused. Moving a key to the shared list opens it to the pop window as well. The table tests
// expect exact totals, so either change shows up there: a new key raises the main, program and
// overall counts by one each, while a move to the shared list raises only the pop count.
constexpr std::string_view kProgramMainOnly[] = {
    "app_quit", "app_version", "apply_retention", "attachment_pick_image", "backup_clear_mirror_folder",
    "backup_pick_mirror_folder", "backup_settings", "claude_code_command", "claude_desktop_add",
    "claude_last_asked", "claude_selection", "claude_suggestion_accept", "claude_suggestion_add_all",
    "claude_suggestion_add_tag", "claude_suggestion_discard", "claude_suggestion_dismiss",
    "claude_suggestion_undo", "claude_suggestions", "copy_note_formats", "delete_snapshot",
    "dismiss_hotkey_banner", "ensure_tags", "export_rich", "export_stack_text", "fetch_link_title",
    "flush_done", "hello_disable", "hello_enable", "hello_status", "hello_unlock", "hotkey_banner_dismissed",
    "hotkey_status", "import_answers_hold", "import_check", "import_commit", "import_pick_files",
    "import_preview", "installed_fonts", "link_preview", "link_titles_enabled", "list_snapshots",
    "note_archive", "note_bulk", "note_create", "note_create_vaulted", "note_get", "note_merge",
    "note_move_to_stack", "note_pin", "note_purge", "note_reorder", "note_restore", "note_set_color",
    "note_set_show_more", "note_set_tags", "note_touch", "note_trash", "note_unarchive", "note_update",
    "notes_by_ids", "notes_removed", "organization_apply", "organization_dismiss", "organization_hints",
    "organization_settings", "quick_capture_commit", "quick_capture_count", "quick_capture_read",
    "read_file_text", "restore_snapshot", "search", "search_vault", "set_appearance_settings",
    "set_backup_settings", "set_detection_settings", "set_editor_preferences", "set_general_settings",
    "set_link_titles_enabled", "set_organization_settings", "set_theme_shelf_enabled", "set_vault_settings",
    "smart_reveal_path", "smart_stack_index", "smart_stack_list", "smart_stack_remove", "smart_stack_save",
    "snapshot_now", "stack_archive", "stack_create", "stack_get", "stack_list_with_counts", "stack_menu",
    "stack_reorder", "stack_unarchive", "stack_update", "store_retry", "store_status", "stream_index",
    "sync_accounts", "sync_add", "sync_answer_deletes", "sync_answer_held", "sync_connect",
    "sync_connect_cancel", "sync_disconnect", "sync_held", "sync_now", "sync_options", "sync_panel",
    "sync_set_attachments", "sync_set_vault", "sync_status", "sync_waiting", "tag_delete", "tag_list",
    "tag_list_with_counts", "tag_merge", "tag_rename", "tag_set_color", "take_import_answers",
    "take_import_report", "take_open_files", "take_open_note", "theme_cancel_import", "theme_edit_begin",
    "theme_edit_cancel", "theme_edit_preview", "theme_edit_save", "theme_export", "theme_install",
    "theme_open_folder", "theme_pick_import", "theme_references", "theme_remove", "theme_shelf_add",
    "theme_shelf_enabled", "theme_shelf_list", "theme_shelf_prepare", "theme_shelf_thumb", "tip_prompt_due",
    "tip_prompt_shown", "trash_empty", "unvault_note", "vault_adopt", "vault_change_passphrase",
    "vault_copy", "vault_create", "vault_drive_key", "vault_keep_own_key", "vault_lock", "vault_note",
    "vault_notes", "vault_relabel", "vault_reveal", "vault_settings", "vault_status", "vault_suggest_label",
    "vault_unlock",
};

// The app plug-in's last key is the query of the shell's own version.
constexpr std::string_view kShellMainOnly[] = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|version",
    "plugin:app|shell_version", "plugin:event|emit", "plugin:event|emit_to", "plugin:image|from_bytes",
    "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:opener|open_url", "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname",
    "plugin:path|is_absolute", "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
    "plugin:path|resolve_directory", "plugin:resources|close", "plugin:tray|get_by_id", "plugin:tray|new",
    "plugin:tray|remove_by_id", "plugin:tray|set_icon", "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible", "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|set_webview_background_color",
    "plugin:webview|webview_position", "plugin:webview|webview_size", "plugin:window|activity_name",
    "plugin:window|available_monitors", "plugin:window|close", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|minimize",
    "plugin:window|monitor_from_point", "plugin:window|outer_position", "plugin:window|outer_size",
    "plugin:window|primary_monitor", "plugin:window|scale_factor", "plugin:window|scene_identifier",
    "plugin:window|set_background_color", "plugin:window|start_dragging", "plugin:window|theme",
    "plugin:window|title", "plugin:window|toggle_maximize",
};

}  // namespace

// The constructor walks this list twice, once for each window, with main first. The second pass
// finds the entries made by the first and adds to them, so 13 keys yield 26 grants but only 13
// entries.
std::span<const std::string_view> keys_for_both_windows() { return kBoth; }
// The views refer to string literals in constant arrays, both of which last for the whole run. The
// table can therefore keep the views without copying any text, and the same holds for the other
// three lists.
std::span<const std::string_view> keys_for_pop_only() { return kPopOnly; }
// Granted to main alone, so a call from the pop window finds the entry but no grant for its label,
// and ends in the same refusal as an unknown key.
std::span<const std::string_view> program_keys_for_main_only() { return kProgramMainOnly; }
// This list contains the open-URL key, which the constructor recognises by comparing it with
// `kOpenUrlKey`. The two spellings must stay identical: if only one changed, the listed key would
// be granted without a scope and its addresses would go unchecked by this table.
std::span<const std::string_view> shell_keys_for_main_only() { return kShellMainOnly; }

}  // namespace quillory::app_context
