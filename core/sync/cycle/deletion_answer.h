// The user's answer to a held mass deletion of one stack: the notes kept and
// the notes released for deletion, and how a new answer joins the stored one.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillory {

struct DeletionAnswer {
  std::vector<std::string> keep;
  std::vector<std::string> release;
  bool operator==(const DeletionAnswer&) const = default;
};

// The latest answer about a note decides its list. Both lists come out sorted
// by id text and without repeats, a first answer (no stored one) too; an id
// that one answer names in both lists stays kept, so a contradictory answer
// never deletes anything.
[[nodiscard]] DeletionAnswer deletion_answer_merge(const std::optional<DeletionAnswer>& stored,
                                                   const DeletionAnswer& answer);

}  // namespace quillory
