/*
 * Reads the `new` and `patch` arguments into NewStack and StackPatch. Each type has one field
 * table, built on first use and shared by later calls; json_read uses it to fill the record, and
 * the argument readers add the key to look up.
 */
#include "desktop/payloads/args/stack_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

// With every entry defaulted, {} and [] are both accepted. The default covers a left-out key, not
// a null: `name` still refuses null, while `color` takes it as no colour.
const JsonRecord<NewStack>& new_stack_record() {
  static const JsonRecord<NewStack> record("NewStack", {
                                                           json_field("name", &NewStack::name).defaulted(),
                                                           json_field("color", &NewStack::color).defaulted(),
                                                           json_field("theme", &NewStack::theme).defaulted(),
                                                       });
  return record;
}

// Entry order is the array form's value order, so a new key belongs at the end, or existing arrays
// would put their values in the wrong fields. With seven entries, an array of eight is refused.
const JsonRecord<StackPatch>& stack_patch_record() {
  static const JsonRecord<StackPatch> record("StackPatch", {
                                                               json_field("name", &StackPatch::name).defaulted(),
                                                               json_field("color", &StackPatch::color).defaulted(),
                                                               json_field("theme", &StackPatch::theme).defaulted(),
                                                               json_field("view", &StackPatch::view).defaulted(),
                                                               json_field("sync", &StackPatch::sync).defaulted(),
                                                               json_field("filters", &StackPatch::filters).defaulted(),
                                                               json_field("claude", &StackPatch::claude).defaulted(),
                                                           });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, NewStack& out) { return new_stack_record().read(v, out); }
JsonStatus json_read(const JsonView& v, StackPatch& out) { return stack_patch_record().read(v, out); }

ArgResult<NewStack> ipc_arg_new_stack(std::string_view command, const InvokePayload& payload) {
  return read_arg<NewStack>(command, "new", payload);
}

ArgResult<StackPatch> ipc_arg_stack_patch(std::string_view command, const InvokePayload& payload) {
  return read_arg<StackPatch>(command, "patch", payload);
}

}  // namespace quillory
