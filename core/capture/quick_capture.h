// Quick capture: one block of text that holds several notes, cut into pieces
// by import's ordinary splitting (core/import/notepad.h), counted for the page, and on confirmation made into one
// note per piece in a stack with the chosen paper colours.
//
// A capture is all or nothing: a piece that looks like it holds a secret
// refuses the whole capture (secrets go through import, which lets the user
// choose how they are stored), and the commit creates every note in one
// write transaction. Any thread may call these with a shared Store.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/import/notepad.h"
#include "core/json/store_enums.h"
#include "core/store/store.h"

namespace quillory {

inline constexpr std::size_t kQuickCaptureMaxNotes = 100;
inline constexpr std::size_t kQuickCaptureMaxColors = 100;

// The pieces in order, each timed one second after the one before (the last
// at now). `body_too_large`; `invalid_input` "quick capture needs 1 to 100
// notes"; `invalid_input` "use import to choose how possible secrets are
// stored" for a piece with secret-like text.
[[nodiscard]] Result<std::vector<SplitChunk>> quick_capture_split(std::string_view text);

[[nodiscard]] Result<std::uint32_t> quick_capture_count_notes(std::string_view text);

// Note i takes colour i (none where it is null), past the list's end its last
// colour, none for an empty list. `invalid_input` "quick capture takes at most
// 100 colors".
[[nodiscard]] Result<std::uint32_t> quick_capture_commit_notes(const Store& store, std::string_view stack_id,
                                                               std::string_view text,
                                                               std::span<const std::optional<PaperColor>> colors);

}  // namespace quillory
