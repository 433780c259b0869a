// Kind and hints of a note from its body: detecting the kind again, and
// refreshing the detector's hints after the body changed. Both read the
// detection settings and run the detector on the prepared body; neither
// stamps the note nor writes a change-log row (their callers do).
//
// Bodies: the caller's connection inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/prepared_body.h"

namespace quillory {

// The characters that make a note `long`, as the store detects it.
inline constexpr std::uint64_t kStoreLongThreshold = 400;

// Sets the detected kind, kind source "detected" and the new hints.
[[nodiscard]] Status store_note_set_kind(Connection& conn, std::string_view note_id, const PreparedBody& body);

// Sets the new hints; the detected kind too unless `keep_kind`. The kind
// source is not written.
[[nodiscard]] Status store_note_set_hints(Connection& conn, std::string_view note_id, bool keep_kind,
                                          const PreparedBody& body);

}  // namespace quillory
