// The tags a merge leaves when a revival's mark meets a concurrent tag edit.
#include "core/sync/cycle/revival_tags.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quillory {
namespace {

constexpr const char* kA = "01HZZZZZZZZZZZZZZZZZZZZ0TA";
constexpr const char* kC = "01HZZZZZZZZZZZZZZZZZZZZ0TC";

Timestamp revival_at(int ms) { return Timestamp{std::chrono::milliseconds{1'800'000'000'000 + ms}}; }

// A version whose tags were set by `device` at `t`, having seen `vv`.
NoteFile tagged_version(std::vector<std::string> tags, const char* device, int t, VersionVector vv) {
  NoteFile f;
  f.id = "01HZZZZZZZZZZZZZZZZZZZZNTE";
  f.tags = {Stamp{revival_at(t), device}, std::move(tags), {}};
  f.vv = std::move(vv);
  return f;
}

using Tags = std::vector<std::string>;

TEST(RevivalTagsTest, ConcurrentListsAroundAMarkAreJoinedAgainstTheLastSyncedList) {
  const NoteFile base = tagged_version({"keep", "old"}, kA, 1, {{kA, revival_at(1)}});
  // Both saw the base; neither saw the other.
  const NoteFile marked = tagged_version({"keep", "old", "conflict"}, kA, 5, {{kA, revival_at(5)}});
  const NoteFile edited = tagged_version({"keep", "added"}, kC, 3, {{kA, revival_at(1)}, {kC, revival_at(3)}});
  struct Case {
    const char* what;
    const NoteFile& local;
    const NoteFile& pulled;
    bool revived;
    std::optional<Tags> want;
  };
  const Case cases[] = {
      {"the mark pulled", edited, marked, false, Tags{"keep", "added", "conflict"}},
      {"the mark local", marked, edited, false, Tags{"keep", "conflict", "added"}},
      {"neither marked", edited, base, false, std::nullopt},
      {"a revival joins and marks", edited, tagged_version({"keep"}, kA, 4, {{kA, revival_at(4)}}), true,
       Tags{"keep", "added", "conflict"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sync_tags_after_merge(c.local, c.pulled, &base, c.pulled.tags.value, c.revived), c.want);
  }
}

TEST(RevivalTagsTest, OrderedListsOrNoCommonBaseKeepTheMergedList) {
  const NoteFile base = tagged_version({"keep"}, kA, 1, {{kA, revival_at(1)}});
  const NoteFile marked = tagged_version({"keep", "conflict"}, kA, 5, {{kA, revival_at(5)}});
  // Saw the mark: an edit made after it stands alone.
  const NoteFile later = tagged_version({"added"}, kC, 6, {{kA, revival_at(5)}, {kC, revival_at(6)}});
  EXPECT_EQ(sync_tags_after_merge(marked, later, &base, later.tags.value, false), std::nullopt);
  // Never saw the base's list: no common ground to join on.
  const NoteFile stranger = tagged_version({"added"}, kC, 3, {{kC, revival_at(3)}});
  EXPECT_EQ(sync_tags_after_merge(stranger, marked, &base, marked.tags.value, false), std::nullopt);
  EXPECT_EQ(sync_tags_after_merge(stranger, marked, nullptr, marked.tags.value, false), std::nullopt);
  // A revival without a concurrent edit: the merged list with the mark, once.
  EXPECT_EQ(sync_tags_after_merge(base, base, &base, Tags{"keep", "Conflict "}, true), (Tags{"keep", "Conflict "}));
  EXPECT_EQ(sync_tags_after_merge(base, base, &base, Tags{"keep"}, true), (Tags{"keep", "conflict"}));
}

}  // namespace
}  // namespace quillory
