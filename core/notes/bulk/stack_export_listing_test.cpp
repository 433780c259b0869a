/*
 * Checks export_stack_tx on stacks that mix notes to be listed, counted or left out. Where order
 * matters, at() sets the creation time by hand, and seal() writes the sealed state straight into
 * the tables, so these tests depend on neither the clock nor the Vault's own sealing code. The
 * last test covers the transaction: a failed listing must undo body rewrites, and a successful one
 * must keep them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/notes/bulk/bulk_test_fixture.h"
#include "core/notes/bulk/stack_export_listing.h"
#include "core/store/stream/note_removal.h"

namespace quillory::bulk_test {
namespace {

class StackExportTest : public BulkTest {
 protected:
  Note at(const std::string& html, const char* created, const std::string& stack = kStackA) {
    NewNote n;
    n.html = html;
    auto t = time_parse_stamp(created);
    // ASSERT macros work only in functions returning void, hence EXPECT. The stamp is read either
    // way, so callers must pass one that parses.
    EXPECT_TRUE(t);
    n.created_at = *t;
    return create(n, stack);
  }
  // The vault_entries row is what makes the listing's query flag the note as sealed. The body row
  // goes as well, since a sealed note has none.
  void seal(const std::string& id) {
    exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) "
         "VALUES (?1, 'l', x'00', x'00', '2026-01-01T00:00:00.000Z')",
         {id});
    exec("DELETE FROM bodies WHERE note_id = ?1", {id});
  }
  static std::vector<std::string> ids_of(const StackExportListing& l) {
    std::vector<std::string> out;
    for (const auto& e : l.notes) out.push_back(e.note_id);
    return out;
  }
};

TEST_F(StackExportTest, LiveNotesOldestFirstWithBodiesAndSealedCounted) {
  Note late = at("<p>late</p>", "2026-01-03T00:00:00.000Z");
  Note early = at("<p>early</p>", "2026-01-01T00:00:00.000Z");
  Note tie1 = at("<p>tie one</p>", "2026-01-02T00:00:00.000Z");
  Note tie2 = at("<p>tie two</p>", "2026-01-02T00:00:00.000Z");
  // The next four notes share the creation time of `early`, so one that slipped through the filter
  // would turn up beside it in the list.
  Note archived = at("<p>archived</p>", "2026-01-01T00:00:00.000Z");
  Note trashed = at("<p>trashed</p>", "2026-01-01T00:00:00.000Z");
  Note sealed = at("<p>sealed</p>", "2026-01-01T00:00:00.000Z");
  Note sealed_archived = at("<p>sealed, archived</p>", "2026-01-01T00:00:00.000Z");
  seal(sealed.id);
  seal(sealed_archived.id);
  ASSERT_TRUE(note_archive_accessor(store(), std::vector<std::string>{archived.id, sealed_archived.id}));
  ASSERT_TRUE(note_trash_accessor(store(), std::vector<std::string>{trashed.id}));

  auto listing = export_stack_tx(store(), kStackA);
  ASSERT_TRUE(listing) << listing.error().display();
  // Both ids are made from the same creation time and the query breaks the tie by id, so the test
  // sorts the two ids itself and does not rely on which note was created first.
  std::string lo = std::min(tie1.id, tie2.id);
  std::string hi = std::max(tie1.id, tie2.id);
  EXPECT_EQ(ids_of(*listing), (std::vector<std::string>{early.id, lo, hi, late.id}));
  // Two notes are sealed, but one of them is also archived. The live-note filter drops that one
  // before anything is counted, which leaves 1.
  EXPECT_EQ(listing->sealed_count, 1u);
  for (const auto& e : listing->notes) {
    EXPECT_EQ(e.body.note_id, e.note_id);
    EXPECT_EQ(e.body, *load(e.note_id).body);
  }
  EXPECT_EQ(listing->notes.front().body.plain_text, "early");
}

TEST_F(StackExportTest, EmptyAllSealedArchivedAndUnknownStacks) {
  add_stack(kStackB, "off");
  auto empty = export_stack_tx(store(), kStackB);
  ASSERT_TRUE(empty) << empty.error().display();
  // A stack without notes is a success with an empty listing, unlike an unknown stack, which is an
  // error.
  EXPECT_EQ(*empty, StackExportListing{});

  Note s1 = create("<p>s1</p>", kStackB);
  Note s2 = create("<p>s2</p>", kStackB);
  seal(s1.id);
  seal(s2.id);
  // Archiving the stack must not hide its notes: the listing filters on each note's own
  // archived_at, not on the stack's.
  exec("UPDATE stacks SET archived_at = '2026-01-05T00:00:00.000Z' WHERE id = ?1", {kStackB});
  auto all_sealed = export_stack_tx(store(), kStackB);
  ASSERT_TRUE(all_sealed) << all_sealed.error().display();
  EXPECT_TRUE(all_sealed->notes.empty());
  EXPECT_EQ(all_sealed->sealed_count, 2u);

  auto unknown = export_stack_tx(store(), "01HNOSUCHSTACK000000000000");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code(), ErrorCode::not_found);
}

TEST_F(StackExportTest, ALiveNoteWithoutBodyFailsAndRollsBackTheBodyRewrites) {
  Note stale = create("<p>stale</p>");
  Note bodiless = create("<p>gone</p>");
  // A stored body the sanitiser now writes differently is rewritten on load.
  exec("UPDATE bodies SET html = '<P>stale</P>' WHERE note_id = ?1", {stale.id});
  // No vault entry is added here, so the note still counts as live and unsealed, and its missing
  // body is an error.
  exec("DELETE FROM bodies WHERE note_id = ?1", {bodiless.id});
  const std::string before = snapshot();
  auto r = export_stack_tx(store(), kStackA);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::not_found);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {stale.id}), "<P>stale</P>");

  // Without the bodiless note the rewrite lands, with its body change row.
  exec("DELETE FROM notes WHERE id = ?1", {bodiless.id});
  // Counted after the failed call, so the one extra row expected below can come only from the
  // rewrite that lands.
  const std::size_t rows_before = changes(stale.id).size();
  auto ok = export_stack_tx(store(), kStackA);
  ASSERT_TRUE(ok) << ok.error().display();
  ASSERT_EQ(ok->notes.size(), 1u);
  EXPECT_EQ(ok->notes[0].body.html, stale.body->html);
  auto rows = changes(stale.id);
  ASSERT_EQ(rows.size(), rows_before + 1);
  EXPECT_EQ(rows.back().fields, 1);
}

}  // namespace
}  // namespace quillory::bulk_test
