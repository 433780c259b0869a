// The shape checks of a Patch value; the member's own value is read by the template.
#include "core/json/json_patch.h"

namespace quillory::json_patch_detail {

namespace {
// Locates the operation and the value of a patch written as an object or as an array. find_parts
// gathers their views in Parts, read_op matches the operation against kOps, and check_clear_value
// vets the value that accompanies a clear.
constexpr std::string_view kOps[] = {"clear", "set"};
}

JsonResult<Parts> find_parts(const JsonView& v) {
  Parts parts;
  if (v.is_object()) {
    QUILLORY_TRY(v.for_each_member([&](std::string_view key, const JsonView& value) -> JsonStatus {
      std::optional<JsonView>* slot = key == "op" ? &parts.op : key == "value" ? &parts.value : nullptr;
      // Other keys are skipped, repeated or not; only a second "op" or "value" is refused.
      if (slot == nullptr) return {};
      if (slot->has_value()) return json_fail(value.error_at_key(json_msg_duplicate_field(key)));
      *slot = value;
      return {};
    }));
    return parts;
  }
  if (v.is_array()) {
    const std::size_t length = v.size();
    if (length == 0) return json_fail(v.error_at_end(json_msg_invalid_length(0, kExpected)));
    QUILLORY_TRY(v.for_each_element([&](std::size_t i, const JsonView& e) -> JsonStatus {
      if (i == 0) parts.op = e;
      if (i == 1) parts.value = e;
      return {};
    }));
    // A length of one or above two is recorded, not returned, so the caller still gets the parts
    // found and has to act on it: ["clear"] yields op plus missing_value.
    if (length == 1) parts.missing_value = v.error_at_end(json_msg_invalid_length(1, kExpected));
    if (length > 2) {
      parts.excess = v.from_text() ? v.error_after_element(2, "trailing characters")
                                   : v.error(json_msg_invalid_length(length, "fewer elements in array"));
    }
    return parts;
  }
  return json_fail(v.invalid_type(kExpected));
}

JsonResult<std::size_t> read_op(const JsonView& op, bool array_form) {
  if (array_form && !op.is_string()) return json_fail(op.invalid_type("variant identifier"));
  return json_read_variant(op, kOps);
}

JsonStatus check_clear_value(const std::optional<JsonView>& value) {
  // An absent value and an explicit null both pass.
  if (value && !value->is_null()) return json_fail(value->invalid_type("unit"));
  return {};
}

}  // namespace quillory::json_patch_detail
