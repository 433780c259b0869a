// How many-note actions decide that two tag names are the same name: both are
// lower-cased with full Unicode case mapping (root locale, never the user's),
// so "Straße" and "STRASSE" stay apart while "Ärger" and "ärger" meet. The
// tags table itself only ignores ASCII case; folding wider here keeps a merge
// or a bulk add from asking for two tags the user reads as one.
//
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// The full lower-case form of UTF-8 text (ill-formed bytes become U+FFFD).
[[nodiscard]] std::string tag_name_fold(std::string_view name);

}  // namespace quillory
