/*
 * Runs the stream listing against a real store and checks which notes come back, in which order
 * and with which counts. Tests put notes with chosen times, pins and kinds, then query through
 * stream() for the whole index or ids() for the order alone. One test compares the SQL text
 * itself, and the last one damages stored values to see the query fail.
 */
#include "core/store/stream/stream_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json_enum.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory::stream_test {
namespace {

class StreamQueryTest : public StreamTest {
 protected:
  // A failed query is recorded as a test failure and answers an empty index, so the caller's
  // comparisons still run without reading a missing result.
  StreamIndex stream(StreamFilter filter, StreamSort sort, std::optional<std::string> tag = std::nullopt,
                     const std::string& stack = kStackA) {
    auto r = stream_index_query(store(), StreamQuery{stack, filter, sort, std::move(tag)});
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : StreamIndex{};
  }
  std::vector<std::string> ids(StreamFilter filter, StreamSort sort, std::optional<std::string> tag = std::nullopt) {
    std::vector<std::string> out;
    // The loop binds to a member of the returned temporary, which keeps the whole index alive
    // until the loop ends.
    for (const auto& row : stream(filter, sort, std::move(tag)).rows) out.push_back(row.id);
    return out;
  }
  void tag_note(const std::string& note_id, const std::string& tag_id, const std::string& name) {
    // A tag that exists already is left as it is, so one tag can go on several notes if the caller
    // passes the same id and name.
    exec("INSERT OR IGNORE INTO tags (id, name, created_at) VALUES (?1, ?2, '2026-01-01T00:00:00.000Z')",
         {tag_id, name});
    exec("INSERT INTO note_tags (note_id, tag_id) VALUES (?1, ?2)", {note_id, tag_id});
  }
};

using Ids = std::vector<std::string>;

// Walks every filter and sort by number, the same number that indexes the SQL text arrays. An enum
// value added without its text would make their at() throw here.
TEST_F(StreamQueryTest, EveryFilterAndSortRunsWithAndWithoutTag) {
  put_note("N", {.kind = "todo"});
  for (std::size_t f = 0; f < enum_names<StreamFilter>().size(); ++f) {
    for (std::size_t s = 0; s < enum_names<StreamSort>().size(); ++s) {
      for (auto tag : {std::optional<std::string>(), std::optional<std::string>("x")}) {
        const auto filter = static_cast<StreamFilter>(f);
        const auto sort = static_cast<StreamSort>(s);
        auto r = stream_index_query(store(), StreamQuery{kStackA, filter, sort, tag});
        ASSERT_TRUE(r) << enum_name(filter) << "/" << enum_name(sort) << ": " << r.error().display();
        EXPECT_EQ(r->filtered_count, r->rows.size());
        EXPECT_EQ(r->stack_count, 1u);
      }
    }
  }
}

TEST_F(StreamQueryTest, StatementIsBuiltFromFixedPieces) {
  // A kind filter with the touched sort is the case that names an index, so this pair covers each
  // optional piece of the statement. SQLite refuses to prepare INDEXED BY with an index that does
  // not exist, so the name must match the schema.
  EXPECT_EQ(stream_statement_sql(StreamFilter::todo, StreamSort::touched),
            "SELECT n.id, n.created_at, n.pinned, n.kind, n.color FROM notes n INDEXED BY idx_notes_kind WHERE "
            "n.stack_id = ?1 AND n.deleted_at IS NULL AND n.archived_at IS NULL AND (n.import_mark IS NULL OR "
            "n.import_mark NOT IN (SELECT id FROM import_pending)) AND n.kind = 'todo' AND (?2 IS NULL OR "
            "EXISTS (SELECT 1 FROM note_tags nt WHERE nt.note_id = n.id AND nt.tag_id = (SELECT t.id FROM tags t WHERE "
            "t.name = ?2))) ORDER BY n.pinned DESC, n.touched_at DESC, n.id DESC");
  // Trash leaves out the leading pinned term that the live filters get.
  EXPECT_EQ(stream_order_sql(StreamFilter::trash, StreamSort::newest), "n.created_at DESC, n.id DESC");
}

TEST_F(StreamQueryTest, LiveStreamsLeadWithThePinnedGroup) {
  // The times alternate between the groups, so time alone would list U1, P1, U2, P2, U3. Only the
  // pinned term can bring P1 and P2 together at the front.
  put_note("U1", {.created_at = "2026-01-01T00:00:01.000Z"});
  put_note("P1", {.created_at = "2026-01-01T00:00:02.000Z", .pinned = true});
  put_note("U2", {.created_at = "2026-01-01T00:00:03.000Z"});
  put_note("P2", {.created_at = "2026-01-01T00:00:04.000Z", .pinned = true});
  put_note("U3", {.created_at = "2026-01-01T00:00:05.000Z", .color = "teal"});

  EXPECT_EQ(ids(StreamFilter::all, StreamSort::oldest), (Ids{"P1", "P2", "U1", "U2", "U3"}));
  EXPECT_EQ(ids(StreamFilter::all, StreamSort::newest), (Ids{"P2", "P1", "U3", "U2", "U1"}));
  EXPECT_EQ(ids(StreamFilter::pinned, StreamSort::newest), (Ids{"P2", "P1"}));

  StreamIndex all = stream(StreamFilter::all, StreamSort::newest);
  ASSERT_EQ(all.rows.size(), 5u);
  EXPECT_TRUE(all.rows[0].pinned);
  // Row 2 is U3, the newest unpinned note after the two pinned ones.
  EXPECT_EQ(all.rows[2].color, PaperColor::teal);
  EXPECT_EQ(time_format_stamp(all.rows[2].created_at), "2026-01-01T00:00:05.000Z");
  EXPECT_EQ(all.rows[2].kind, Kind::note);
}

TEST_F(StreamQueryTest, ArchiveAndTrashOrderBySortKeyAlone) {
  // AP is pinned but older than A, so a pinned-first order would swap them in the newest sort.
  put_note("AP", {.created_at = "2026-01-01T00:00:01.000Z", .pinned = true, .archived_at = "2026-02-01T00:00:00.000Z"});
  put_note("A", {.created_at = "2026-01-01T00:00:02.000Z", .archived_at = "2026-02-01T00:00:00.000Z"});
  // Both archived and trashed: the archive filter asks for a NULL deleted_at, so this note is
  // listed in the trash alone.
  put_note("AT", {.created_at = "2026-01-01T00:00:03.000Z", .pinned = true,
                  .archived_at = "2026-02-01T00:00:00.000Z", .deleted_at = "2026-02-02T00:00:00.000Z"});
  put_note("T", {.created_at = "2026-01-01T00:00:04.000Z", .deleted_at = "2026-02-02T00:00:00.000Z"});
  put_note("L");

  EXPECT_EQ(ids(StreamFilter::archived, StreamSort::newest), (Ids{"A", "AP"}));
  EXPECT_EQ(ids(StreamFilter::trash, StreamSort::newest), (Ids{"T", "AT"}));
  StreamIndex trash = stream(StreamFilter::trash, StreamSort::oldest);
  EXPECT_EQ(trash.filtered_count, 2u);
  EXPECT_EQ(trash.stack_count, 1u);  // only the live note
}

TEST_F(StreamQueryTest, KindAndContentFilters) {
  struct Case {
    const char* id;
    const char* kind;
    int plain_length;  // -1: no body row
  };
  // The bodies of 400 and 399 characters sit on either side of the long filter's limit. "bare" has
  // the kind "long" but no body, which shows that the filter measures the text and ignores the
  // kind.
  const Case notes[] = {{"todo", "todo", 10},     {"link", "link", 10},   {"code", "code", 10},
                        {"prompt", "prompt", 10}, {"long", "note", 400},  {"short", "note", 399},
                        {"bare", "long", -1},     {"sealed", "note", -1}};
  for (const auto& n : notes) {
    put_note(n.id, {.kind = n.kind});
    if (n.plain_length >= 0) put_body(n.id, std::string(static_cast<std::size_t>(n.plain_length), 'w'));
  }
  // The vault filter looks for an entry row and not for a kind, so this row alone makes "sealed"
  // match.
  exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) "
       "VALUES ('sealed', 'L', x'00', x'00', '2026-01-01T00:00:00.000Z')");

  const std::pair<StreamFilter, Ids> expected[] = {
      {StreamFilter::todo, {"todo"}},     {StreamFilter::links, {"link"}},   {StreamFilter::code, {"code"}},
      {StreamFilter::prompts, {"prompt"}}, {StreamFilter::long_, {"long"}}, {StreamFilter::vault, {"sealed"}},
  };
  for (const auto& [filter, want] : expected) {
    EXPECT_EQ(ids(filter, StreamSort::newest), want) << enum_name(filter);
    // The touched sort sends the kind filters through the kind index, a different FROM text that
    // must list the same notes.
    EXPECT_EQ(ids(filter, StreamSort::touched), want) << enum_name(filter);
  }
}

