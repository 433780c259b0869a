// The command handlers, one function per command, grouped by family in
// their own files (note_commands.cpp, stack_commands.cpp ...). Each reads
// its arguments, runs one blocking body under the command guard and answers.
// The command table (command_table.cpp) maps names to them.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

// Notes
QUILLORY_HANDLER(cmd_note_create);
// Each handler declared here is entered in the command table under its own name without the cmd_
// prefix, so this one answers "note_update". The declaration alone makes nothing callable: without
// a table entry command_find gives no match and the invoke is turned down.
QUILLORY_HANDLER(cmd_note_update);
QUILLORY_HANDLER(cmd_note_set_tags);
QUILLORY_HANDLER(cmd_note_set_color);
QUILLORY_HANDLER(cmd_note_move_to_stack);
QUILLORY_HANDLER(cmd_note_set_show_more);
QUILLORY_HANDLER(cmd_note_pin);
QUILLORY_HANDLER(cmd_note_merge);
QUILLORY_HANDLER(cmd_note_get);
QUILLORY_HANDLER(cmd_notes_by_ids);
QUILLORY_HANDLER(cmd_notes_removed);
QUILLORY_HANDLER(cmd_note_archive);
QUILLORY_HANDLER(cmd_note_unarchive);
QUILLORY_HANDLER(cmd_note_restore);
QUILLORY_HANDLER(cmd_note_purge);
QUILLORY_HANDLER(cmd_trash_empty);
QUILLORY_HANDLER(cmd_note_trash);
QUILLORY_HANDLER(cmd_note_bulk);
QUILLORY_HANDLER(cmd_note_touch);
QUILLORY_HANDLER(cmd_note_reorder);
// Stacks
QUILLORY_HANDLER(cmd_stack_create);
// The table keeps handlers as plain function pointers of type CommandHandler. A handler therefore
// carries no captured state and reaches what it needs through the CommandContext and the Call it
// is given.
QUILLORY_HANDLER(cmd_stack_update);
QUILLORY_HANDLER(cmd_stack_archive);
QUILLORY_HANDLER(cmd_stack_unarchive);
QUILLORY_HANDLER(cmd_stack_reorder);
QUILLORY_HANDLER(cmd_stack_get);
QUILLORY_HANDLER(cmd_stack_list);
QUILLORY_HANDLER(cmd_stack_list_with_counts);
QUILLORY_HANDLER(cmd_stack_menu);
QUILLORY_HANDLER(cmd_editor_menu_state);
// Tags
QUILLORY_HANDLER(cmd_tag_list);
QUILLORY_HANDLER(cmd_tag_list_with_counts);
QUILLORY_HANDLER(cmd_ensure_tags);
QUILLORY_HANDLER(cmd_tag_rename);
QUILLORY_HANDLER(cmd_tag_set_color);
QUILLORY_HANDLER(cmd_tag_delete);
QUILLORY_HANDLER(cmd_tag_merge);
// Search, stream and capture
QUILLORY_HANDLER(cmd_search);
QUILLORY_HANDLER(cmd_stream_index);
QUILLORY_HANDLER(cmd_capture_neighbor_color);
QUILLORY_HANDLER(cmd_capture_detect);
QUILLORY_HANDLER(cmd_quick_capture_count);
QUILLORY_HANDLER(cmd_quick_capture_commit);
QUILLORY_HANDLER(cmd_quick_capture_read);
QUILLORY_HANDLER(cmd_smart_paste);
QUILLORY_HANDLER(cmd_smart_reveal_path);
// Store state and the tip prompt
QUILLORY_HANDLER(cmd_store_status);
QUILLORY_HANDLER(cmd_store_retry);
QUILLORY_HANDLER(cmd_hotkey_status);
// The grouping by family is free here, while the table is sorted by name: this entry stands under
// "d", far from "hotkey_status".
QUILLORY_HANDLER(cmd_dismiss_hotkey_banner);
QUILLORY_HANDLER(cmd_hotkey_banner_dismissed);
QUILLORY_HANDLER(cmd_tip_prompt_due);
QUILLORY_HANDLER(cmd_tip_prompt_shown);
// Settings
QUILLORY_HANDLER(cmd_general_settings);
QUILLORY_HANDLER(cmd_set_general_settings);
QUILLORY_HANDLER(cmd_appearance_settings);
QUILLORY_HANDLER(cmd_set_appearance_settings);
QUILLORY_HANDLER(cmd_installed_fonts);
QUILLORY_HANDLER(cmd_editor_preferences);
QUILLORY_HANDLER(cmd_set_editor_preferences);
QUILLORY_HANDLER(cmd_detection_settings);
QUILLORY_HANDLER(cmd_set_detection_settings);
// Claude set-up
QUILLORY_HANDLER(cmd_claude_desktop_add);
// Runs no blocking body: it builds its text from the running program's path and answers from the
// handler itself.
QUILLORY_HANDLER(cmd_claude_code_command);
// Answers a formatted time stamp, or an empty value as a success when no request is known.
QUILLORY_HANDLER(cmd_claude_last_asked);
// Pictures
QUILLORY_HANDLER(cmd_attachment_add);
QUILLORY_HANDLER(cmd_attachment_pick_image);
// Organization
QUILLORY_HANDLER(cmd_organization_settings);
QUILLORY_HANDLER(cmd_set_organization_settings);
QUILLORY_HANDLER(cmd_organization_hints);
QUILLORY_HANDLER(cmd_organization_apply);
QUILLORY_HANDLER(cmd_organization_dismiss);
// Smart stacks
QUILLORY_HANDLER(cmd_smart_stack_list);
QUILLORY_HANDLER(cmd_smart_stack_save);
QUILLORY_HANDLER(cmd_smart_stack_index);
QUILLORY_HANDLER(cmd_smart_stack_remove);
// Link titles
QUILLORY_HANDLER(cmd_fetch_link_title);
QUILLORY_HANDLER(cmd_link_preview);
QUILLORY_HANDLER(cmd_link_titles_enabled);
// Callers send the table's string, not this identifier. Renaming a handler leaves its command name
// as it was, and changing the string breaks the callers that use it.
QUILLORY_HANDLER(cmd_set_link_titles_enabled);

}  // namespace quillory::desktop
