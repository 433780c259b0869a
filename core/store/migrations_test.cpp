// The migration runner and the data-carrying steps, on databases built with the
// real steps up to an older version.
#include "core/store/migrations.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "core/store/query.h"
#include "core/store/store_open.h"
#include "core/time/time.h"

namespace quillory {
namespace {

// Each test gets its own empty database. The usual path is to stop at an older version with
// `at_version`, plant rows in that version's shape with `run`, call `store_migrate` to finish the
// upgrade, then read the result back through `names`, `columns` or `texts`. Rows therefore pass
// through the real steps, and the SQL in a test must fit the columns that existed at the version
// it asked for.
class MigrationsTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so the tests can use `conn()` without
  // checking it. The connection is configured before any step runs on it.
  void SetUp() override {
    // Each open of ":memory:" creates a separate private database, so tests share no state, and a
    // test that opens a second connection gets a second, unrelated store.
    auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c);
    conn_.emplace(std::move(*c));
    ASSERT_TRUE(store_configure_connection(conn()));
  }
  // Valid only once `SetUp` has filled `conn_`; the optional is dereferenced unchecked.
  Connection& conn() { return *conn_; }

  // `ASSERT_TRUE` returns from this helper only. After a failure the calling test is marked failed
  // but carries on with its next line.
  void at_version(int v) { ASSERT_TRUE(store_migrate_to(conn(), v)); }
  // Takes several statements separated by semicolons, which is why the tests can plant all their
  // rows in one string. The SQL goes into the failure message to show which batch broke.
  void run(const char* sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; }
  int version() { return *schema_version(conn()); }

  // Returns the schema objects of one type: "table", "index" or "trigger". The name filter drops
  // what SQLite makes for itself, such as the `sqlite_autoindex_` entries behind primary keys and
  // unique constraints.
  std::set<std::string> names(const char* type) {
    auto r = query_rows(conn(), "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%'", {type},
                        rows::text0);
    EXPECT_TRUE(r);
    // A failed query has already failed the test at the `EXPECT_TRUE`; the empty set only keeps
    // the code from dereferencing an error.
    return r ? std::set<std::string>(r->begin(), r->end()) : std::set<std::string>{};
  }
  // The first column of each row `sql` reads.
  std::vector<std::string> texts(const char* sql) {
    // Rows come back in the order the query gives them, so SQL that can match several rows needs
    // its own ORDER BY for a stable comparison.
    auto r = query_rows(conn(), sql, {}, rows::text0);
    EXPECT_TRUE(r) << sql;
    return r ? *r : std::vector<std::string>{};
  }
  std::vector<std::string> columns(const char* table) {
    auto r = query_rows(conn(), "SELECT name FROM pragma_table_info(?1) ORDER BY cid", {table}, rows::text0);
    EXPECT_TRUE(r);
    return r ? *r : std::vector<std::string>{};
  }
  // Also false when the table itself does not exist, because `columns` is then empty.
  bool has_column(const char* table, const char* column) {
    for (const auto& c : columns(table)) {
      if (c == column) return true;
    }
    return false;
  }

  // Optional because gtest constructs the fixture before `SetUp` has a connection to put in it.
  std::optional<Connection> conn_;
};

