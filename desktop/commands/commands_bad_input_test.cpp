// The note, stack and tag commands given bad input: arguments that are
// missing, of the wrong type or out of range are rejected with the payload
// layer's exact text before any body runs; ids that name nothing answer
// not_found. Either way nothing changes and nothing is announced.
#include <gtest/gtest.h>

#include "desktop/commands/commands_test_support.h"

namespace quillory::desktop {
namespace {

// These ids are well-formed text of 26 characters, the same width the last test pads its generated
// ids to, so they pass the payload layer and can fail only when a body looks them up.
constexpr const char* kNoNote = "01HNOSUCHNOTE0000000000000";
constexpr const char* kNoStack = "01HNOSUCHSTACK000000000000";
constexpr const char* kNoTag = "01HNOSUCHTAG00000000000000";

// Holds three whole JSON answers. The defaulted equality compares them field by field, so a
// changed count, stack, tag or note property makes two snapshots differ.
struct World {
  nlohmann::json stacks, tags, note;
  bool operator==(const World&) const = default;
};

// Reads the state back through the commands themselves. Archived stacks are included so that a
// stack archived by mistake shows as a changed entry and doesn't just drop out. The note must
// exist, as its whole answer is part of the snapshot.
World world(CommandFixture& f, const std::string& note_id) {
  return {f.ok("stack_list_with_counts", {{"includeArchived", true}}), f.ok("tag_list_with_counts"),
          f.ok("note_get", {{"id", note_id}})};
}

// Sends each row to its command and compares the whole rejection text. The rows use real stack and
// note ids where they can, so the faulty argument is the only reason for the refusal.
TEST(BadInput, UnreadableArgumentsAreRejectedWithTheReadersText) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  // The `#x` in the note gives the store a tag as well, so the snapshot covers a non-empty tag
  // list.
  const std::string note = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>a #x</p>", true)}})["id"];
  const World before = world(f, note);
  // Setup has already announced its own changes. They are dropped here so that the empty event
  // list checked at the end speaks for the rows alone.
  f.shell->clear_events();

