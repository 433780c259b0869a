// Test support for Claude's operations: a real store in a temporary folder
// with an unlocked Vault, one stack "Home" that Claude may see, and short ways
// to make notes, stacks and tags in the states Claude's rules care about.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/note_tags.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory::claude_test {

inline constexpr const char* kHome = notes_test::kStackA;

class ClaudeTest : public vault_test::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    exec("UPDATE stacks SET name = 'Home', claude = 1 WHERE id = ?1", {std::string(kHome)});
  }

  void add_named_stack(const std::string& id, const std::string& name, bool claude, double sort = 1) {
    exec("INSERT INTO stacks (id, name, sort, sync, created_at, modified_at, claude) VALUES (?1, ?2, ?3, 'off', "
         "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', ?4)",
         {id, name, sort, claude});
  }

  Note note(const std::string& html, const std::string& stack = kHome) { return create(html, stack); }
  Note note_at(const std::string& html, const std::string& created, const std::string& stack = kHome) {
    NewNote n;
    n.html = html;
    n.created_at = *time_stamp_from_text(created);
    return create(n, stack);
  }
  void tag(const Note& n, std::vector<std::string> names) {
    auto r = note_set_tags_accessor(store(), n.id, names);
    ASSERT_TRUE(r) << r.error().display();
  }
  void trash(const Note& n) { exec("UPDATE notes SET deleted_at = '2026-02-01T00:00:00.000Z' WHERE id = ?1", {n.id}); }
  void archive(const Note& n) {
    exec("UPDATE notes SET archived_at = '2026-02-01T00:00:00.000Z' WHERE id = ?1", {n.id});
  }
  Note sealed(const Note& n) {
    auto r = vault_seal_note(store(), *session_, n.id, "Bank");
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Note{};
  }
  // Makes the note's Claude-visible text stale, as an older mask version would.
  void make_stale(const Note& n) { exec("UPDATE bodies SET claude_mask = 6 WHERE note_id = ?1", {n.id}); }
};

inline ClaudeErrorKind claude_kind_of(const CoreError& e) { return e.claude_kind().value_or(ClaudeErrorKind::no_note); }

}  // namespace quillory::claude_test