// Compares the complete schema, not a sample: an extra table, index, trigger or column fails just
// as a missing one does. A new step that adds any of them has to extend the lists here.
TEST_F(MigrationsTest, ANewDatabaseGetsTheWholeSchema) {
  ASSERT_TRUE(store_migrate(conn()));
  // Ties the last step to the constant: adding a step without raising `kSchemaVersion`, or the
  // reverse, shows up here.
  EXPECT_EQ(version(), kSchemaVersion);

  std::set<std::string> tables;
  // The shadow tables have names like `notes_fts_data`, so "_fts_" matches them but not
  // `notes_fts`, `claude_fts`, `fts_keys` or `fts_tags_held`. An ordinary table with "_fts_"
  // inside its name would be filtered out too and escape the comparison.
  for (const auto& t : names("table")) {
    // FTS5 keeps its own shadow tables beside each full-text table.
    if (t.find("_fts_") == std::string::npos) tables.insert(t);
  }
  EXPECT_EQ(tables, (std::set<std::string>{
                        "attachments", "bodies", "change_log", "claude_fts", "claude_suggestions", "export_files",
                        "fts_keys", "fts_tags_held",
                        "import_chunks", "import_files", "import_pending", "link_meta", "link_title_refs",
                        "note_attachments",
                        "note_tags", "notes", "notes_fts", "organization_dismissals", "reminder_deliveries",
                        "settings", "shared_tombstones", "stacks", "sync_blob", "sync_clock", "sync_expected",
                        "sync_held", "sync_note", "sync_note_away", "sync_order_place", "sync_stack", "tags", "vault_entries", "vault_header", "vault_keys",
                        "vault_remote"}));
  EXPECT_EQ(names("index"),
            (std::set<std::string>{"idx_stacks_sort", "idx_notes_stream", "idx_notes_touched", "idx_notes_kind",
                                   "idx_notes_archived", "idx_notes_deleted", "idx_notes_due", "idx_notes_import_mark",
                                   "idx_bodies_hash",
                                   "idx_note_tags_tag", "idx_note_attachments_hash", "idx_change_log_note",
                                   "idx_import_chunks_path_hash", "idx_import_chunks_note", "idx_sync_note_note",
                                   "idx_bodies_claude_mask", "idx_sync_note_own_seq", "idx_sync_note_own_flags",
                                   "idx_sync_note_tombstones"}));
  EXPECT_EQ(names("trigger"),
            (std::set<std::string>{"notes_ad", "bodies_ai", "bodies_au_plain_text", "bodies_ad", "note_tags_ai",
                                   "note_tags_ad", "tags_au_name", "vault_entries_ai", "vault_entries_au_label",
                                   "vault_entries_ad", "link_titles_body_delete", "link_titles_body_update",
                                   "link_titles_seal", "link_titles_orphans", "claude_fts_bodies_ai",
                                   "claude_fts_bodies_au_new", "claude_fts_bodies_au", "claude_fts_bodies_ad",
                                   "claude_text_kind", "sync_note_away_deleted", "sync_note_away_moved",
                                   "sync_note_away_written", "sync_note_away_rewritten", "sync_order_place_arrived",
                                   "sync_order_place_moved", "sync_order_place_restored", "fts_tags_held_ad"}));

  // Columns added by later steps come after the creating step's, in step order.
  using V = std::vector<std::string>;
  // These are vectors, so position counts as well as name. SQLite's ADD COLUMN appends at the end,
  // and a step that rebuilds a table has to keep the order listed here.
  EXPECT_EQ(columns("stacks"), (V{"id", "name", "color", "sort", "theme", "view", "sync", "filters", "archived_at",
                                  "created_at", "modified_at", "name_stamp", "color_stamp", "theme_stamp",
                                  "view_stamp", "order_stamp", "added_from", "claude", "claude_stamp"}));
  EXPECT_EQ(columns("notes"),
            (V{"id", "stack_id", "kind", "kind_source", "color", "pinned", "sort", "created_at", "modified_at",
               "touched_at", "due_at", "checked_at", "archived_at", "deleted_at", "origin_device", "hints",
               "manual_rank", "repeat", "body_stamp", "show_more", "origin", "import_mark"}));
  EXPECT_EQ(columns("bodies"), (V{"note_id", "html", "plain_text", "word_count", "body_hash", "attachment_refs",
                                  "claude_text", "claude_mask"}));
  EXPECT_EQ(columns("sync_stack"), (V{"stack_id", "provider", "remote_folder", "head_seq", "head_etag", "cursors",
                                      "last_pull_at", "own_etags", "blobs_listed_at", "recover", "own_hashes"}));
  EXPECT_EQ(columns("vault_header"), (V{"id", "version", "kdf", "salt", "m_cost_kib", "t_cost", "p_cost",
                                        "wrapped_mk", "kcv", "created_at", "changed_at", "key_id", "generation"}));
  EXPECT_EQ(columns("sync_held"), (V{"note_id", "plain", "sealed", "version", "copy_of"}));
  EXPECT_EQ(columns("change_log"), (V{"seq", "note_id", "op", "modified_at", "device_id", "stack_id", "fields"}));

  // With no stacks, notes or changes to take a time from, the clock still gets its one row, with
  // id 1 and the epoch as its stamp.
  auto clock = query_rows(conn(), "SELECT id, hlc FROM sync_clock", {},
                          [](const Row& r) -> SqlResult<std::string> {
                            return std::to_string(*r.i64(0)) + " " + *r.text(1);
                          });
  ASSERT_TRUE(clock);
  EXPECT_EQ(*clock, (std::vector<std::string>{"1 1970-01-01T00:00:00.000Z"}));
}

