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

// The latest answer about a note decides its list; both lists come out sorted
// by id text and without repeats. A first answer (no stored one) is stored as
// it came. A pull keeps a note named in the keep list whatever the release
// list says, so an answer that names an id in both never deletes it.
[[nodiscard]] DeletionAnswer deletion_answer_merge(const std::optional<DeletionAnswer>& stored,
                                                   const DeletionAnswer& answer);

}  // namespace quillory
