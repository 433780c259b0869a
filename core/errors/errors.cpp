/*
 * Gives every core error its code, its user sentence and its log text. Two constant tables,
 * indexed by enum value, hold the fixed texts, while database and file failures choose a narrower
 * sentence from the SqliteError or IoError they carry. The factories fill the fields their code
 * needs, and the accessors switch on the code to read them back. Raw SQLite and system results are
 * first made into SqliteError or IoError, and then core_error_from_sqlite or core_error_from_io
 * wraps them.
 */
#include "core/errors/errors.h"

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

namespace quillory {
namespace {

struct ClaudeText {
  std::string_view code;
  std::string_view message;
};

// Indexed directly by ClaudeErrorKind, so the rows must keep the enum's order. For example,
// connection_off has the value 13 and its texts are in row 13. The codes don't all share a prefix,
// so they can't be built from the enum names.
constexpr ClaudeText kClaude[] = {
    {"claude_no_note", "Claude can't find a note with that id."},
    {"claude_no_stack", "Claude can't see a stack with that name."},
    {"claude_not_in_note", "That text isn't in the note."},
    {"claude_more_than_once", "That text is in the note more than once. Quote more of it."},
    {"claude_cant_cross", "Claude can't change a link, a picture, a checkbox or a table in an edit."},
    {"claude_no_line_break", "That part of the note can't take a line break."},
    {"claude_note_changed", "That note changed while Claude was asking. Ask again."},
    {"suggestion_changed", "Claude changed that suggestion. Here's the new one."},
    {"claude_edit_too_long", "An edit's text can be at most 10,000 characters."},
    {"claude_too_many_notes", "Claude can read at most 20 notes at a time."},
    {"claude_tag_names",
     "Claude can suggest 1 to 8 tags at a time, each 1 to 64 characters with no control characters."},
    {"claude_empty_note", "Claude can't pop an empty note."},
    {"claude_no_prompt", "Claude can't find a prompt with that name."},
    {"connection_off", "The Claude connection is off. Turn it on in Quillory's Settings > General."},
    {"claude_edit_changed", "That note has changed since Claude read it."},
    {"claude_edit_failed",
     "Quillory couldn't make that edit in this note. Discard it, or make the change yourself."},
    {"claude_undo_changed", "That note has changed since, so Claude's edit stays."},
};

// code, user message, log text (for variants whose log text is fixed).
struct Texts {
  std::string_view code;
  std::string_view message;
  // Some of these are complete and some are openings, such as "io error: ", which display()
  // finishes with the carried data. The trailing space in those is part of the output.
  std::string_view log;
};

// Indexed directly by ErrorCode, in the enum's order. The blank row for `claude` (value 30) has to
// stay, or `internal` (31) would read past the end.
constexpr Texts kTexts[] = {
    {"not_found", "Quillory could not find that.", "not found"},
    {"invalid_input", "Quillory could not accept that.", "invalid input: "},
    {"db", "Quillory could not read or write its database.", "database error: "},
    {"io", "Quillory could not read or write a file it needs.", "io error: "},
    {"migration", "Quillory could not upgrade your notes database.", "migration failed"},
    {"store_too_new",
     "Your notes were saved by a newer version of Quillory. Update Quillory to open them.",
     "the store was written by a newer build"},
    {"sync_too_new",
     "This stack was synced by a newer version of Quillory. Update Quillory to sync it.",
     "a sync file was written by a newer build"},
    {"busy", "Quillory is busy with your notes. Try that again in a moment.", "the store is busy"},
    {"vault_not_set_up", "The Vault has not been set up yet.", "the vault has not been set up"},
    {"vault_already_set_up", "The Vault is already set up.", "the vault is already set up"},
    {"wrong_passphrase", "That is not the Vault's passphrase.", "wrong passphrase"},
    {"old_passphrase_needed",
     "This PC's Vault has a passphrase of its own. Type that one too, so the notes sealed here can "
     "move to the shared key.",
     "this PC's own Vault passphrase is needed too"},
    {"vault_corrupt", "The Vault's data is damaged.", "the vault is corrupt"},
    {"vault_locked", "The Vault is locked.", "the vault is locked"},
    {"no_secret_found",
     "Quillory couldn\u2019t pick out a secret in this note. Copy the whole note instead.",
     "no secret was found in this note"},
    {"crypto_failure", "The Vault could not encrypt or decrypt that.", "cryptographic operation failed"},
    {"already_vaulted", "That note is already in the Vault.", "note is already in the vault"},
    {"not_vaulted", "That note is not in the Vault.", "note is not in the vault"},
    {"scrub_failed",
     "Your change is saved. Quillory could not tidy up after it and will finish that the next time "
     "the Vault locks.",
     "the change was saved, but the log could not be scrubbed"},
    {"attachment_in_use",
     "Couldn't seal this note: one of its pictures is open in another program. Nothing changed. "
     "Close anything that might be using it and try again.",
     "a picture in this note is open in another program"},
    {"import_file", "Quillory could not read that file.", "could not read import file"},
    {"imported_into_another_stack",
     "This file was imported into another stack before, so it can only go back there.",
     "this file was imported into another stack"},
    {"backup", "The backup did not work.", "backup failed"},
    {"restore_not_rolled_back",
     "The restore did not finish, and your notes could not be put back automatically. Your notes "
     "from before the restore are safe in the backup folder shown here.",
     "the restore failed and the original database could not be put back; the copy from before the "
     "restore is in "},
    {"pre_migration_backup",
     "Quillory has to back your notes up before it upgrades them, and it could not write to the "
     "backup folder shown here. Check that the folder exists and is not read-only, then try again.",
     "could not write the backup that has to exist before the store is upgraded, into "},
    {"tag_exists", "A tag with that name already exists.", "a tag with that name already exists"},
    {"stack_already_here", "That stack is on this PC already.", "that stack is on this PC already"},
    {"body_too_large",
     "This note is too long to save in one piece. Split it into a few smaller notes.",
     "the note body is over the size bound"},
    {"too_big_to_sync_sealed",
     "This note is too big to sync sealed. Take out a picture or two, or turn off Include Vault "
     "entries for this PC.",
     "the sealed note is too big to sync"},
    {"picture_on_another_pc",
     "A picture in this note is still on another PC, so it can't be sealed here yet. Seal it on "
     "that PC, sync that PC with Sync attachments on, or take the picture out.",
     "a picture in the note is still on another PC"},
    {"", "", ""},  // the Claude variant speaks with its kind's texts
    {"internal", "Something went wrong inside Quillory.", "internal error"},
};

// These catch a missing or extra row but not two rows in the wrong order. They also rely on
// `internal` and `undo_changed` being the last enumerators, so new values go before them, or the
// assertions must name the new last value.
static_assert(std::size(kTexts) == static_cast<std::size_t>(ErrorCode::internal) + 1);
static_assert(std::size(kClaude) == static_cast<std::size_t>(ClaudeErrorKind::undo_changed) + 1);

// No range check: the value must be a real enumerator.
const Texts& texts_of(ErrorCode c) { return kTexts[static_cast<std::size_t>(c)]; }

// The other kinds carry no SQLite result code and leave extended_code at 0, so they get the
// general sentence before the switch.
std::string_view db_message(const SqliteError& e) {
  if (e.kind != SqliteError::Kind::result_code) return "Quillory could not read or write its database.";
  // Matching on the primary code covers the extended codes beneath it. SQLITE_READONLY_ROLLBACK is
  // 776, and 776 & 0xff is 8, which is SQLITE_READONLY.
  switch (e.primary_code()) {
    case SQLITE_PERM:
    case SQLITE_READONLY: return "Quillory is not allowed to write to its database file.";
    case SQLITE_CORRUPT: return "The notes database is damaged.";
    case SQLITE_FULL: return "The disk is full.";
    case SQLITE_CANTOPEN: return "Quillory could not open its database file.";
    case SQLITE_NOTADB: return "The notes file is not a Quillory database, or it is damaged.";
    default: return "Quillory could not read or write its database.";
  }
}

std::string_view io_message(const IoError& e) {
  switch (e.kind) {
    case IoError::Kind::not_found: return "A file Quillory needs is missing.";
    case IoError::Kind::permission_denied: return "Quillory is not allowed to use a file it needs.";
    case IoError::Kind::storage_full: return "The disk is full.";
    // Shares the general sentence after the switch. With no default label, a compiler can warn
    // when a new kind isn't handled.
    case IoError::Kind::other: break;
  }
  return "Quillory could not read or write a file it needs.";
}

// Folds errno values into the few kinds that have their own sentence. A path that runs through
// something other than a directory counts as a missing file, and a used-up disk quota counts as a
// full disk.
IoError::Kind kind_of_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return IoError::Kind::not_found;
    case EACCES:
    case EPERM: return IoError::Kind::permission_denied;
    case ENOSPC:
    case EDQUOT: return IoError::Kind::storage_full;
    default: return IoError::Kind::other;
  }
}

}  // namespace