  struct Case {
    const char* command;
    nlohmann::json args;
    // Two parts joined by a bar: the key in backquotes, then the reader's message. A row without a
    // bar would get its whole text in both places.
    std::string text;  // after "invalid args `key` for command `command`: "
  };
  using J = nlohmann::json;
  // Arguments are read in order and the first bad one is reported: an empty object for note_create
  // names `stackId`, though `new` is missing too. An absent key and a null are told apart,
  // "missing required key" against "invalid type: null". For `limit`, 1.0 is refused as a floating
  // point number even though it is whole, and 4294967296 is one more than a u32 can hold.
  const Case cases[] = {
      {"note_create", J::object(), "`stackId`|command note_create missing required key stackId"},
      {"note_create", {{"stackId", stack}}, "`new`|command note_create missing required key new"},
      {"note_create", {{"stackId", stack}, {"new", nullptr}}, "`new`|invalid type: null, expected struct NewNote"},
      {"note_get", {{"id", 5}}, "`id`|invalid type: integer `5`, expected a string"},
      {"note_update", {{"id", note}}, "`patch`|command note_update missing required key patch"},
      {"notes_by_ids", {{"ids", "a"}}, "`ids`|invalid type: string \"a\", expected a sequence"},
      {"notes_by_ids", {{"ids", {1}}}, "`ids`|invalid type: integer `1`, expected a string"},
      {"note_pin", {{"id", note}, {"pinned", "true"}}, "`pinned`|invalid type: string \"true\", expected a boolean"},
      {"note_set_color", {{"id", note}, {"color", "red"}},
       "`color`|unknown variant `red`, expected one of `yellow`, `pink`, `blue`, `green`, `orange`, `purple`, `teal`, "
       "`gray`"},
      {"note_set_show_more", {{"id", note}}, "`showMore`|command note_set_show_more missing required key showMore"},
      {"note_set_tags", {{"id", note}, {"tagNames", nullptr}}, "`tagNames`|invalid type: null, expected a sequence"},
      {"note_reorder", {{"stackId", stack}, {"id", note}, {"beforeId", 3}},
       "`beforeId`|invalid type: integer `3`, expected a string"},
      {"note_trash", {{"ids", {note}}, {"onlyTrash", "yes"}},
       "`onlyTrash`|invalid type: string \"yes\", expected a boolean"},
      {"notes_removed", {{"limit", 1}}, "`trashed`|command notes_removed missing required key trashed"},
      {"notes_removed", {{"trashed", true}, {"limit", -1}}, "`limit`|invalid value: integer `-1`, expected u32"},
      {"notes_removed", {{"trashed", true}, {"limit", 1.0}}, "`limit`|invalid type: floating point `1.0`, expected u32"},
      {"notes_removed", {{"trashed", true}, {"limit", 4294967296}},
       "`limit`|invalid value: integer `4294967296`, expected u32"},
      {"note_bulk", {{"ids", {note}}, {"action", {{"kind", "explode"}}}},
       "`action`|unknown variant `explode`, expected one of `pin`, `color`, `addTags`, `move`"},
      {"note_merge", {{"ids", nullptr}}, "`ids`|invalid type: null, expected a sequence"},
      {"stream_index", J::object(), "`query`|command stream_index missing required key query"},
      {"search", {{"query", "milk"}}, "`query`|invalid type: string \"milk\", expected struct SearchQuery"},
      {"capture_detect", {{"html", 1}}, "`html`|invalid type: integer `1`, expected a string"},
      {"stack_list", J::object(), "`includeArchived`|command stack_list missing required key includeArchived"},
      {"stack_list_with_counts", {{"includeArchived", nullptr}},
       "`includeArchived`|invalid type: null, expected a boolean"},
      {"stack_create", {{"new", {{"name", 7}}}}, "`new`|invalid type: integer `7`, expected a string"},
      {"stack_update", {{"id", stack}, {"patch", {{"view", "list"}}}},
       "`patch`|unknown variant `list`, expected `stream` or `grid`"},
      {"stack_reorder", {{"ids", {{"a", 1}}}}, "`ids`|invalid type: map, expected a sequence"},
      {"stack_menu", {{"stackId", stack}, {"x", 1}, {"y", 2}}, "`claude`|command stack_menu missing required key claude"},
      {"tag_rename", {{"id", kNoTag}}, "`newName`|command tag_rename missing required key newName"},
      {"tag_merge", {{"fromIds", J::array()}, {"intoId", nullptr}}, "`intoId`|invalid type: null, expected a string"},
      {"tag_set_color", {{"id", kNoTag}, {"color", {{"blue", 1}}}}, "`color`|invalid type: integer `1`, expected unit"},
      {"ensure_tags", {{"names", {"a", false}}}, "`names`|invalid type: boolean `false`, expected a string"},
      {"tip_prompt_shown", {{"day", 14.5}}, "`day`|invalid type: floating point `14.5`, expected u32"},
  };
  for (const auto& c : cases) {
    // For the first row the bar is at position 9, right after the quoted `stackId`, which gives
    // "invalid args `stackId` for command `note_create`: command note_create missing required key
    // stackId".
    const auto bar = c.text.find('|');
    const std::string expected = "invalid args " + c.text.substr(0, bar) + " for command `" + c.command +
                                 "`: " + c.text.substr(bar + 1);
    EXPECT_EQ(f.rejection(c.command, c.args), expected) << c.command << " " << c.args.dump();
  }
  // This looks at every event sent to the main window, not just data changes. The menu check
  // covers the stack_menu row, whose effect would be a menu and not a write.
  EXPECT_TRUE(f.shell->events("main").empty());
  EXPECT_TRUE(f.menus->shown().empty());
  EXPECT_EQ(world(f, note), before);
}

// Here the arguments are readable, so the refusal comes from the command's body as an error object
// and not as a rejection.
TEST(BadInput, IdsThatNameNothingAnswerNotFoundAndChangeNothing) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  const std::string note = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>a #x</p>", true)}})["id"];
  // A real tag id lets the two tag_merge rows be wrong on one side at a time.
  const std::string tag = f.ok("tag_list")[0]["id"];
  const World before = world(f, note);
  f.shell->clear_events();
  // Kept for comparison, since the setup's own write may already have woken the sync worker.
  const int wakes = f.wakes.load();

