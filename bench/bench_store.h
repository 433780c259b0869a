// Bench support: a store opened in a temporary folder with one stack to write
// into. A bench cannot go on without its store, so failures end the program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/store_open.h"
#include "core/store/test_store.h"

namespace quillory::bench {

// About 1 KB of ordinary note text: paragraphs, a list, a link, a hashtag.
inline std::string note_html(int i) {
  std::string n = std::to_string(i);
  std::string html = "<h2>Meeting " + n + "</h2><p>We talked about the plan for the next quarter and who takes which "
                     "part of the work. Anna will draft the budget by Friday; Tom checks the numbers with "
                     "finance before the review. #planning</p><ul><li><p>Book the room for the workshop " + n +
                     "</p></li><li><p>Send the agenda to everyone on the list</p></li><li><p>Collect the "
                     "feedback from the last round</p></li></ul><p>Notes from the call: the supplier can "
                     "deliver in two weeks if we confirm the order today. See <a href=\"https://example.com/"
                     "orders/" + n + "\">the order page</a> for the details and the terms.</p><p>Open "
                     "questions: travel, the second trainer, and whether the workshop moves online. We meet "
                     "again next Tuesday to decide, with everything prepared in advance.</p>";
  return html;
}

inline Store open_store_with_stack(const std::filesystem::path& db, const char* stack_id) {
  auto s = store_open(db);
  if (!s) {
    std::fprintf(stderr, "store_open failed: %s\n", s.error().display().c_str());
    std::abort();
  }
  auto added = store_write(*s, [&](Connection& c) {
    return core_result(execute(c,
                               "INSERT INTO stacks (id, name, sort, created_at, modified_at) VALUES "
                               "(?1, 'Bench', 0, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                               {stack_id}));
  });
  if (!added) std::abort();
  return std::move(*s);
}

}  // namespace quillory::bench
