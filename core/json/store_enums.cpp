// Named readers of the store's enums.
#include "core/json/store_enums.h"

namespace quillory {

// Gives each listed store enum plain, non-template readers over the generic templates of the
// header. The value forms take a JSON value, the text forms a bare string, and both answer the
// variant or an error.
JsonResult<Kind> kind_from_json_value(const nlohmann::json& v) { return enum_from_json_value<Kind>(v); }
JsonResult<PaperColor> paper_color_from_json_value(const nlohmann::json& v) {
  return enum_from_json_value<PaperColor>(v);
}
JsonResult<StackView> stack_view_from_json_value(const nlohmann::json& v) {
  return enum_from_json_value<StackView>(v);
}
JsonResult<StreamFilter> stream_filter_from_json_value(const nlohmann::json& v) {
  return enum_from_json_value<StreamFilter>(v);
}
JsonResult<StreamSort> stream_sort_from_json_value(const nlohmann::json& v) {
  return enum_from_json_value<StreamSort>(v);
}

// The argument is the name without JSON quotes, matched exactly: "link" is an error for
// StreamFilter, whose name is "links".
JsonResult<StreamFilter> stream_filter_from_str(std::string_view s) { return enum_from_json_str<StreamFilter>(s); }
JsonResult<StreamSort> stream_sort_from_str(std::string_view s) { return enum_from_json_str<StreamSort>(s); }
JsonResult<PaperColor> paper_color_from_str(std::string_view s) { return enum_from_json_str<PaperColor>(s); }

}  // namespace quillory