  using J = nlohmann::json;
  // Commands that take two ids get one real and one unknown, in both positions, so each lookup is
  // tested by itself. The lists that mix a real note with an unknown one must fail as a whole: the
  // pink colour may not stay on the real note. An empty note_update patch still looks its note up.
  const std::pair<const char*, J> cases[] = {
      {"note_create", {{"stackId", kNoStack}, {"new", new_note("<p>b</p>")}}},
      {"note_get", {{"id", kNoNote}}},
      {"note_update", {{"id", kNoNote}, {"patch", J::object()}}},
      {"note_pin", {{"id", kNoNote}, {"pinned", true}}},
      {"note_set_color", {{"id", kNoNote}, {"color", "blue"}}},
      {"note_set_show_more", {{"id", kNoNote}, {"showMore", true}}},
      {"note_set_tags", {{"id", kNoNote}, {"tagNames", {"y"}}}},
      {"note_move_to_stack", {{"id", kNoNote}, {"stackId", stack}}},
      {"note_move_to_stack", {{"id", note}, {"stackId", kNoStack}}},
      {"note_reorder", {{"stackId", stack}, {"id", kNoNote}}},
      {"note_reorder", {{"stackId", kNoStack}, {"id", note}}},
      {"note_reorder", {{"stackId", stack}, {"id", note}, {"beforeId", kNoNote}}},
      {"note_touch", {{"id", kNoNote}}},
      {"note_archive", {{"ids", {kNoNote}}}},
      {"note_unarchive", {{"ids", {kNoNote}}}},
      {"note_trash", {{"ids", {kNoNote}}}},
      {"note_restore", {{"ids", {kNoNote}}}},
      {"note_purge", {{"ids", {kNoNote, kNoNote}}}},
      {"note_merge", {{"ids", {note, kNoNote}}}},
      {"note_bulk", {{"ids", {note, kNoNote}}, {"action", {{"kind", "color"}, {"color", "pink"}}}}},
      {"note_bulk", {{"ids", {note}}, {"action", {{"kind", "move"}, {"stackId", kNoStack}}}}},
      {"capture_neighbor_color", {{"stackId", kNoStack}}},
      {"stack_get", {{"id", kNoStack}}},
      {"stack_update", {{"id", kNoStack}, {"patch", {{"name", "x"}}}}},
      {"stack_archive", {{"id", kNoStack}}},
      {"stack_unarchive", {{"id", kNoStack}}},
      {"tag_rename", {{"id", kNoTag}, {"newName", "fresh"}}},
      {"tag_delete", {{"id", kNoTag}}},
      {"tag_set_color", {{"id", kNoTag}, {"color", "teal"}}},
      {"tag_merge", {{"fromIds", {tag}}, {"intoId", kNoTag}}},
      {"tag_merge", {{"fromIds", {kNoTag}}, {"intoId", tag}}},
  };
  for (const auto& [command, args] : cases) {
    EXPECT_EQ(f.error_code(command, args), "not_found") << command << " " << args.dump();
  }
  EXPECT_TRUE(f.changes().empty());
  EXPECT_EQ(f.wakes.load(), wakes);
  EXPECT_EQ(world(f, note), before);
}

// These arguments have the right types, so the payload layer lets them through and the refusal
// depends on their values.
TEST(BadInput, OutOfRangeValuesTheStoreRefusesAnswerInvalidInputAndChangeNothing) {
  CommandFixture f;
  const std::string stack = f.first_stack();
  const std::string note = f.ok("note_create", {{"stackId", stack}, {"new", new_note("<p>a</p>")}})["id"];
  const World before = world(f, note);
  f.shell->clear_events();

  // Builds 201 distinct ids of 26 characters by padding the number with zeros on the left: 7
  // becomes 25 zeros and "7", 200 becomes 23 zeros and "200".
  std::vector<std::string> many;
  for (int i = 0; i < 201; ++i) {
    const std::string n = std::to_string(i);
    many.push_back(std::string(26 - n.size(), '0') + n);
  }
  using J = nlohmann::json;
  // A merge needs two different notes, so the same id twice is refused like a single one. The
  // stack_update row pairs a blank name with a valid colour, and the snapshot shows that the
  // colour isn't applied by itself. stack_archive is refused because this is the last stack.
  const std::pair<const char*, J> cases[] = {
      {"note_create", {{"stackId", stack}, {"new", new_note(" \n ")}}},
      {"notes_by_ids", {{"ids", many}}},
      {"note_merge", {{"ids", {note}}}},
      {"note_merge", {{"ids", {note, note}}}},
      {"note_bulk", {{"ids", J::array()}, {"action", {{"kind", "pin"}, {"pinned", true}}}}},
      {"stack_create", {{"new", {{"name", "   "}}}}},
      {"stack_update", {{"id", stack}, {"patch", {{"name", "  "}, {"color", {{"op", "set"}, {"value", "blue"}}}}}}},
      {"stack_archive", {{"id", stack}}},
      {"stack_reorder", {{"ids", J::array()}}},
      {"stack_reorder", {{"ids", {stack, stack}}}},
  };
  for (const auto& [command, args] : cases) {
    EXPECT_EQ(f.error_code(command, args), "invalid_input") << command;
  }
  // The other side of the limit: 200 ids are accepted. None of them exists, and this command
  // leaves unknown ids out of its answer where others would say not_found.
  EXPECT_EQ(f.ok("notes_by_ids", {{"ids", std::vector<std::string>(many.begin(), many.begin() + 200)}}), J::array());
  EXPECT_TRUE(f.changes().empty());
  EXPECT_EQ(world(f, note), before);
}

}  // namespace
}  // namespace quillory::desktop
