// The note commands: create, edit, order, archive, trash and read notes.
#include "core/notes/bulk/note_bulk.h"
#include "core/notes/bulk/note_merge.h"
#include "core/notes/note_accessors.h"
#include "core/notes/note_tags.h"
#include "core/notes/note_state_changes.h"
#include "core/store/stream/note_lifecycle.h"
#include "core/store/stream/note_removal.h"
#include "core/notes/removed_notes.h"
#include "core/store/stream/note_reorder.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/trash_or_purge.h"
#include "desktop/payloads/args/note_args.h"

namespace quillory::desktop {

namespace {

// These lists live as long as the program. The body in ids_write holds its list by reference and
// reads it on a pool thread, when a list local to the handler could already be gone.
const AreaList kNotes{Area::notes};
const AreaList kNotesTags{Area::notes, Area::tags};
const AreaList kNotesVault{Area::notes, Area::vault};

using IdsOp = Result<std::uint32_t> (*)(const Store&, std::span<const std::string>);

// archive, unarchive, restore, purge: a list of ids, a count back.
asio::awaitable<platform::Answer> ids_write(CommandContext& ctx, Call& call, const char* command, IdsOp op,
                                            const AreaList& areas) {
  QUILLORY_ARG(ids, ipc_arg_string_list(command, "ids", call.payload));
  // The ids are moved into the body because it may outlive the awaiting handler. The inner lambda
  // can capture by reference, since app_write runs it and has its result before the body returns.
  QUILLORY_RUN(ctx, [ids = std::move(*ids), op, &areas](AppState& app) {
    return app_write(app, areas, [&](const Store& s) { return op(s, ids); });
  });
}

}  // namespace

asio::awaitable<platform::Answer> cmd_note_create(CommandContext& ctx, Call& call) {
  // Arguments are read in order and the first unreadable one ends the call, before any work goes
  // to the pool: with both stackId and the note missing, the rejection is about stackId.
  QUILLORY_ARG(stack_id, read_arg<std::string>("note_create", "stackId", call.payload));
  QUILLORY_ARG(note, ipc_arg_new_note("note_create", call.payload));
  QUILLORY_RUN(ctx, [stack_id = std::move(*stack_id), note = std::move(*note)](AppState& app) {
    // The areas are chosen from the request, before the write: once hashtags tests true, tags are
    // announced too, whether or not the text turns out to hold one.
    return app_write(app, note.hashtags ? kNotesTags : kNotes,
                     [&](const Store& s) { return note_create_accessor(s, stack_id, note); });
  });
}

asio::awaitable<platform::Answer> cmd_note_update(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_update", "id", call.payload));
  QUILLORY_ARG(patch, ipc_arg_note_patch("note_update", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), patch = std::move(*patch)](AppState& app) {
    // Only notes are announced, whatever fields the patch holds.
    return app_write(app, kNotes, [&](const Store& s) { return note_update_accessor(s, id, patch); });
  });
}

asio::awaitable<platform::Answer> cmd_note_set_tags(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_set_tags", "id", call.payload));
  QUILLORY_ARG(names, ipc_arg_string_list("note_set_tags", "tagNames", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), names = std::move(*names)](AppState& app) {
    return app_write(app, kNotesTags, [&](const Store& s) { return note_set_tags_accessor(s, id, names); });
  });
}

asio::awaitable<platform::Answer> cmd_note_set_color(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_set_color", "id", call.payload));
  // There are two layers here: the outer result says whether the argument could be read, and
  // *color is itself an optional. A call that names no color therefore goes on with an empty one
  // instead of being rejected.
  QUILLORY_ARG(color, read_optional_arg<PaperColor>("note_set_color", "color", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), color = *color](AppState& app) {
    return app_write(app, kNotes, [&](const Store& s) { return note_set_color_accessor(s, id, color); });
  });
}