// Version 5 falls between two tables: `link_title_refs` is there by then, while
// `reminder_deliveries` comes with a later step.
TEST_F(MigrationsTest, TheRunnerStopsAtTheAskedStep) {
  at_version(5);
  EXPECT_EQ(version(), 5);
  EXPECT_TRUE(names("table").count("link_title_refs"));
  EXPECT_FALSE(names("table").count("reminder_deliveries"));
  EXPECT_TRUE(has_column("notes", "manual_rank"));
  // A target below the current version counts as success and does nothing; `at_version` asserts
  // the success and the next line the unchanged version.
  at_version(3);  // never goes back
  EXPECT_EQ(version(), 5);
}

TEST_F(MigrationsTest, AnUpToDateDatabaseIsLeftAlone) {
  ASSERT_TRUE(store_migrate(conn()));
  // This counter covers all rows inserted, updated or deleted since the connection opened,
  // including those changed by triggers. An equal value after the second run means that run wrote
  // no rows.
  const auto changes = sqlite3_total_changes64(conn().handle());
  ASSERT_TRUE(store_migrate(conn()));
  EXPECT_EQ(sqlite3_total_changes64(conn().handle()), changes);
  // Autocommit being on shows that the runner left no transaction open behind it.
  EXPECT_TRUE(conn().in_autocommit());
}

TEST_F(MigrationsTest, ANewerDatabaseIsRefusedAndKeepsItsVersion) {
  // Only the version number is set, on an otherwise empty database, so a single table afterwards
  // would prove that a step had run before the refusal.
  run(("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)).c_str());
  auto r = store_migrate(conn());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::store_too_new);
  EXPECT_EQ(version(), kSchemaVersion + 1);
  EXPECT_TRUE(names("table").empty());
}

// A damaged or hand-edited header can hold a negative version, which names
// no step: the upgrade is refused and nothing runs.
TEST_F(MigrationsTest, ANegativeVersionIsRefusedUntouched) {
  // The version is a signed 32-bit number in the database header, so the second value is the
  // lowest it can hold. Both cases can share one database because a refusal must leave it as it
  // was.
  for (const char* v : {"-1", "-2147483648"}) {
    run((std::string("PRAGMA user_version = ") + v).c_str());
    auto r = store_migrate(conn());
    ASSERT_FALSE(r) << v;
    // Distinct from the `store_too_new` code that a version above `kSchemaVersion` gets.
    EXPECT_EQ(r.error().code(), ErrorCode::migration) << v;
    EXPECT_EQ(std::to_string(version()), v);
    EXPECT_TRUE(names("table").empty()) << v;
    EXPECT_TRUE(conn().in_autocommit());
  }
}

TEST_F(MigrationsTest, AFailingStepLeavesNoneOfTheStepsApplied) {
  at_version(9);
  // Takes the name of a table that a step after 9 creates, so that step's own CREATE TABLE fails
  // partway through the upgrade.
  run("CREATE TABLE sync_clock (x)");
  auto r = store_migrate(conn());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::migration);
  EXPECT_EQ(r.error().user_message(), "Quillory could not upgrade your notes database.");
  EXPECT_EQ(version(), 9);
  // These two columns and the table below belong to steps after 9. Together with the version still
  // at 9, their absence shows that the steps of one run are applied as a unit: the database ends
  // at the new version or stays at the old one.
  EXPECT_FALSE(has_column("change_log", "fields"));
  EXPECT_FALSE(has_column("notes", "show_more"));
  EXPECT_FALSE(names("table").count("claude_suggestions"));
  EXPECT_TRUE(conn().in_autocommit());
}

