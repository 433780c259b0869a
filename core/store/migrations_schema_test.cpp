// The schema at the latest version: the constraints that refuse bad rows and
// the triggers that keep the full-text tables and link titles in step.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/store/migrations.h"
#include "core/store/query.h"
#include "core/store/store_open.h"

namespace quillory {
namespace {

// Runs the migration steps into a fresh in-memory database for each test, then drives the finished
// schema with plain SQL, so what is checked is what the constraints, cascades and triggers do by
// themselves. SetUp leaves one stack, two notes without bodies and one unlinked tag. Tests write
// through run and read back as text through one, fts and list. For changes that touch many rows,
// expect_fts_exact recomputes the full-text rows from the source tables and compares.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c);
    conn_.emplace(std::move(*c));
    // Comes before the first write: SQLite leaves foreign keys off by default on each connection
    // and no step turns them on, yet the missing-stack case and the cascades below depend on them.
    ASSERT_TRUE(store_configure_connection(conn()));
    ASSERT_TRUE(store_migrate(conn()));
    // Neither note has a body, label or tag link yet, so neither has a row in fts_keys or
    // notes_fts. The time columns are unchecked text, which is why 't' will do.
    run("INSERT INTO stacks (id, name, created_at, modified_at) VALUES ('s', 'S', 't', 't');"
        "INSERT INTO notes (id, stack_id, kind, created_at, modified_at, touched_at) VALUES "
        "('n1', 's', 'todo', 't', 't', 't'), ('n2', 's', 'note', 't', 't', 't');"
        "INSERT INTO tags (id, name, created_at) VALUES ('t1', 'work', 't');");
  }
  Connection& conn() { return *conn_; }
  // ASSERT_TRUE returns from this helper only: when a batch fails inside a test, the test is
  // marked failed but its later lines still run.
  void run(const std::string& sql) { ASSERT_TRUE(conn().execute_batch(sql)) << sql; }
  // Gives the first column as text, so one string comparison serves counts, texts and absence: SQL
  // NULL reads "NULL", an integer its decimal digits, a real or a blob "?".
  std::string one(const std::string& sql) {
    auto r = query_row(conn(), sql, {}, [](const Row& row) -> SqlResult<std::string> {
      auto v = row.value(0);
      if (!v) return sql_fail(v.error());
      if (v->is_null()) return std::string("NULL");
      if (const auto* i = v->as_int()) return std::to_string(*i);
      if (const auto* t = v->as_text()) return *t;
      return std::string("?");
    });
    // Tested before the expectation because a missing row is a valid answer here; another error
    // fails the test and yields an empty string.
    if (!r && r.error().kind == SqliteError::Kind::no_row) return "no row";
    EXPECT_TRUE(r) << sql << ": " << r.error().text();
    return r ? *r : "";
  }
  // Joins the columns as label|body|tags, and an empty column keeps its bar: an unlabelled note
  // reads "|buy milk|work". The id is pasted into the SQL, so it must hold no quote.
  std::string fts(const char* note) {
    return one(std::string("SELECT label || '|' || body || '|' || tags FROM notes_fts WHERE note_id = '") + note + "'");
  }

  // Results are compared position by position, so a query whose row order matters needs its own
  // ORDER BY.
  std::vector<std::string> list(const std::string& sql) {
    auto r = query_rows(conn(), sql, {}, rows::text0);
    EXPECT_TRUE(r) << sql;
    return r ? *r : std::vector<std::string>{};
  }

  // Both full-text tables hold exactly what their triggers would write from
  // scratch, under each note's own key, and their indexes agree with them.
  void expect_fts_exact() {
    // The join keeps a row only when its rowid is the key of that same note, so a row stored under
    // another note's key goes missing on the left and the lists differ.
    EXPECT_EQ(list("SELECT f.note_id || '|' || f.label || '|' || f.body || '|' || f.tags FROM notes_fts f "
                   "JOIN fts_keys k ON k.key = f.rowid AND k.note_id = f.note_id ORDER BY f.note_id"),
              list("SELECT n.id || '|' || coalesce((SELECT label FROM vault_entries WHERE note_id = n.id), '') || '|' "
                   "|| coalesce((SELECT plain_text FROM bodies WHERE note_id = n.id), '') || '|' || "
                   "coalesce((SELECT group_concat(t.name, ' ') FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
                   "WHERE nt.note_id = n.id), '') FROM notes n WHERE n.id IN (SELECT note_id FROM fts_keys) "
                   "ORDER BY n.id"));
    // Catches what the join above hides: a full-text row with no matching key is absent from the
    // list but still counted here.
    EXPECT_EQ(one("SELECT count(*) FROM notes_fts"), one("SELECT count(*) FROM fts_keys"));
    EXPECT_EQ(list("SELECT c.note_id || '|' || c.text FROM claude_fts c "
                   "JOIN fts_keys k ON k.key = c.rowid AND k.note_id = c.note_id ORDER BY c.note_id"),
              list("SELECT note_id || '|' || claude_text FROM bodies WHERE claude_text IS NOT NULL ORDER BY note_id"));
    EXPECT_EQ(one("SELECT count(*) FROM claude_fts"), one("SELECT count(*) FROM bodies WHERE claude_text IS NOT NULL"));
    // FTS5 takes commands as inserts into the column named after the table. This one adds no row;
    // it fails when the index disagrees with the stored text, and run reports that.
    run("INSERT INTO notes_fts(notes_fts) VALUES('integrity-check');"
        "INSERT INTO claude_fts(claude_fts) VALUES('integrity-check');");
  }

