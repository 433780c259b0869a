/*
 * Pins how database, file and Claude failures turn into CoreError codes, user sentences and log
 * texts, then how the early-return macros carry errors out of functions. The mapping tests compare
 * literal texts, so a changed wording fails here. The last test runs small helpers that feed one
 * another: sql_number yields a raw database error, next_number converts it, and the rest pass the
 * converted error into return types of other shapes.
 */
#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <variant>

namespace quillory {
namespace {

TEST(CoreErrorTest, SqliteBusyAndLockedAlwaysBecomeBusy) {
  // Extended codes keep their primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, which is SQLITE_BUSY.
  for (int code : {SQLITE_BUSY, SQLITE_BUSY_SNAPSHOT, SQLITE_BUSY_RECOVERY, SQLITE_LOCKED,
                   SQLITE_LOCKED_SHAREDCACHE}) {
    CoreError e = core_error_from_sqlite(SqliteError::from_code(code, "database is locked"));
    EXPECT_EQ(e.code(), ErrorCode::busy) << code;
    EXPECT_EQ(e.user_message(), "Quillory is busy with your notes. Try that again in a moment.");
    // The database error is dropped on the way to busy, so callers can't tell afterwards which of
    // these codes it was.
    EXPECT_FALSE(e.sqlite().has_value());
  }
}

TEST(CoreErrorTest, DatabaseMessageIsChosenByPrimaryCode) {
  struct Case {
    SqliteError err;
    std::string_view message;
  };
  // The DBMOVED and CORRUPT_VTAB rows are extended codes and must get their primary code's
  // sentence. The last three rows share the general sentence; two of them are failures without any
  // SQLite result code.
  const Case cases[] = {
      {SqliteError::from_code(SQLITE_READONLY, ""), "Quillory is not allowed to write to its database file."},
      {SqliteError::from_code(SQLITE_READONLY_DBMOVED, ""), "Quillory is not allowed to write to its database file."},
      {SqliteError::from_code(SQLITE_PERM, ""), "Quillory is not allowed to write to its database file."},
      {SqliteError::from_code(SQLITE_CORRUPT_VTAB, ""), "The notes database is damaged."},
      {SqliteError::from_code(SQLITE_FULL, ""), "The disk is full."},
      {SqliteError::from_code(SQLITE_CANTOPEN, ""), "Quillory could not open its database file."},
      {SqliteError::from_code(SQLITE_NOTADB, ""), "The notes file is not a Quillory database, or it is damaged."},
      {SqliteError::from_code(SQLITE_CONSTRAINT_UNIQUE, ""), "Quillory could not read or write its database."},
      {SqliteError::missing_row(), "Quillory could not read or write its database."},
      {SqliteError::column_type_mismatch(2, "name", "INTEGER"), "Quillory could not read or write its database."},
  };
  for (const auto& c : cases) {
    CoreError e = core_error_from_sqlite(c.err);
    EXPECT_EQ(e.code_text(), "db");
    EXPECT_EQ(e.user_message(), c.message) << c.err.text();
  }
  EXPECT_EQ(core_error_from_sqlite(SqliteError::missing_row()).display(), "database error: query returned no rows");
}

TEST(CoreErrorTest, FileMessageIsChosenByKind) {
  EXPECT_EQ(CoreError::io(IoError::from_errno(ENOENT)).user_message(), "A file Quillory needs is missing.");
  EXPECT_EQ(CoreError::io(IoError::from_errno(EACCES)).user_message(),
            "Quillory is not allowed to use a file it needs.");
  EXPECT_EQ(CoreError::io(IoError::from_errno(ENOSPC)).user_message(), "The disk is full.");
  // EIO has no kind of its own in IoError, so it stands for every errno that ends in the general
  // sentence.
  EXPECT_EQ(CoreError::io(IoError::from_errno(EIO)).user_message(),
            "Quillory could not read or write a file it needs.");
  EXPECT_EQ(CoreError::io(IoError::of_kind(IoError::Kind::storage_full, "x")).display(), "io error: x");
}

TEST(CoreErrorTest, ClaudeVariantSpeaksWithItsKind) {
  CoreError off = CoreError::claude(ClaudeErrorKind::connection_off);
  EXPECT_EQ(off.code_text(), "connection_off");
  EXPECT_EQ(off.display(), off.user_message());
  EXPECT_EQ(CoreError::claude(ClaudeErrorKind::suggestion_changed).code_text(), "suggestion_changed");
  // Unlike the two kinds above, this code carries a claude_ prefix, so a code can't be derived
  // from the enumerator's name.
  EXPECT_EQ(CoreError::claude(ClaudeErrorKind::no_note).code_text(), "claude_no_note");
}

TEST(CoreErrorTest, CarriedTextsShowInLogTextAndReportRows) {
  EXPECT_EQ(CoreError::invalid_input("a stack needs a name").display(), "invalid input: a stack needs a name");
  // Folder and cause are both strings, so swapping them would still compile; the full literal pins
  // which goes where.
  EXPECT_EQ(CoreError::pre_migration_backup("/d/backups", "The disk is full.").display(),
            "could not write the backup that has to exist before the store is upgraded, into /d/backups: "
            "The disk is full.");
  EXPECT_EQ(CoreError::restore_not_rolled_back("/d/pre", "cause").display(),
            "the restore failed and the original database could not be put back; the copy from before "
            "the restore is in /d/pre (cause)");

  ErrorInfo other = core_error_code_and_message(CoreError::imported_into_another_stack("01HSTACK"));
  EXPECT_EQ(other.code, "imported_into_another_stack");
  EXPECT_EQ(other.stack_id, std::optional<std::string>("01HSTACK"));
  ErrorInfo plain = core_error_code_and_message(CoreError::not_found());
  EXPECT_EQ(plain.message, "Quillory could not find that.");
  EXPECT_FALSE(plain.stack_id.has_value());
  // The sentence holds a typographic apostrophe, U+2019; a plain one would not compare equal.
  EXPECT_EQ(CoreError(ErrorCode::no_secret_found).user_message(),
            "Quillory couldn\u2019t pick out a secret in this note. Copy the whole note instead.");
}


// The one-line checks: values go on, errors leave converted to the caller's type.
std::expected<int, SqliteError> sql_number(bool ok) {
  if (!ok) return std::unexpected(SqliteError::from_code(SQLITE_BUSY, "database is locked"));
  return 41;
}
// Adding one to 41 shows that the value really passed through this body. On failure the error
// types differ, so the SqliteError overload of convert_error is chosen.
Result<int> next_number(bool ok) {
  QUILLORY_TRY_ASSIGN(const int n, sql_number(ok));
  return n + 1;
}
// Covers assignment to an existing variable and a void result. On failure the first check returns
// before out is written, and the second is not reached.
Status fill(bool ok, int& out) {
  QUILLORY_TRY_ASSIGN(out, next_number(ok));
  QUILLORY_TRY(next_number(ok));
  return {};
}
// Can't be built from a CoreError, which keeps the conversions below unambiguous: the variant can
// only take its CoreError alternative.
struct OtherError {
  int code = 0;
};
std::expected<std::string, std::variant<OtherError, CoreError>> widened(bool ok) {
  QUILLORY_TRY_ASSIGN(auto n, next_number(ok));
  return std::to_string(n);
}

// A core answer carrying an inner answer of its own error type: the core
// error leaves as the outer error, never as an inner value.
std::expected<std::expected<int, OtherError>, CoreError> nested(bool ok) {
  // The error could in principle become the outer expected or the inner one as its value. No
  // convert_error leads to OtherError, so only the outer conversion takes part.
  QUILLORY_TRY_ASSIGN(auto n, next_number(ok));
  return std::expected<int, OtherError>(n);
}

TEST(TryTest, ValuesGoOnAndErrorsLeaveInTheCallersType) {
  EXPECT_EQ(next_number(true), 42);
  ASSERT_FALSE(next_number(false));
  EXPECT_EQ(next_number(false).error().code(), ErrorCode::busy);  // through core_error_from_sqlite

  int out = 0;
  EXPECT_TRUE(fill(true, out));
  EXPECT_EQ(out, 42);
  out = 7;
  EXPECT_EQ(fill(false, out).error().code(), ErrorCode::busy);
  EXPECT_EQ(out, 7);  // a failed check assigns nothing

  EXPECT_EQ(widened(true), "42");
  auto w = widened(false);
  // Calling error() on an expected that holds a value is undefined, so the test has to stop here
  // if the call succeeded.
  ASSERT_FALSE(w);
  ASSERT_TRUE(std::holds_alternative<CoreError>(w.error()));
  EXPECT_EQ(std::get<CoreError>(w.error()).code(), ErrorCode::busy);

  EXPECT_EQ(nested(true).value(), 42);
  ASSERT_FALSE(nested(false));
  EXPECT_EQ(nested(false).error().code(), ErrorCode::busy);
}

}  // namespace
}  // namespace quillory