TEST_F(StreamQueryTest, TagMatchesWithoutCaseAndUnknownTagListsNothing) {
  put_note("W");
  put_note("O");
  tag_note("W", "TW", "work");
  tag_note("O", "TO", "other");

  EXPECT_EQ(ids(StreamFilter::all, StreamSort::newest, "Work"), Ids{"W"});
  // No tag has this name, so the inner SELECT yields NULL and the comparison matches no note. That
  // differs from a NULL parameter, which turns the tag condition off.
  StreamIndex none = stream(StreamFilter::all, StreamSort::newest, "nobody's");
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.filtered_count, 0u);
  EXPECT_EQ(none.stack_count, 2u);
}

TEST_F(StreamQueryTest, TiesFallBackToTheId) {
  // B and A share a creation time, so the id decides: B before A in the descending sorts, A before
  // B in the oldest sort.
  put_note("B", {.created_at = "2026-01-01T00:00:01.000Z"});
  put_note("A", {.created_at = "2026-01-01T00:00:01.000Z"});
  put_note("C", {.created_at = "2026-01-01T00:00:00.000Z", .manual_rank = 1});
  // The later touched_at keeps D first in the touched sort, where the tie between B and A again
  // falls to the id.
  put_note("D", {.created_at = "2026-01-01T00:00:02.000Z", .touched_at = "2026-01-03T00:00:00.000Z"});

  EXPECT_EQ(ids(StreamFilter::all, StreamSort::newest), (Ids{"D", "B", "A", "C"}));
  EXPECT_EQ(ids(StreamFilter::all, StreamSort::oldest), (Ids{"C", "A", "B", "D"}));
  EXPECT_EQ(ids(StreamFilter::all, StreamSort::touched), (Ids{"D", "B", "A", "C"}));
  // Equal ranks (0) list newest first, then by id; rank 1 comes after them.
  EXPECT_EQ(ids(StreamFilter::all, StreamSort::manual), (Ids{"D", "B", "A", "C"}));
}