  std::optional<Connection> conn_;
};

TEST_F(SchemaTest, ConstraintsRefuseBadRows) {
  const std::string h64(64, 'a');
  // Each statement breaks one rule: 'WORK' equals 'work' under NOCASE, the single-row tables
  // accept only id 1, 'Note' fails a case-sensitive list, and 'grey' is not the listed 'gray'.
  const char* refused[] = {
      "INSERT INTO tags (id, name, created_at) VALUES ('t2', 'WORK', 't')",
      "INSERT INTO sync_clock (id, hlc) VALUES (2, 't')",
      "INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, created_at, changed_at) "
      "VALUES (2, x'00', 1, 1, 1, x'00', x'00', 't', 't')",
      "INSERT INTO vault_remote (id, device, key_id, generation, made_at, salt, m_cost_kib, t_cost, p_cost, "
      "wrapped_mk, kcv) VALUES (2, 'd', 'k', 0, 't', x'00', 1, 1, 1, x'00', x'00')",
      "INSERT INTO notes (id, stack_id, kind, created_at, modified_at, touched_at) VALUES ('x', 's', 'Note', 't', 't', "
      "'t')",
      "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('x', 'no stack', 't', 't', 't')",
      "INSERT INTO stacks (id, name, view, created_at, modified_at) VALUES ('x', 'X', 'list', 't', 't')",
      "INSERT INTO stacks (id, name, color, created_at, modified_at) VALUES ('x', 'X', 'grey', 't', 't')",
      "INSERT INTO claude_suggestions VALUES ('c', 'n1', 'other', '{}', 't')",
  };
  for (const char* sql : refused) {
    auto r = conn().execute_batch(sql);
    ASSERT_FALSE(r) << sql;
    // The primary code covers unique, check and foreign key failures alike, and tells them from a
    // statement that fails because a table or column name no longer fits the schema.
    EXPECT_EQ(r.error().primary_code(), SQLITE_CONSTRAINT) << sql;
  }
  struct Picture {
    std::string hash;
    const char* mime;
    long long bytes;
  };
  // One fault per row: zero bytes, one byte over the 26214400 limit, a hash of 63 characters, a
  // type not in the list.
  const Picture pictures[] = {
      {h64, "image/png", 0}, {h64, "image/png", 26214401}, {std::string(63, 'a'), "image/png", 1}, {h64, "image/bmp", 1}};
  for (const auto& p : pictures) {
    auto r = execute(conn(), "INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, ?2, ?3, 't')",
                     {p.hash, p.mime, p.bytes});
    EXPECT_FALSE(r) << p.hash.size() << " " << p.mime << " " << p.bytes;
  }
  // The limit itself is accepted. As the hash is the primary key, this also shows that neither
  // refused row with the same hash was stored.
  EXPECT_TRUE(execute(conn(), "INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, 'image/png', "
                              "26214400, 't')",
                      {h64}));
}

