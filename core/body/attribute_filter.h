// The body policy's attribute rules: what each surviving attribute value may
// be, and how it is rewritten (links stripped of white space and controls,
// table spans in plain decimal, class lists cut to the editor's class names,
// style cut to five properties written in a fixed order). Pure functions,
// safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

struct AttributeVerdict {
  enum class Kind : unsigned char { keep, replace, drop };
  Kind kind = Kind::drop;
  std::string value;  // the new value, for replace

  static AttributeVerdict keep() { return {Kind::keep, {}}; }
  static AttributeVerdict drop() { return {Kind::drop, {}}; }
  static AttributeVerdict replace(std::string v) { return {Kind::replace, std::move(v)}; }
};

// The filter every attribute that passed the allow list goes through. An
// element or attribute that no rule names is dropped.
[[nodiscard]] AttributeVerdict body_attribute_filter(std::string_view element,
                                                     std::string_view attribute,
                                                     std::string_view value);

// True for values that could smuggle in a resource or a comment: "url(",
// "expression(" or "/*" (ASCII case-insensitive), or any backslash.
[[nodiscard]] bool style_value_unsafe(std::string_view value);

// A comma-separated list of font names, each quoted or made of letters,
// digits, spaces and hyphens. Also checks the editor's font face setting.
[[nodiscard]] bool font_family_list_valid(std::string_view value);

// "attachment://" followed by 64 lower-case hex digits (a picture's id).
[[nodiscard]] bool is_attachment_picture_url(std::string_view value);

}  // namespace quillory