TEST_F(StreamQueryTest, UnknownStackAnswersEmptyAndZero) {
  // A note in another stack keeps the table from being empty, so the zeros below come from the
  // stack condition.
  put_note("N");
  StreamIndex r = stream(StreamFilter::all, StreamSort::newest, std::nullopt, "no such stack");
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(r.stack_count, 0u);
}

TEST_F(StreamQueryTest, DamagedRowFailsTheWholeQuery) {
  put_note("good");
  // Each column of the row in a form its reader refuses (past the table's
  // checks, as a damaged file could hold it).
  exec("PRAGMA ignore_check_constraints = ON");
  // Each value makes the quick row reader give up, and the strict reader of that column then
  // reports the error.
  const char* damage[] = {
      "UPDATE notes SET created_at = 'yesterday' WHERE id = 'bad'",
      "UPDATE notes SET created_at = CAST('2026-01-01T00:00:00.000Z' AS BLOB) WHERE id = 'bad'",
      "UPDATE notes SET kind = 'Note' WHERE id = 'bad'",
      "UPDATE notes SET kind = 7 WHERE id = 'bad'",
      "UPDATE notes SET color = 'grey' WHERE id = 'bad'",
      "UPDATE notes SET color = 3 WHERE id = 'bad'",
      "UPDATE notes SET pinned = 'yes' WHERE id = 'bad'",
      "UPDATE notes SET id = CAST(x'ff41' AS TEXT) WHERE id = 'bad'",
      "UPDATE notes SET id = x'6261' WHERE id = 'bad'",
  };
  for (const char* sql : damage) {
    // Clears by what to keep, since some of the damage changes the id and a delete by 'bad' would
    // miss that row. A fresh row then leaves each statement the only damage in the table.
    exec("DELETE FROM notes WHERE id IS NOT 'good'");
    put_note("bad");
    exec(sql);
    auto r = stream_index_query(store(), StreamQuery{kStackA, StreamFilter::all, StreamSort::newest, std::nullopt});
    // The good row does not help: one unreadable row fails the query, and no partial list comes
    // back.
    ASSERT_FALSE(r) << sql;
    EXPECT_EQ(r.error().code(), ErrorCode::db) << sql;
  }
  // The last damage left a blob as the id, so the row is cleared the same way before a new one is
  // put.
  exec("DELETE FROM notes WHERE id IS NOT 'good'");
  put_note("bad");
  // Undamaged, with a colour and an id beyond ASCII, it reads.
  exec("UPDATE notes SET color = 'teal', id = 'badÃ©' WHERE id = 'bad'");
  auto r = stream_index_query(store(), StreamQuery{kStackA, StreamFilter::all, StreamSort::newest, std::nullopt});
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->rows.size(), 2u);
}

}  // namespace
}  // namespace quillory::stream_test