// The starting value is the latest time found across stacks, notes and the change log, capped at
// the current time plus one hour. The cap keeps one note from a device with a wrong clock from
// dragging this store's clock decades ahead.
TEST_F(MigrationsTest, TheClockStartsAtTheNewestChangeButNoLaterThanAnHourAhead) {
  at_version(9);
  run("INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', '2020-01-01T00:00:00.000Z', "
      "'2021-05-05T10:00:00.000Z');"
      "INSERT INTO change_log (note_id, op, modified_at, device_id) VALUES ('n', 'upsert', '2022-02-02T02:02:02.002Z', "
      "'d');");
  {
    // A copy of the same store with a note from a clock far in the future.
    auto other = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(other);
    ASSERT_TRUE(store_migrate_to(*other, 9));
    ASSERT_TRUE(other->execute_batch(
        "INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', '2020-01-01T00:00:00.000Z', "
        "'2020-01-01T00:00:00.000Z');"
        "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('n', 's', "
        "'2020-01-01T00:00:00.000Z', '2099-01-01T00:00:00.000Z', '2020-01-01T00:00:00.000Z');"));
    // The step reads the time itself, somewhere between this line and the check below. With a note
    // from 2099 the cap applies, so the stamp must lie between this moment plus an hour and the
    // later moment plus an hour.
    const Timestamp before = time_now_ms();
    ASSERT_TRUE(store_migrate(*other));
    auto hlc = query_row(*other, "SELECT hlc FROM sync_clock WHERE id = 1", {}, rows::text0);
    ASSERT_TRUE(hlc);
    auto t = time_parse_stamp(*hlc);
    ASSERT_TRUE(t) << *hlc;
    EXPECT_GE(*t, before + std::chrono::hours(1));
    EXPECT_LE(*t, time_now_ms() + std::chrono::hours(1));
    // The form is fixed in width, as in 2022-02-02T02:02:02.002Z, which lets stamps sort by time
    // when compared as plain text.
    EXPECT_EQ(hlc->size(), 24u);  // milliseconds and "Z"
  }
  // Here the stack says 2021 and the change log 2022. The log's time is newer and well under the
  // cap, so it becomes the clock unchanged.
  ASSERT_TRUE(store_migrate(conn()));
  auto hlc = query_row(conn(), "SELECT hlc FROM sync_clock WHERE id = 1", {}, rows::text0);
  EXPECT_EQ(*hlc, "2022-02-02T02:02:02.002Z");
}

TEST_F(MigrationsTest, OldChangeRowsGetTheNoteStackAndTheFullMask) {
  at_version(9);
  // The two log rows cover both cases: `n1` still has a note, whose stack can be looked up, while
  // `gone` has none and so keeps a NULL stack.
  run("INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s1', 'S', 'x', 'x');"
      "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('n1', 's1', 'x', 'x', 'x');"
      "INSERT INTO change_log (note_id, op, modified_at, device_id) VALUES ('n1', 'upsert', 'x', 'd'), "
      "('gone', 'delete', 'x', 'd');");
  ASSERT_TRUE(store_migrate(conn()));
  auto rows = query_rows(conn(), "SELECT note_id, stack_id, fields FROM change_log ORDER BY seq", {},
                         [](const Row& r) -> SqlResult<std::string> {
                           return *r.text(0) + " " + r.opt_text(1)->value_or("NULL") + " " + std::to_string(*r.i64(2));
                         });
  ASSERT_TRUE(rows);
  // 255 has all eight low bits set. Old rows did not record which fields changed, so they are
  // marked as having changed all of them.
  EXPECT_EQ(*rows, (std::vector<std::string>{"n1 s1 255", "gone NULL 255"}));
}

TEST_F(MigrationsTest, AnExistingVaultGetsOneFreshKeyIdOnItsEntries) {
  // At this version neither the header nor the entries carry a key id, so the upgrade has to make
  // one up and write the same value to both.
  at_version(12);
  run("INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, created_at, changed_at) "
      "VALUES (1, x'00', 1, 1, 1, x'00', x'00', 'x', 'x');"
      "INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', 'x', 'x');"
      "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('a', 's', 'x', 'x', 'x'), "
      "('b', 's', 'x', 'x', 'x');"
      "INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES ('a', '', x'00', x'00', 'x'), "
      "('b', '', x'00', x'00', 'x');");
  ASSERT_TRUE(store_migrate(conn()));
  auto key = query_row(conn(), "SELECT key_id FROM vault_header WHERE id = 1", {}, rows::text0);
  ASSERT_TRUE(key);
  // 32 lower-case hex digits, which is 16 bytes.
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
  // Counting by the header's id checks that both entries share it; an id generated per entry would
  // give a count of 0.
  auto entries = query_row(conn(), "SELECT count(*) FROM vault_entries WHERE key_id = ?1", {*key}, rows::i64_0);
  EXPECT_EQ(*entries, 2);
}