// The view points into a constant table, so it stays valid for the life of the program. The same
// holds for claude_error_message.
std::string_view claude_error_code(ClaudeErrorKind kind) {
  return kClaude[static_cast<std::size_t>(kind)].code;
}
std::string_view claude_error_message(ClaudeErrorKind kind) {
  return kClaude[static_cast<std::size_t>(kind)].message;
}

// The meaning of `a`, `b` and `message` depends on the kind, so a new kind needs its case here and
// a factory that fills the same fields.
std::string SqliteError::text() const {
  switch (kind) {
    case Kind::result_code: {
      // Without a message from the connection, SQLite's generic text for the code stands in. Code
      // 2067 with an empty message gives "constraint failed (code 2067)".
      std::string s = message.empty() ? std::string(sqlite3_errstr(extended_code)) : message;
      return s + " (code " + std::to_string(extended_code) + ")";
    }
    case Kind::parameter_count:
      return "wrong number of parameters: given " + std::to_string(a) + ", expected " + std::to_string(b);
    case Kind::no_row: return "query returned no rows";
    case Kind::column_out_of_range: return "invalid column index: " + std::to_string(a);
    case Kind::column_type:
      return "invalid column type " + sql_type + " at index " + std::to_string(a) + ", name: " + message;
    case Kind::integer_out_of_range:
      return "integer " + std::to_string(b) + " out of range at index " + std::to_string(a);
    case Kind::invalid_utf8: return "invalid UTF-8 text at index " + std::to_string(a);
  }
  // Reached only if `kind` holds a value outside the enum, since each case above returns.
  return "database error";
}

