/*
 * Writes one stamped stack column together with its stamp in a single UPDATE, so the value and its
 * stamp cannot come apart.
 */
#include "core/store/stacks/stack_stamped_fields.h"

#include "core/store/query.h"

namespace quillory {

namespace {

std::string_view update_sql(StackStampedField field) {
  switch (field) {
    case StackStampedField::name: return "UPDATE stacks SET name = ?1, name_stamp = ?2 WHERE id = ?3";
    case StackStampedField::color: return "UPDATE stacks SET color = ?1, color_stamp = ?2 WHERE id = ?3";
    case StackStampedField::theme: return "UPDATE stacks SET theme = ?1, theme_stamp = ?2 WHERE id = ?3";
    case StackStampedField::view: return "UPDATE stacks SET view = ?1, view_stamp = ?2 WHERE id = ?3";
    // claude leaves the switch for the return at the end, so no path is without a statement. Table
    // and column names come from these fixed texts; only value, stamp and id are bound.
    case StackStampedField::claude: break;
  }
  return "UPDATE stacks SET claude = ?1, claude_stamp = ?2 WHERE id = ?3";
}

}  // namespace

Status stack_set_field(Connection& conn, std::string_view stack_id, StackStampedField field, const SqlValue& value,
                       const SqlValue& stamp) {
  return exec(conn, update_sql(field), {value, stamp, stack_id});
}

}  // namespace quillory