TEST_F(MigrationsTest, TheFirstFormOfSyncBlobIsReplacedEmpty) {
  at_version(14);
  // A row in the table's old shape, which names a provider but no stack. The new shape is per
  // stack, and the row is dropped, not converted.
  run("INSERT INTO sync_blob (sha256, provider, remote_ref) VALUES ('h', 'drive', 'r')");
  ASSERT_TRUE(store_migrate(conn()));
  EXPECT_EQ(columns("sync_blob"), (std::vector<std::string>{"stack_id", "sha256", "take_off"}));
  EXPECT_EQ(*query_row(conn(), "SELECT count(*) FROM sync_blob", {}, rows::i64_0), 0);
}

// Every own-file record whose note is not a note of the record's stack is
// named, on upgrade and after each way a note can leave or a record gain its file.
TEST_F(MigrationsTest, OwnFilesAwayFromTheirStackAreNamed) {
  at_version(23);
  // Only `s/gone` qualifies at upgrade: it has a file and no note. `s/here`, `s/moved` and
  // `s/deleted` have files but their notes are still in `s`, while `s/plain` and `t/here` have no
  // file yet.
  run("INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', 'x', 'x'), ('t', 'T', 'x', 'x');"
      "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('here', 's', 'x', 'x', 'x'), "
      "('moved', 's', 'x', 'x', 'x'), ('deleted', 's', 'x', 'x', 'x'), ('plain', 's', 'x', 'x', 'x');"
      "INSERT INTO sync_note (stack_id, note_id, base, file_ref) VALUES ('s', 'here', '', '{\"seq\":1}'), "
      "('s', 'gone', '', '{\"seq\":2}'), ('s', 'moved', '', '{\"seq\":3}'), ('s', 'deleted', '', "
      "'{\"seq\":4}'), ('s', 'plain', '', NULL), ('t', 'here', '', NULL);");
  ASSERT_TRUE(store_migrate(conn()));
  // Read once after the upgrade and again after the edits. Only plain SQL runs in between, so the
  // second result depends on the triggers the upgrade installed.
  auto named = [&] {
    auto r = query_rows(conn(), "SELECT stack_id || '/' || note_id FROM sync_note_away ORDER BY 1", {}, rows::text0);
    EXPECT_TRUE(r);
    return r ? *r : std::vector<std::string>{};
  };
  EXPECT_EQ(named(), (std::vector<std::string>{"s/gone"}));

  // One edit for each way in: a note moves to another stack, a note is deleted, a record gains a
  // file, and a record arrives with one. `t/here` becomes named because that note lives in `s`.
  // `s/plain` gains a file too but stays unnamed, since its note is in the right stack.
  run("UPDATE notes SET stack_id = 't' WHERE id = 'moved'; DELETE FROM notes WHERE id = 'deleted';"
      "UPDATE sync_note SET file_ref = '{\"seq\":5}' WHERE note_id = 'here' AND stack_id = 't';"
      "UPDATE sync_note SET file_ref = '{\"seq\":6}' WHERE note_id = 'plain';"
      "INSERT INTO sync_note (stack_id, note_id, base, file_ref) VALUES ('t', 'new', '', '{\"seq\":7}');");
  EXPECT_EQ(named(), (std::vector<std::string>{"s/deleted", "s/gone", "s/moved", "t/here", "t/new"}));
}