TEST_F(SchemaTest, NotesFtsFollowsBodiesTagsAndLabels) {
  run("INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('n1', '<p>buy milk</p>', 'buy milk', 'h');"
      "INSERT INTO note_tags VALUES ('n1', 't1');");
  EXPECT_EQ(fts("n1"), "|buy milk|work");
  // The link row is untouched; the trigger on the tag's name finds the notes through note_tags and
  // rebuilds each one's row.
  run("UPDATE tags SET name = 'errands' WHERE id = 't1'");
  EXPECT_EQ(fts("n1"), "|buy milk|errands");
  run("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES ('n1', 'sealed', x'00', "
      "x'00', 't')");
  EXPECT_EQ(fts("n1"), "sealed|buy milk|errands");
  // The tag's delete cascades to note_tags, and rows removed by a cascade fire the delete trigger
  // that rebuilds the note's row.
  run("DELETE FROM tags WHERE id = 't1'");
  EXPECT_EQ(fts("n1"), "sealed|buy milk|");
  // One match after several rebuilds shows that each replaced the old row instead of adding
  // another.
  EXPECT_EQ(one("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'milk'"), "1");
  // A note gets no row until its body exists.
  EXPECT_EQ(fts("n2"), "no row");
}

// Links written while the note is held leave its full-text row alone; the
// hold's going rebuilds it from all the links, as the link triggers would.
TEST_F(SchemaTest, HeldTagLinksRebuildTheRowOnceWhenTheHoldGoes) {
  run("INSERT INTO tags (id, name, created_at) VALUES ('t2', 'home', 't');"
      "INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('n1', '<p>buy milk</p>', 'buy milk', 'h');"
      "INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('n2', '<p>call</p>', 'call', 'h');"
      "INSERT INTO note_tags VALUES ('n1', 't1');"
      "INSERT INTO fts_tags_held VALUES ('n1');"
      "DELETE FROM note_tags WHERE note_id = 'n1';"
      "INSERT INTO note_tags VALUES ('n1', 't2'), ('n1', 't1'), ('n2', 't2');");
  // The links are now t2 and t1, but the row still shows the state from before the hold.
  EXPECT_EQ(fts("n1"), "|buy milk|work");
  EXPECT_EQ(fts("n2"), "|call|home");  // a note not held follows each link at once
  // The trigger on this table runs for each deleted row, so a delete without WHERE rebuilds every
  // held note.
  run("DELETE FROM fts_tags_held");
  expect_fts_exact();
  EXPECT_EQ(one("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'tags:home'"), "2");
}

TEST_F(SchemaTest, DeletingANoteKeepsItsChangeLogAndTakesItsRows) {
  run("INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('n1', 'x', 'x', 'h');"
      "INSERT INTO note_tags VALUES ('n1', 't1');"
      "INSERT INTO change_log (note_id, op, modified_at, device_id) VALUES ('n1', 'delete', 't', 'd');"
      "DELETE FROM notes WHERE id = 'n1';");
  // change_log.note_id references no table, so the log outlives the note, while bodies and
  // note_tags cascade.
  EXPECT_EQ(one("SELECT count(*) FROM change_log WHERE note_id = 'n1'"), "1");
  EXPECT_EQ(one("SELECT count(*) FROM bodies WHERE note_id = 'n1'"), "0");
  EXPECT_EQ(one("SELECT count(*) FROM note_tags WHERE note_id = 'n1'"), "0");
  // The cascaded deletes fire rebuild triggers too, but those select from notes, where the row is
  // already gone, so nothing is written back.
  EXPECT_EQ(one("SELECT count(*) FROM notes_fts WHERE note_id = 'n1'"), "0");
}

TEST_F(SchemaTest, ALinkTitleGoesWithItsLastReference) {
  run("INSERT INTO link_meta VALUES ('u', 'd', 'T', 1, 't');"
      "INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('n1', 'a', 'a', 'h'), ('n2', 'b', 'b', 'h');"
      "INSERT INTO link_title_refs VALUES ('n1', 'u'), ('n2', 'u');");
  // n2 still refers to the same url, so the orphan trigger keeps the title.
  run("DELETE FROM link_title_refs WHERE note_id = 'n1'");
  EXPECT_EQ(one("SELECT count(*) FROM link_meta"), "1");
  run("UPDATE bodies SET html = 'changed' WHERE note_id = 'n2'");  // a rewritten body drops its reference
  EXPECT_EQ(one("SELECT count(*) FROM link_title_refs"), "0");
  EXPECT_EQ(one("SELECT count(*) FROM link_meta"), "0");
}

