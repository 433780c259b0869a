// Test support for organisation suggestions: the stream fixture's store with
// stack A, plus notes whose body text, hash, times and tags a test sets
// directly, so each suggestion's trigger is exactly what the test writes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/organization/organization_hints.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory::organisation_test {

using stream_test::kStackA;
using stream_test::kStackB;

class OrganisationTest : public stream_test::StreamTest {
 protected:
  // A fixed "now" keeps the 30- and 7-day boundaries exact.
  const Timestamp now_ = *time_parse_stamp("2026-06-01T12:00:00.000Z");

  std::string ago(std::chrono::milliseconds d) const { return time_format_stamp(now_ - d); }

  // A live note in `stack` with plain text `text`; created `age_s` seconds
  // before now (newer notes come first among the candidates).
  void note(const std::string& id, const std::string& text, int age_s = 0, const std::string& stack = kStackA,
            std::optional<std::string> hash = std::nullopt) {
    stream_test::NoteRowSpec spec;
    spec.created_at = ago(std::chrono::seconds{age_s});
    put_note(id, spec, stack);
    exec("INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES (?1, '<p>x</p>', ?2, ?3)",
         {id, text, hash.value_or("hash-" + id)});
  }

  void add_stack_named(const std::string& id, const std::string& name, double sort) {
    exec("INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) "
         "VALUES (?1, ?2, ?3, 'off', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
         {id, name, sort});
  }

  void tag(const std::string& note_id, const std::string& tag_id, const std::string& name) {
    exec("INSERT OR IGNORE INTO tags (id, name, created_at) VALUES (?1, ?2, '2026-01-01T00:00:00.000Z')",
         {tag_id, name});
    exec("INSERT INTO note_tags (note_id, tag_id) VALUES (?1, ?2)", {note_id, tag_id});
  }

  OrganizationHints hints(const std::string& stack = kStackA) {
    auto r = store_read(store(), [&](Connection& c) { return organization_hints_compute(c, stack, now_); });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : OrganizationHints{};
  }

  // The hints of one note as (kind word, target) pairs.
  std::vector<std::pair<std::string, std::string>> of(const std::string& note_id, const std::string& stack = kStackA) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& h : hints(stack).hints) {
      if (h.noteId == note_id) out.emplace_back(std::string(enum_name(h.kind)), h.target);
    }
    return out;
  }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace quillory::organisation_test