// In a synced stack a note that becomes live takes the place the stored order
// gives it (0 when unnamed), by every way in; other stacks keep their ranks.
TEST_F(MigrationsTest, NotesComingIntoASyncedStackTakeTheirPlace) {
  at_version(24);
  // `s` is synced and `o` is not. `t` and `k` start out deleted, one in each stack, so that
  // restoring them later tests both kinds of stack.
  run("INSERT INTO stacks (id, name, sync, created_at, modified_at) VALUES ('s', 'S', 'drive', 'x', 'x'), "
      "('o', 'O', 'off', 'x', 'x');"
      "INSERT INTO notes (id, stack_id, manual_rank, deleted_at, created_at, modified_at, touched_at) VALUES "
      "('a', 's', 2, NULL, 'x', 'x', 'x'), ('b', 's', 1, NULL, 'x', 'x', 'x'), ('c', 's', 0, NULL, 'x', 'x', 'x'), "
      "('t', 's', 7, 'x', 'x', 'x', 'x'), ('m', 'o', 4, NULL, 'x', 'x', 'x'), ('k', 'o', 3, 'x', 'x', 'x', 'x');");
  ASSERT_TRUE(store_migrate(conn()));
  using V = std::vector<std::string>;
  // The upgrade records places for live notes in synced stacks only. `c` has rank 0 and gets no
  // row, because a missing row already means 0.
  EXPECT_EQ(texts("SELECT note_id || '=' || place FROM sync_order_place ORDER BY 1"), (V{"a=2", "b=1"}));

  // Places are planted before the notes arrive. Then `new` is inserted, `m` moves in from `o`, and
  // `t` and `k` are restored. `a` is set to the stack it is already in, and `b` is re-ranked,
  // deleted and restored.
  run("INSERT INTO sync_order_place VALUES ('s', 'm', 5), ('s', 't', 6), ('s', 'new', 9);"
      "INSERT INTO notes (id, stack_id, manual_rank, created_at, modified_at, touched_at) VALUES "
      "('new', 's', 0, 'x', 'x', 'x'), ('other', 's', 0, 'x', 'x', 'x');"
      "UPDATE notes SET stack_id = 's', manual_rank = 0 WHERE id = 'm';"
      "UPDATE notes SET deleted_at = NULL WHERE id IN ('t', 'k');"
      "UPDATE notes SET stack_id = 's' WHERE id = 'a';"
      "UPDATE notes SET manual_rank = 8 WHERE id = 'b'; UPDATE notes SET deleted_at = 'y' WHERE id = 'b';"
      "UPDATE notes SET deleted_at = NULL WHERE id = 'b';");
  // `m`, `new` and `t` take their planted places 5, 9 and 6, and `other`, which has none, gets 0.
  // `b` returns to 1, not 8, since a plain rank change leaves its stored place alone. `k` keeps 3
  // because `o` is not synced.
  EXPECT_EQ(texts("SELECT id || '=' || manual_rank FROM notes ORDER BY id"),
            (V{"a=2", "b=1", "c=0", "k=3", "m=5", "new=9", "other=0", "t=6"}));
}

// An older store kept a secret's words as its Claude-visible text; upgrading
// takes them out of Claude's reach and leaves every other note's text as it was.
TEST_F(MigrationsTest, ASecretsOldClaudeTextIsDroppedOnUpgrade) {
  at_version(26);
  // Both notes contain "horse" and both have Claude text and a mask, so the search below would
  // return both if the secret's words were still indexed.
  run("INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', 'x', 'x');"
      "INSERT INTO notes (id, stack_id, kind, created_at, modified_at, touched_at) VALUES "
      "('secret', 's', 'secret', 'x', 'x', 'x'), ('plain', 's', 'note', 'x', 'x', 'x');"
      "INSERT INTO bodies (note_id, html, plain_text, body_hash, claude_text, claude_mask) VALUES "
      "('secret', 'h', 'correct horse', 'h', 'correct horse', 7), ('plain', 'h', 'horse', 'h', 'horse', 7);");
  ASSERT_TRUE(store_migrate(conn()));
  using V = std::vector<std::string>;
  EXPECT_EQ(texts("SELECT note_id FROM claude_fts WHERE claude_fts MATCH 'horse'"), (V{"plain"}));
  // In SQL, joining text with NULL gives NULL, so `coalesce` turns a cleared column into a visible
  // "-". The secret must lose its text and its mask; the plain note keeps both.
  EXPECT_EQ(texts("SELECT note_id || '=' || coalesce(claude_text, '-') || '/' || coalesce(claude_mask, '-') FROM "
                  "bodies ORDER BY note_id"),
            (V{"plain=horse/7", "secret=-/-"}));
}