asio::awaitable<platform::Answer> cmd_note_move_to_stack(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_move_to_stack", "id", call.payload));
  QUILLORY_ARG(stack_id, read_arg<std::string>("note_move_to_stack", "stackId", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), stack_id = std::move(*stack_id)](AppState& app) {
    return app_write(app, kNotes, [&](const Store& s) { return note_move_to_stack_accessor(s, id, stack_id); });
  });
}

asio::awaitable<platform::Answer> cmd_note_set_show_more(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_set_show_more", "id", call.payload));
  QUILLORY_ARG(show, read_arg<bool>("note_set_show_more", "showMore", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), show = *show](AppState& app) {
    return app_write(app, kNotes, [&](const Store& s) { return note_set_show_more_accessor(s, id, show); });
  });
}

asio::awaitable<platform::Answer> cmd_note_pin(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_pin", "id", call.payload));
  QUILLORY_ARG(pinned, read_arg<bool>("note_pin", "pinned", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id), pinned = *pinned](AppState& app) {
    // The page sends the wanted state rather than asking for a toggle, so a repeated call asks for
    // the same outcome.
    return app_write(app, kNotes, [&](const Store& s) { return note_pin_accessor(s, id, pinned); });
  });
}

asio::awaitable<platform::Answer> cmd_note_merge(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ids, ipc_arg_string_list("note_merge", "ids", call.payload));
  QUILLORY_RUN(ctx, [ids = std::move(*ids)](AppState& app) {
    // The areas are fixed, so tags are announced even for a merge that leaves them as they were.
    return app_write(app, kNotesTags, [&](const Store& s) { return store_note_merge(s, ids); });
  });
}

asio::awaitable<platform::Answer> cmd_note_get(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_get", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    return app_read(app, [&](const Store& s) { return store_note_get(s, id); });
  });
}

asio::awaitable<platform::Answer> cmd_notes_by_ids(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ids, ipc_arg_string_list("notes_by_ids", "ids", call.payload));
  QUILLORY_RUN(ctx, [ids = std::move(*ids)](AppState& app) {
    return app_read(app, [&](const Store& s) { return notes_by_ids_accessor(s, ids); });
  });
}

asio::awaitable<platform::Answer> cmd_notes_removed(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(trashed, read_arg<bool>("notes_removed", "trashed", call.payload));
  QUILLORY_ARG(limit, read_arg<std::uint32_t>("notes_removed", "limit", call.payload));
  QUILLORY_RUN(ctx, [trashed = *trashed, limit = *limit](AppState& app) {
    // No default and no ceiling is applied to limit here; the accessor gets the page's number as
    // it is.
    return app_read(app, [&](const Store& s) { return notes_removed_accessor(s, trashed, limit); });
  });
}

asio::awaitable<platform::Answer> cmd_note_archive(CommandContext& ctx, Call& call) {
  // ids_write does the whole job. An operation passed to it must fit IdsOp: a store and a span of
  // ids in, a count out. The command name is handed to the argument reader, so it has to match the
  // command being served.
  co_return co_await ids_write(ctx, call, "note_archive", note_archive_accessor, kNotes);
}
asio::awaitable<platform::Answer> cmd_note_unarchive(CommandContext& ctx, Call& call) {
  co_return co_await ids_write(ctx, call, "note_unarchive", note_unarchive_accessor, kNotes);
}
asio::awaitable<platform::Answer> cmd_note_restore(CommandContext& ctx, Call& call) {
  co_return co_await ids_write(ctx, call, "note_restore", note_restore_accessor, kNotes);
}
asio::awaitable<platform::Answer> cmd_note_purge(CommandContext& ctx, Call& call) {
  // Purging announces the vault as well as notes, as cmd_trash_empty and the purged outcome of
  // cmd_note_trash do. The other three commands built on ids_write announce notes alone.
  co_return co_await ids_write(ctx, call, "note_purge", note_purge_accessor, kNotesVault);
}

asio::awaitable<platform::Answer> cmd_trash_empty(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_write(app, kNotesVault, [](const Store& s) { return store_trash_empty(s, 0); });
  });
}