// The SqliteError factories set the kind and the fields that text() reads for it, and leave the
// others at their defaults.
SqliteError SqliteError::from_code(int extended, std::string message) {
  SqliteError e;
  e.kind = Kind::result_code;
  e.extended_code = extended;
  e.message = std::move(message);
  return e;
}
SqliteError SqliteError::parameter_count_mismatch(std::int64_t given, std::int64_t expected) {
  SqliteError e;
  e.kind = Kind::parameter_count;
  e.a = given;
  e.b = expected;
  return e;
}
SqliteError SqliteError::missing_row() {
  SqliteError e;
  e.kind = Kind::no_row;
  return e;
}
SqliteError SqliteError::column_index(std::int64_t index) {
  SqliteError e;
  e.kind = Kind::column_out_of_range;
  e.a = index;
  return e;
}
SqliteError SqliteError::column_type_mismatch(std::int64_t index, std::string name, std::string sql_type) {
  SqliteError e;
  e.kind = Kind::column_type;
  e.a = index;
  // For this kind `message` holds the column's name and not an error message, and text() prints it
  // after "name: ".
  e.message = std::move(name);
  e.sql_type = std::move(sql_type);
  return e;
}
SqliteError SqliteError::integer_range(std::int64_t index, std::int64_t value) {
  SqliteError e;
  e.kind = Kind::integer_out_of_range;
  // The column index goes in `a` and the offending value in `b`. text() prints them in the
  // opposite order, value first.
  e.a = index;
  e.b = value;
  return e;
}
SqliteError SqliteError::utf8(std::int64_t index) {
  SqliteError e;
  e.kind = Kind::invalid_utf8;
  e.a = index;
  return e;
}

IoError IoError::from_errno(int err, std::string_view context) {
  // Copied into a string at once, because a later strerror call may overwrite the buffer it
  // returns.
  std::string text = std::strerror(err);
  // The context goes in front: "open" gives "open: " and then the system's text. An empty context
  // adds no stray colon.
  if (!context.empty()) text = std::string(context) + ": " + text;
  return IoError{kind_of_errno(err), std::move(text)};
}
IoError IoError::from_error_code(const std::error_code& ec, std::string_view context) {
  // Only values from these two categories are compared with errno constants. Other categories
  // number their errors independently, so an equal number there would mean something else, and
  // they become Kind::other.
  Kind kind = ec.category() == std::generic_category() || ec.category() == std::system_category()
                  ? kind_of_errno(ec.value())
                  : Kind::other;
  std::string text = ec.message();
  if (!context.empty()) text = std::string(context) + ": " + text;
  return IoError{kind, std::move(text)};
}
IoError IoError::of_kind(Kind kind, std::string text) { return IoError{kind, std::move(text)}; }

