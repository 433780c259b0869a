// time_append_stamp: the stamp text of an instant ("YYYY-MM-DDTHH:MM:SS.mmmZ",
// as time_format_stamp writes it) appended to a text being built, without a
// text of its own: writers of long lists (JSON answers of thousands of rows)
// call it once per row. Pure; any thread.
#pragma once

#include <string>

#include "core/time/time.h"

namespace quillory {

void time_append_stamp(std::string& out, Timestamp t);

}  // namespace quillory
