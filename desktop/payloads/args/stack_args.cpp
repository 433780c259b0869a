#include "desktop/payloads/args/stack_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

const JsonRecord<NewStack>& new_stack_record() {
  static const JsonRecord<NewStack> record("NewStack", {
                                                           json_field("name", &NewStack::name).defaulted(),
                                                           json_field("color", &NewStack::color).defaulted(),
                                                           json_field("theme", &NewStack::theme).defaulted(),
                                                       });
  return record;
}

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

const JsonRecord<SmartStackInput>& smart_stack_input_record() {
  static const JsonRecord<SmartStackInput> record("SmartStackInput",
                                                  {
                                                      json_field("name", &SmartStackInput::name),
                                                      json_field("filter", &SmartStackInput::filter),
                                                      json_field("period", &SmartStackInput::period),
                                                      json_field("sort", &SmartStackInput::sort),
                                                      json_field("view", &SmartStackInput::view),
                                                      json_field("tag", &SmartStackInput::tag).defaulted(),
                                                  });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, NewStack& out) { return new_stack_record().read(v, out); }
JsonStatus json_read(const JsonView& v, StackPatch& out) { return stack_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, SmartStackInput& out) { return smart_stack_input_record().read(v, out); }

ArgResult<NewStack> ipc_arg_new_stack(std::string_view command, const InvokePayload& payload) {
  return read_arg<NewStack>(command, "new", payload);
}

ArgResult<StackPatch> ipc_arg_stack_patch(std::string_view command, const InvokePayload& payload) {
  return read_arg<StackPatch>(command, "patch", payload);
}

ArgResult<SmartStackInput> ipc_arg_smart_stack_input(std::string_view command, const InvokePayload& payload) {
  return read_arg<SmartStackInput>(command, "input", payload);
}

}  // namespace quillory