// The sentence goes to the log text and detail(). user_message() still answers with the fixed
// sentence from the table.
CoreError CoreError::invalid_input(std::string sentence) {
  CoreError e(ErrorCode::invalid_input);
  e.detail_ = std::move(sentence);
  return e;
}
// Stores the failure as it is, with no busy or locked check. core_error_from_sqlite makes that
// check before it calls this.
CoreError CoreError::db(SqliteError err) {
  CoreError e(ErrorCode::db);
  e.sqlite_ = std::move(err);
  return e;
}
CoreError CoreError::io(IoError err) {
  CoreError e(ErrorCode::io);
  e.io_ = std::move(err);
  return e;
}
// The stack id travels in detail_, and core_error_code_and_message passes it on. display() doesn't
// print it.
CoreError CoreError::imported_into_another_stack(std::string stack_id) {
  CoreError e(ErrorCode::imported_into_another_stack);
  e.detail_ = std::move(stack_id);
  return e;
}
// The user sentence mentions a folder without naming it, so whoever shows the message has to take
// the folder from path(). The cause appears only in the log text and detail().
CoreError CoreError::restore_not_rolled_back(std::string folder, std::string cause) {
  CoreError e(ErrorCode::restore_not_rolled_back);
  e.path_ = std::move(folder);
  e.detail_ = std::move(cause);
  return e;
}
CoreError CoreError::pre_migration_backup(std::string backups_folder, std::string cause) {
  CoreError e(ErrorCode::pre_migration_backup);
  e.path_ = std::move(backups_folder);
  e.detail_ = std::move(cause);
  return e;
}
CoreError CoreError::claude(ClaudeErrorKind kind) {
  CoreError e(ErrorCode::claude);
  e.claude_ = kind;
  return e;
}

std::string_view CoreError::code_text() const {
  // The table row for `claude` is blank, so the code has to come from the kind. An error made with
  // the plain constructor has no kind and reads as no_note.
  if (code_ == ErrorCode::claude) return claude_error_code(claude_.value_or(ClaudeErrorKind::no_note));
  return texts_of(code_).code;
}

std::string_view CoreError::user_message() const {
  switch (code_) {
    // The public constructor can make a `db` or `io` error with nothing attached, so the carried
    // failure is tested before use and the table's sentence covers its absence.
    case ErrorCode::db: return sqlite_ ? db_message(*sqlite_) : texts_of(code_).message;
    case ErrorCode::io: return io_ ? io_message(*io_) : texts_of(code_).message;
    case ErrorCode::claude: return claude_error_message(claude_.value_or(ClaudeErrorKind::no_note));
    default: return texts_of(code_).message;
  }
}

std::string CoreError::display() const {
  // Built by appending: gcc 12 misreports `string + string_view` chains as
  // overlapping copies (-Wrestrict) in optimised builds.
  std::string out(texts_of(code_).log);
  // Completes the openings from the table, so invalid_input with "choose a detection kind" reads
  // "invalid input: choose a detection kind". Codes without a case keep their table text, even if
  // they carry data.
  switch (code_) {
    case ErrorCode::invalid_input: out += detail_; break;
    case ErrorCode::db:
      if (sqlite_) out += sqlite_->text();
      break;
    case ErrorCode::io:
      if (io_) out += io_->text;
      break;
    // Gives the folder and then the cause in brackets: "... restore is in <folder> (<cause>)". A
    // missing path leaves its place empty.
    case ErrorCode::restore_not_rolled_back:
      out += path_.value_or("");
      out += " (";
      out += detail_;
      out += ")";
      break;
    case ErrorCode::pre_migration_backup:
      out += path_.value_or("");
      out += ": ";
      out += detail_;
      break;
    // Replaces the text instead of appending, because this code's table row is blank. The log
    // therefore shows the same sentence as the user sees.
    case ErrorCode::claude: out = std::string(user_message()); break;
    default: break;
  }
  return out;
}

// Testing the primary code also catches extended forms: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff is 5, which is SQLITE_BUSY. The `busy` result carries no SqliteError, so the original code
// and message are dropped.
CoreError core_error_from_sqlite(SqliteError err) {
  if (err.kind == SqliteError::Kind::result_code &&
      (err.primary_code() == SQLITE_BUSY || err.primary_code() == SQLITE_LOCKED)) {
    return CoreError::busy();
  }
  return CoreError::db(std::move(err));
}

CoreError core_error_from_io(IoError err) { return CoreError::io(std::move(err)); }

// Copies the views into strings, so the result doesn't depend on `err` staying alive.
ErrorInfo core_error_code_and_message(const CoreError& err) {
  ErrorInfo info{std::string(err.code_text()), std::string(err.user_message()), std::nullopt};
  // detail() means something different for each code, such as a sentence or a cause, so it is a
  // stack id for this code alone. Other errors leave stack_id empty.
  if (err.code() == ErrorCode::imported_into_another_stack) info.stack_id = err.detail();
  return info;
}

}  // namespace quillory
