// Preparing the html of a pulled plain body for the store. A body over the
// store's size bound is not a failure of the pull: the note is then left as
// it is here and reported as too large.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/prepared_body.h"

namespace quillory {

// The prepared body, or none when the html is over the body size bound; any
// other failure of the preparation (a database error) as it came.
[[nodiscard]] Result<std::optional<PreparedBody>> prepare_incoming_body(Connection& conn, std::string_view html);

}  // namespace quillory
