// CoreError: the one error type of the core library.
//
// Every core operation answers std::expected<T, CoreError>; nothing in the core
// throws, logs or talks to the page. Each error has a fixed snake_case code, a
// user message (a sentence the page shows unchanged) and a log text. Database
// failures enter through core_error_from_sqlite so that busy/locked is always
// `busy`; file failures through core_error_from_io.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace quillory {

// Kinds of Claude errors; the Claude variant of CoreError carries one.
enum class ClaudeErrorKind : std::uint8_t {
  no_note, no_stack, not_in_note, more_than_once, cant_cross, no_line_break,
  note_changed, suggestion_changed, edit_too_long, too_many_notes, tag_names,
  empty_note, no_prompt, connection_off, edit_changed, edit_failed, undo_changed,
};

std::string_view claude_error_code(ClaudeErrorKind kind);
std::string_view claude_error_message(ClaudeErrorKind kind);

// A database failure as the database layer reported it.
struct SqliteError {
  enum class Kind : std::uint8_t {
    result_code,          // primary + extended code and the connection's message
    parameter_count,      // given, expected
    no_row,               // a statement that must answer a row answered none
    column_out_of_range,  // index
    column_type,          // index, column name, SQL type name
    integer_out_of_range, // index, value
    invalid_utf8,         // index
  };
  Kind kind = Kind::result_code;
  int extended_code = 0;  // result_code only
  std::string message;    // result_code: sqlite3_errmsg; column_type: column name
  std::int64_t a = 0;     // given / index
  std::int64_t b = 0;     // expected / value
  std::string sql_type;   // column_type only

  [[nodiscard]] int primary_code() const { return extended_code & 0xff; }
  // The error's own text, as the log shows it after "database error: ".
  [[nodiscard]] std::string text() const;

  static SqliteError from_code(int extended, std::string message);
  static SqliteError parameter_count_mismatch(std::int64_t given, std::int64_t expected);
  static SqliteError missing_row();
  static SqliteError column_index(std::int64_t index);
  static SqliteError column_type_mismatch(std::int64_t index, std::string name, std::string sql_type);
  static SqliteError integer_range(std::int64_t index, std::int64_t value);
  static SqliteError utf8(std::int64_t index);
};

// A file failure: the kind decides the user message, the text is the OS's own.
struct IoError {
  enum class Kind : std::uint8_t { not_found, permission_denied, storage_full, other };
  Kind kind = Kind::other;
  std::string text;

  static IoError from_errno(int err, std::string_view context = {});
  static IoError from_error_code(const std::error_code& ec, std::string_view context = {});
  static IoError of_kind(Kind kind, std::string text);
};

enum class ErrorCode : std::uint8_t {
  not_found, invalid_input, db, io, migration, store_too_new, sync_too_new, busy,
  vault_not_set_up, vault_already_set_up, wrong_passphrase, old_passphrase_needed,
  vault_corrupt, vault_locked, no_secret_found, crypto_failure, already_vaulted,
  not_vaulted, scrub_failed, attachment_in_use, import_file,
  imported_into_another_stack, backup, restore_not_rolled_back,
  pre_migration_backup, tag_exists, stack_already_here, body_too_large,
  too_big_to_sync_sealed, picture_on_another_pc, claude, internal,
};

class CoreError {
 public:
  // Variants without data.
  explicit CoreError(ErrorCode code) : code_(code) {}

  static CoreError not_found() { return CoreError(ErrorCode::not_found); }
  static CoreError invalid_input(std::string sentence);
  static CoreError db(SqliteError err);
  static CoreError io(IoError err);
  static CoreError busy() { return CoreError(ErrorCode::busy); }
  static CoreError internal() { return CoreError(ErrorCode::internal); }
  static CoreError imported_into_another_stack(std::string stack_id);
  static CoreError restore_not_rolled_back(std::string folder, std::string cause);
  static CoreError pre_migration_backup(std::string backups_folder, std::string cause);
  static CoreError claude(ClaudeErrorKind kind);

  [[nodiscard]] ErrorCode code() const { return code_; }
  // The snake_case code (for the Claude variant, its kind's code).
  [[nodiscard]] std::string_view code_text() const;
  [[nodiscard]] std::string_view user_message() const;
  // The log text, the error's ordinary text form.
  [[nodiscard]] std::string display() const;

  // Carried data; empty where the variant carries none.
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] const std::optional<std::string>& path() const { return path_; }
  [[nodiscard]] const std::optional<SqliteError>& sqlite() const { return sqlite_; }
  [[nodiscard]] const std::optional<IoError>& io_error() const { return io_; }
  [[nodiscard]] std::optional<ClaudeErrorKind> claude_kind() const { return claude_; }

  bool operator==(ErrorCode c) const { return code_ == c; }

 private:
  ErrorCode code_;
  std::string detail_;  // invalid_input sentence, stack id, or cause text
  std::optional<std::string> path_;
  std::optional<SqliteError> sqlite_;
  std::optional<IoError> io_;
  std::optional<ClaudeErrorKind> claude_;
};

template <class T>
using Result = std::expected<T, CoreError>;
using Status = std::expected<void, CoreError>;

inline std::unexpected<CoreError> fail(CoreError e) { return std::unexpected(std::move(e)); }

// busy/locked (any extended code under them) become `busy`, everything else `db`.
CoreError core_error_from_sqlite(SqliteError err);
CoreError core_error_from_io(IoError err);

// The error row of an import report.
struct ErrorInfo {
  std::string code;
  std::string message;
  std::optional<std::string> stack_id;
};
ErrorInfo core_error_code_and_message(const CoreError& err);

}  // namespace quillory

// QUILLORY_TRY and QUILLORY_TRY_ASSIGN, the one-line error checks.
#include "core/errors/try.h"
