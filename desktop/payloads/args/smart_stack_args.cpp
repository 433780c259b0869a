/*
 * Reads the `input` argument into a SmartStackInput. The argument reader supplies the key, and
 * json_read supplies the mapping from JSON through one shared field table.
 */
#include "desktop/payloads/args/smart_stack_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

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

JsonStatus json_read(const JsonView& v, SmartStackInput& out) { return smart_stack_input_record().read(v, out); }

ArgResult<SmartStackInput> ipc_arg_smart_stack_input(std::string_view command, const InvokePayload& payload) {
  return read_arg<SmartStackInput>(command, "input", payload);
}

}  // namespace quillory