TEST_F(SchemaTest, ClaudeTextFollowsTheBodyAndTheSecretKind) {
  run("INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('n1', 'a', 'a', 'h');");
  EXPECT_EQ(one("SELECT count(*) FROM claude_fts"), "0");
  run("UPDATE bodies SET claude_text = 'visible', claude_mask = 1 WHERE note_id = 'n1'");
  EXPECT_EQ(one("SELECT text FROM claude_fts WHERE note_id = 'n1'"), "visible");
  run("UPDATE notes SET kind = 'link' WHERE id = 'n1'");
  EXPECT_EQ(one("SELECT claude_text FROM bodies WHERE note_id = 'n1'"), "visible");
  // Crossing into secret clears both columns, and clearing the text in turn fires the trigger that
  // removes the claude_fts row.
  run("UPDATE notes SET kind = 'secret' WHERE id = 'n1'");
  EXPECT_EQ(one("SELECT claude_text FROM bodies WHERE note_id = 'n1'"), "NULL");
  EXPECT_EQ(one("SELECT claude_mask FROM bodies WHERE note_id = 'n1'"), "NULL");
  EXPECT_EQ(one("SELECT count(*) FROM claude_fts"), "0");
}

TEST_F(SchemaTest, FullTextRowsKeepTheirKeysThroughVacuum) {
  // Notes inserted and deleted around the kept ones leave gaps in the notes'
  // rowids, which VACUUM closes up.
  std::string sql = "INSERT INTO tags (id, name, created_at) VALUES ('t2', 'home', 't');";
  // Every third note gets text for Claude; odd numbers are linked to t1 and even ones to t2, so
  // the later edits meet each mix.
  for (int i = 0; i < 30; ++i) {
    const std::string id = "m" + std::to_string(i);
    sql += "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('" + id +
           "', 's', 't', 't', 't');INSERT INTO bodies (note_id, html, plain_text, body_hash, claude_text) VALUES ('" +
           id + "', 'x', 'word " + std::to_string(i) + "', 'h', " + (i % 3 == 0 ? "'seen " + id + "'" : "NULL") +
           ");INSERT INTO note_tags VALUES ('" + id + "', '" + (i % 2 ? "t1" : "t2") + "');";
  }
  run(sql);
  // n2 never gets a body: its key and row come from the tag and label triggers alone.
  run("INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('n1', 'a', 'alpha', 'h');"
      "INSERT INTO note_tags VALUES ('n2', 't1');"
      "INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES ('n2', 'locked', x'00', "
      "x'00', 't');"
      "DELETE FROM notes WHERE id IN ('m0', 'm1', 'm2', 'm5', 'm8', 'm13');");
  expect_fts_exact();
  const std::string keys_before = one("SELECT group_concat(note_id || '=' || key) FROM fts_keys");
  run("VACUUM");
  EXPECT_EQ(one("SELECT group_concat(note_id || '=' || key) FROM fts_keys"), keys_before);
  expect_fts_exact();

  // Writes whose own conflict clause would override one inside the triggers.
  run("INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('m4', 'y', 'upserted', 'h') "
      "ON CONFLICT(note_id) DO UPDATE SET plain_text = excluded.plain_text;"
      "INSERT OR IGNORE INTO note_tags VALUES ('m4', 't2'), ('m10', 't1');"
      "INSERT OR REPLACE INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES ('n2', 'again', "
      "x'00', x'00', 't');");
  expect_fts_exact();
  // Covers the three changes of Claude's text: m3 from text to text, m6 from text to NULL, m7 from
  // NULL to text. m21 loses its body but not its key, so its notes_fts row stays, with an empty
  // body.
  run("UPDATE bodies SET plain_text = 'changed words', claude_text = 'seen again' WHERE note_id = 'm3';"
      "UPDATE bodies SET claude_text = NULL WHERE note_id = 'm6';"
      "UPDATE bodies SET claude_text = 'newly seen' WHERE note_id = 'm7';"
      "INSERT INTO note_tags VALUES ('m4', 't1');"
      "DELETE FROM note_tags WHERE note_id = 'm9';"
      "UPDATE tags SET name = 'house' WHERE id = 't2';"
      "UPDATE vault_entries SET label = 'relabelled' WHERE note_id = 'n2';"
      "DELETE FROM notes WHERE id IN ('m12', 'm15', 'm20');"
      "DELETE FROM tags WHERE id = 't1';"
      "DELETE FROM bodies WHERE note_id = 'm21';");
  expect_fts_exact();
  EXPECT_EQ(one("SELECT count(*) FROM fts_keys WHERE note_id IN ('m12', 'm15', 'm20')"), "0");
  // 'house' occurs only as the new name of t2, so the matches must equal that tag's links.
  EXPECT_EQ(one("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'house'"),
            one("SELECT count(*) FROM note_tags WHERE tag_id = 't2'"));
  EXPECT_EQ(one("SELECT note_id FROM claude_fts WHERE claude_fts MATCH 'newly'"), "m7");
}

}  // namespace
}  // namespace quillory