asio::awaitable<platform::Answer> cmd_note_trash(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ids, ipc_arg_string_list("note_trash", "ids", call.payload));
  QUILLORY_ARG(only_trash, read_optional_arg<bool>("note_trash", "onlyTrash", call.payload));
  // An absent onlyTrash counts as false. The return type is spelled out because the body returns
  // both an unexpected error and a TrashResult, from which no single type could be deduced.
  QUILLORY_RUN(ctx, [ids = std::move(*ids), only_trash = only_trash->value_or(false)](AppState& app)
                        -> Answer<TrashResult> {
    // The areas follow the choice made inside the write transaction; a
    // refusal announces nothing.
    AreaList areas;
    // app_write is given the list while it is still empty, and the callback fills it through the
    // reference: trashed makes it notes, purged makes it notes and vault. The list is thus settled
    // only once the callback has run, and choosing it earlier would mean guessing the outcome.
    QUILLORY_TRY_ASSIGN(auto decided, app_write(app, areas, [&](const Store& s) {
      auto d = store_trash_or_purge(s, ids, only_trash);
      if (d && d->choice == TrashChoice::trashed) areas = kNotes;
      if (d && d->choice == TrashChoice::purged) areas = kNotesVault;
      return d;
    }));
    // For the store a refusal is an ordinary result, so it passes the error check above and
    // becomes an error only here, after app_write has returned.
    if (decided.choice == TrashChoice::refused) {
      return std::unexpected(command_error_new(
          "trash_would_purge", "Settings keeps no deleted notes now, so these would be deleted for good."));
    }
    // The flag tells the page whether the notes can still be restored: a count of 3 gives {3,
    // false} when they were trashed and {3, true} when they were purged.
    return TrashResult{decided.count, decided.choice == TrashChoice::purged};
  });
}

asio::awaitable<platform::Answer> cmd_note_bulk(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(ids, ipc_arg_string_list("note_bulk", "ids", call.payload));
  QUILLORY_ARG(action, ipc_arg_bulk_action("note_bulk", call.payload));
  QUILLORY_RUN(ctx, [ids = std::move(*ids), action = std::move(*action)](AppState& app) {
    // The action is a variant, and only the alternative that adds tags widens the areas. A new
    // action that changes tags has to be included in this test, or the page will not hear that
    // tags changed.
    const bool adds_tags = std::holds_alternative<NoteBulkAddTags>(action);
    return app_write(app, adds_tags ? kNotesTags : kNotes,
                     [&](const Store& s) { return store_note_bulk(s, ids, action); });
  });
}

asio::awaitable<platform::Answer> cmd_note_touch(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(id, read_arg<std::string>("note_touch", "id", call.payload));
  QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
    // This is the one write among the note commands that goes through app_quiet_write instead of
    // app_write. It still names the notes area, as the quiet writes of the link-title commands
    // name theirs.
    return app_quiet_write(app, kNotes, [&](const Store& s) { return note_touch_accessor(s, id); });
  });
}

asio::awaitable<platform::Answer> cmd_note_reorder(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(stack_id, read_arg<std::string>("note_reorder", "stackId", call.payload));
  QUILLORY_ARG(id, read_arg<std::string>("note_reorder", "id", call.payload));
  QUILLORY_ARG(before, read_optional_arg<std::string>("note_reorder", "beforeId", call.payload));
  QUILLORY_RUN(
      ctx, [stack_id = std::move(*stack_id), id = std::move(*id), before = std::move(*before)](AppState& app) {
        return app_write(app, kNotes, [&](const Store& s) {
          // An absent beforeId is passed on as nullopt, not as an empty id. When present, the core
          // gets a view into the string held by the body, which stays alive for the whole call.
          return store_notes_reorder(s, stack_id, id,
                                     before ? std::optional<std::string_view>(*before) : std::nullopt);
        });
      });
}

}  // namespace quillory::desktop
