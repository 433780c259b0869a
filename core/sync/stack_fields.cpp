// The stack object of a head file and its five field versions.
#include "core/sync/stack_fields.h"

#include "core/sync/stamped_json.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

using nlohmann::json;

std::optional<json> take_value(json& object) { return json_take_member(object, "value"); }

// A name of white space alone is refused, but an accepted one is kept untrimmed: " Work " keeps
// its spaces.
bool read_name(json& object, std::string& out) {
  auto v = take_value(object);
  if (!v || !v->is_string() || text_trim_white_space(v->get_ref<const std::string&>()).empty()) return false;
  out = std::move(v->get_ref<std::string&>());
  return true;
}

// A missing value is a valid reading that means no colour, while a word that is no paper colour
// fails the read.
bool read_color(json& object, std::optional<PaperColor>& out) {
  auto v = take_value(object);
  if (!v) {
    out.reset();
    return true;
  }
  if (!v->is_string()) return false;
  out = enum_from_name<PaperColor>(v->get_ref<const std::string&>());
  return out.has_value();
}

bool read_theme(json& object, std::optional<std::string>& out) {
  auto v = take_value(object);
  if (!v) {
    out.reset();
    return true;
  }
  if (!v->is_string()) return false;
  const auto& text = v->get_ref<const std::string&>();
  // The length is counted in Unicode scalars, not bytes, so "é" as one code point counts 1 though
  // it takes two bytes in UTF-8. Empty text is refused; having no theme is expressed by no value.
  const std::size_t chars = text_scalar_count(text);
  if (chars < 1 || chars > kStackThemeMaxChars) return false;
  out = text;
  return true;
}

bool read_view(json& object, StackView& out) {
  auto v = take_value(object);
  if (!v || !v->is_string()) return false;
  auto view = enum_from_name<StackView>(v->get_ref<const std::string&>());
  if (!view) return false;
  out = *view;
  return true;
}

bool read_flag(json& object, bool& out) {
  auto v = take_value(object);
  if (!v || !v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

// A missing field is handed on as null, so each of the five goes through `stamped_read_with` in
// the same way.
json member_or_null(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}

// Must match the fields read by name in `stack_fields_from_json`; a field left out here would also
// be copied into `other`.
constexpr const char* kKeys[] = {"name", "color", "theme", "view", "claude"};

}  // namespace

StackFields stack_fields_from_json(const json& stack) {
  StackFields out;
  if (!stack.is_object()) return out;
  out.name = stamped_read_with<std::string>(member_or_null(stack, "name"), read_name);
  out.color = stamped_read_with<std::optional<PaperColor>>(member_or_null(stack, "color"), read_color);
  out.theme = stamped_read_with<std::optional<std::string>>(member_or_null(stack, "theme"), read_theme);
  out.view = stamped_read_with<StackView>(member_or_null(stack, "view"), read_view);
  out.claude = stamped_read_with<bool>(member_or_null(stack, "claude"), read_flag);
  // Members not known here are kept whole, so reading a stack and writing it back does not lose
  // them.
  for (const auto& [key, value] : stack.items()) {
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) out.other.emplace(key, value);
  }
  return out;
}

json stack_fields_to_json(const StackFields& f) {
  json out = json::object();
  // Written first, so that a known field replaces a member of the same name in `other`.
  for (const auto& [key, value] : f.other) out[key] = value;
  out["name"] = sync_stamped_serialize(f.name);
  out["color"] = sync_stamped_serialize(f.color);
  out["theme"] = sync_stamped_serialize(f.theme);
  out["view"] = sync_stamped_serialize(f.view);
  out["claude"] = sync_stamped_serialize(f.claude);
  return out;
}

json sync_stamped_serialize(const Stamped<std::optional<std::string>>& v) {
  json out = stamped_object_start(v);
  // No text is written as an explicit null, so the "value" member is there either way.
  out["value"] = v.value ? json(*v.value) : json(nullptr);
  return out;
}

json sync_stamped_serialize(const Stamped<StackView>& v) {
  json out = stamped_object_start(v);
  // Written as the enum's name, the form `read_view` looks up again with `enum_from_name`.
  out["value"] = std::string(enum_name(v.value));
  return out;
}

}  // namespace quillory
