/*
 * Runs body_prepare and turns its body_too_large error into an empty success, so callers must tell
 * none apart from a failed result.
 */
#include "core/sync/cycle/incoming_body.h"

#include <utility>

namespace quillory {

Result<std::optional<PreparedBody>> prepare_incoming_body(Connection& conn, std::string_view html) {
  auto body = body_prepare(conn, html);
  if (body) return std::optional<PreparedBody>(std::move(*body));
  if (body.error().code() == ErrorCode::body_too_large) return std::optional<PreparedBody>();
  return fail(std::move(body.error()));
}

}  // namespace quillory
