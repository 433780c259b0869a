// Stand-ins for the selection markers while a marked body is sanitised.
//
// The parser turns U+FDD0 and U+FDD1, like every noncharacter, into U+FFFD,
// so the markers go through the sanitiser as characters it keeps: two
// private-use characters. Where the text already holds them (written or as
// numeric character references), they cannot tell a marker from the text,
// so the free ones are found in one pass over the text. A text that holds
// every private-use character is sanitised twice instead, with the two
// stand-ins swapped in the second run: the runs differ exactly where the
// markers are. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/body/node.h"

namespace quillory {

struct MarkerStandIns {
  std::string start;  // UTF-8 of the character standing for U+FDD0
  std::string end;    // and for U+FDD1
};

// Two private-use characters that neither appear in the text nor are named
// by a numeric character reference in it; none when every one is taken.
[[nodiscard]] std::optional<MarkerStandIns> marker_stand_ins_free(std::string_view html);

// Two private-use characters for the swapped runs, whether the text holds
// them or not.
[[nodiscard]] MarkerStandIns marker_stand_ins_any();

// The text with each marker replaced by its stand-in.
[[nodiscard]] std::string marker_stand_ins_put(std::string_view html, const MarkerStandIns& stand_ins);

// Free stand-ins back to markers in the text nodes under `root`; in
// attribute values they become U+FFFD, as a marker there would have.
void marker_stand_ins_restore(Node& root, const MarkerStandIns& stand_ins);

// The markers found by setting the run with the stand-ins in place (`run`)
// beside the run with them swapped (`swapped`): where the two differ, `run`
// gets the marker back (U+FFFD in attribute values); elsewhere the text's
// own characters stay. A node whose counterpart does not line up keeps its
// stand-ins, which then read as the text's own.
void marker_stand_ins_restore_swapped(Node& run, const Node& swapped, const MarkerStandIns& stand_ins);

}  // namespace quillory