// Fills the full-text tables at version 22, records their contents and search ranks, upgrades, and
// expects the identical record. bm25 depends on the number of rows and their lengths, so a lost,
// doubled or altered row anywhere shifts the scores even of notes that were copied correctly.
TEST_F(MigrationsTest, KeyedFullTextTablesHoldTheSameRowsAndRanks) {
  at_version(22);
  std::string sql =
      "INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', 'x', 'x');"
      "INSERT INTO tags (id, name, created_at) VALUES ('t1', 'garden', 'x'), ('t2', 'kitchen', 'x');";
  const char* words[] = {"apple pie recipe", "garden apple tree", "pie crust", "tomato garden", "apple apple"};
  for (int i = 0; i < 20; ++i) {
    // Starting at 100 keeps every id the same length, so text order in the dumps matches creation
    // order, n100 to n119.
    const std::string id = "n" + std::to_string(100 + i);
    sql += "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('" + id +
           "', 's', 'x', 'x', 'x');";
    // Leaves n106 and n113 without a body. Odd-numbered notes get Claude text and even ones NULL,
    // so `claude_fts` has notes with and without text to carry over.
    if (i % 7 != 6) {
      sql += "INSERT INTO bodies (note_id, html, plain_text, body_hash, claude_text) VALUES ('" + id + "', 'h', '" +
             words[i % 5] + "', 'h', " + (i % 2 ? "'apple seen'" : "NULL") + ");";
    }
    // Tags every third note: n103, n109 and n115 with garden, the even ones with kitchen. The word
    // "garden" thus occurs in bodies and in tags, which carry different weights in the ranking.
    if (i % 3 == 0) sql += "INSERT INTO note_tags VALUES ('" + id + "', '" + (i % 2 ? "t1" : "t2") + "');";
  }
  // One note whose body went again still holds its (empty) row.
  sql += "DELETE FROM bodies WHERE note_id = 'n103';"
         "INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES ('n106', 'apple label', "
         "x'00', x'00', 'x');";
  run(sql.c_str());

  auto dump = [&] {
    std::vector<std::string> all;
    // These queries run on both sides of the upgrade, so they may use only columns present in both
    // versions. The bm25 weights apply to the columns in table order, and nine decimals make small
    // rank changes visible.
    for (const char* q : {"SELECT note_id || '|' || label || '|' || body || '|' || tags FROM notes_fts ORDER BY note_id",
                          "SELECT note_id || '|' || text FROM claude_fts ORDER BY note_id",
                          "SELECT note_id || ' ' || printf('%.9f', bm25(notes_fts, 0.0, 4.0, 1.0, 2.0)) FROM notes_fts "
                          "WHERE notes_fts MATCH 'apple' ORDER BY note_id",
                          "SELECT note_id || ' ' || printf('%.9f', bm25(notes_fts, 0.0, 4.0, 1.0, 2.0)) FROM notes_fts "
                          "WHERE notes_fts MATCH 'garden OR pie' ORDER BY note_id",
                          "SELECT note_id || ' ' || printf('%.9f', bm25(claude_fts)) FROM claude_fts "
                          "WHERE claude_fts MATCH 'apple' ORDER BY note_id"}) {
      auto r = query_rows(conn(), q, {}, rows::text0);
      EXPECT_TRUE(r) << q;
      if (r) all.insert(all.end(), r->begin(), r->end());
      // The marker ends each query's part of the list, so a row that vanished from one result
      // cannot be made up for by an extra one in the next.
      all.emplace_back("--");
    }
    return all;
  };
  const auto before = dump();
  ASSERT_TRUE(store_migrate(conn()));
  EXPECT_EQ(version(), kSchemaVersion);
  EXPECT_EQ(dump(), before);
  // Each row's rowid must be the key that `fts_keys` holds for the same note. The join counts the
  // rows where this is so, and that count has to equal the number of all rows.
  EXPECT_EQ(*query_row(conn(), "SELECT count(*) FROM notes_fts f JOIN fts_keys k ON k.key = f.rowid AND "
                               "k.note_id = f.note_id", {}, rows::i64_0),
            *query_row(conn(), "SELECT count(*) FROM notes_fts", {}, rows::i64_0));
}

}  // namespace
}  // namespace quillory
