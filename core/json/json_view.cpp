// JsonView over a parsed text or a generic value, and the refusal texts.
#include <cmath>
#include <cstdio>

#include "core/json/json_document_impl.h"
#include "core/json/json_writer.h"

namespace quillory {

// Answers for a JsonView from one of two sources: a node of a parsed document when doc_ is set,
// otherwise the generic value behind value_. Type, scalar access, walks and lookups branch on doc_
// first, and the refusal builders stand on top of them, so both sources share one wording. The
// children of a parsed container are chained by first_child and next_sibling, which are indexes
// into the document's nodes. to_value turns the first source into the second and can record the
// digits of oversized integers on the way. An error whose line is 0 has no position and prints as
// its message alone.
std::string JsonError::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

JsonType generic_type(const nlohmann::json& j) {
  using V = nlohmann::json::value_t;
  switch (j.type()) {
    case V::boolean: return JsonType::boolean;
    case V::number_unsigned: return JsonType::unsigned_int;
    // Values built in code hold non-negative integers as signed ones.
    case V::number_integer: return j.get<std::int64_t>() < 0 ? JsonType::signed_int : JsonType::unsigned_int;
    case V::number_float: return JsonType::floating;
    case V::string: return JsonType::string;
    case V::array: return JsonType::array;
    case V::object: return JsonType::object;
    // Besides null itself, binary and discarded values end up here, as JsonType has no entry for
    // them.
    default: return JsonType::null;
  }
}

JsonError depth_error(const JsonDocument::Impl& doc, const JsonNode& n) {
  return doc.error_at(n.start, "recursion limit exceeded");
}

// json_number_text writes a non-finite number as null, so these are named first; otherwise a
// refusal would read "floating point `null`".
std::string float_description(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  return json_number_text(d);
}

}  // namespace

JsonType JsonView::type() const {
  if (doc_ != nullptr) return doc_->nodes[node_].type;
  return generic_type(*value_);
}

bool JsonView::as_bool() const { return doc_ != nullptr ? doc_->nodes[node_].boolean : value_->get<bool>(); }

// generic_type reports a non-negative signed integer as unsigned_int, so a value stored as signed
// can arrive here. The cast is exact for those; a negative one would wrap, -1 becoming 2^64 - 1,
// which is why the caller must have checked the type.
std::uint64_t JsonView::as_unsigned() const {
  if (doc_ != nullptr) return doc_->nodes[node_].unsigned_value;
  if (value_->is_number_unsigned()) return value_->get<std::uint64_t>();
  return static_cast<std::uint64_t>(value_->get<std::int64_t>());
}

std::int64_t JsonView::as_signed() const {
  if (doc_ != nullptr) return doc_->nodes[node_].signed_value;
  return value_->get<std::int64_t>();
}

// Integers go through their own getter, because the float field is read only for floating values.
// Beyond 2^53 the conversion may round: 9007199254740993 becomes 9007199254740992.
double JsonView::as_double() const {
  switch (type()) {
    case JsonType::unsigned_int: return static_cast<double>(as_unsigned());
    case JsonType::signed_int: return static_cast<double>(as_signed());
    default: break;
  }
  if (doc_ != nullptr) return doc_->nodes[node_].float_value;
  return value_->get<double>();
}

// The result points into the document or the generic value without a copy, so it must not outlive
// them.
std::string_view JsonView::as_string() const {
  if (doc_ != nullptr) return doc_->nodes[node_].text;
  return value_->get_ref<const std::string&>();
}

// Looks for the digits in up to three places: the text kept on a floating node, the wide map
// entered for this value's address, or, for a generic value without such a map, a guess from the
// size of the float.
std::optional<std::string> JsonView::integer_text() const {
  if (doc_ != nullptr) {
    const JsonNode& n = doc_->nodes[node_];
    if (n.type != JsonType::floating || n.text.empty()) return std::nullopt;
    return std::string(n.text);
  }
  if (type() != JsonType::floating) return std::nullopt;
  if (wide_ != nullptr) {
    const auto it = wide_->find(value_);
    // With a wide map present, absence from it settles that the number is a plain float, so the
    // guess below is not tried. The lookup is by address: a copy of the value would not be found.
    if (it == wide_->end()) return std::nullopt;
    return it->second;
  }
  // A generic value keeps whole numbers from -2^63 up to 2^64 - 1 as
  // integers, so a whole float at or beyond these bounds was written as an
  // integer too large for 64 bits (-2^63 itself only as the rounding of a
  // smaller one).
  const double d = value_->get<double>();
  constexpr double kAboveU64 = 18446744073709551616.0;
  constexpr double kBelowI64 = -9223372036854775808.0;
  // 1e20 passes and gives "100000000000000000000", while 1e15 and 1.5 give none. The bounds
  // themselves count as too large, since both comparisons are strict.
  if (!std::isfinite(d) || std::trunc(d) != d || (d < kAboveU64 && d > kBelowI64)) return std::nullopt;
  // The largest finite double has 309 digits before the point, so the sign and the terminating
  // zero fit as well.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", d);  // exact: the value is a whole number
  return std::string(digits);
}

std::size_t JsonView::size() const {
  if (doc_ != nullptr) return doc_->nodes[node_].count;
  // nlohmann's size() is 1 for a string, number or boolean, hence the check for a container first.
  return (value_->is_array() || value_->is_object()) ? value_->size() : 0;
}

// Anything but an array ends in success without one call of fn, so a reader that wants to refuse
// other types has to check the type itself. The depth test applies to parsed text only; a depth of
// 127 passes and 128 is refused.
JsonStatus JsonView::for_each_element(ElementFn fn) const {
  if (doc_ != nullptr) {
    const JsonNode& n = doc_->nodes[node_];
    if (n.type != JsonType::array) return {};
    if (n.depth > kJsonMaxDepth) return json_fail(depth_error(*doc_, n));
    std::size_t i = 0;
    for (auto c = n.first_child; c != kJsonNoNode; c = doc_->nodes[c].next_sibling, ++i) {
      QUILLORY_TRY(fn(i, JsonView(doc_, c)));
    }
    return {};
  }
  if (!value_->is_array()) return {};
  std::size_t i = 0;
  // Elements are taken by reference because the view keeps their address, and the wide map is
  // keyed by that same address. A loop copy would break both.
  for (const auto& e : *value_) {
    QUILLORY_TRY(fn(i++, JsonView(&e, wide_)));
  }
  return {};
}

JsonStatus JsonView::for_each_member(MemberFn fn) const {
  if (doc_ != nullptr) {
    const JsonNode& n = doc_->nodes[node_];
    if (n.type != JsonType::object) return {};
    if (n.depth > kJsonMaxDepth) return json_fail(depth_error(*doc_, n));
    for (auto c = n.first_child; c != kJsonNoNode; c = doc_->nodes[c].next_sibling) {
      // A repeated key reaches fn once for each time it was written; handling the repeat is left
      // to fn.
      QUILLORY_TRY(fn(doc_->nodes[c].key, JsonView(doc_, c)));
    }
    return {};
  }
  if (!value_->is_object()) return {};
  for (const auto& [k, e] : value_->items()) {
    QUILLORY_TRY(fn(k, JsonView(&e, wide_)));
  }
  return {};
}

std::optional<JsonView> JsonView::find(std::string_view key) const {
  if (doc_ != nullptr) {
    const JsonNode& n = doc_->nodes[node_];
    if (n.type != JsonType::object) return std::nullopt;
    std::optional<JsonView> found;
    // The walk does not stop at a match, because a later repeat must win: for {"a":1,"a":2} the
    // view of 1 is replaced by the view of 2. A lookup in parsed text thus costs a pass over all
    // members.
    for (auto c = n.first_child; c != kJsonNoNode; c = doc_->nodes[c].next_sibling) {
      if (doc_->nodes[c].key == key) found = JsonView(doc_, c);
    }
    return found;
  }
  if (!value_->is_object()) return std::nullopt;
  auto it = value_->find(key);
  if (it == value_->end()) return std::nullopt;
  return JsonView(&*it, wide_);
}

// Builds the generic value from the bottom up: scalars are made directly, while arrays and objects
// walk their children through the for_each methods and call to_value on each. An error from a
// child, such as the depth refusal, ends the walk and becomes the result.
JsonResult<nlohmann::json> JsonView::to_value(JsonWideIntegers* wide) const {
  if (doc_ == nullptr) return *value_;
  const JsonNode& n = doc_->nodes[node_];
  // A value placed in its parent keeps its address from then on (an array's
  // room is made first, and the elements of a moved container stay put), so
  // that is where its digits are entered.
  const auto enter = [&](const nlohmann::json& placed, const JsonView& from) {
    if (wide == nullptr) return;
    if (auto digits = from.integer_text()) wide->emplace(&placed, std::move(*digits));
  };
  switch (n.type) {
    case JsonType::null: return nlohmann::json();
    case JsonType::boolean: return nlohmann::json(n.boolean);
    case JsonType::unsigned_int: return nlohmann::json(n.unsigned_value);
    case JsonType::signed_int: return nlohmann::json(n.signed_value);
    case JsonType::floating: return nlohmann::json(n.float_value);
    case JsonType::string: return nlohmann::json(std::string(n.text));
    case JsonType::array: {
      auto out = nlohmann::json::array();
      // This relies on n.count covering all the children. A push_back beyond the reserved room
      // would move the elements and leave dead addresses in the wide map.
      out.get_ref<nlohmann::json::array_t&>().reserve(n.count);
      QUILLORY_TRY(for_each_element([&](std::size_t, const JsonView& e) -> JsonStatus {
        QUILLORY_TRY_ASSIGN(auto v, e.to_value(wide));
        out.push_back(std::move(v));
        enter(out.back(), e);
        return {};
      }));
      return out;
    }
    case JsonType::object: {
      auto out = nlohmann::json::object();
      // A repeated key keeps its last value. Where digits are entered, only
      // that one is built, so no entry is left behind for a value replaced.
      std::unordered_map<std::string_view, std::uint32_t> last;
      if (wide != nullptr) {
        // Later siblings overwrite earlier ones, so each key ends with the node of its last
        // occurrence. For {"a":1,"a":2} the walk below skips the first node and builds only the
        // second.
        for (auto c = n.first_child; c != kJsonNoNode; c = doc_->nodes[c].next_sibling) last[doc_->nodes[c].key] = c;
      }
      QUILLORY_TRY(for_each_member([&](std::string_view key, const JsonView& e) -> JsonStatus {
        if (wide != nullptr && last[key] != e.node_) return {};
        QUILLORY_TRY_ASSIGN(auto v, e.to_value(wide));
        // Without a wide map a repeated key comes through here again and gets the same slot, so
        // the later value overwrites the earlier one.
        nlohmann::json& slot = out[std::string(key)];
        slot = std::move(v);
        enter(slot, e);
        return {};
      }));
      return out;
    }
  }
  return nlohmann::json();
}

JsonError JsonView::error(std::string message) const {
  if (doc_ == nullptr) return JsonError{std::move(message)};
  const JsonNode& n = doc_->nodes[node_];
  const bool container = n.type == JsonType::array || n.type == JsonType::object;
  return doc_->error_at(container ? n.start : n.end, std::move(message));
}

JsonError JsonView::error_at_end(std::string message) const {
  if (doc_ == nullptr) return JsonError{std::move(message)};
  return doc_->error_at(doc_->nodes[node_].end, std::move(message));
}

JsonError JsonView::error_at_key(std::string message) const {
  if (doc_ == nullptr) return JsonError{std::move(message)};
  const JsonNode& n = doc_->nodes[node_];
  // When no key end is recorded for the node, the position falls back to the end of the value.
  return doc_->error_at(n.key_end != kJsonNoOffset ? n.key_end : n.end, std::move(message));
}

// Finds the offset by stepping over `count` children, then white space, one comma and white space
// again. For [1, 2, 3] and a count of 2, the second element ends at offset 4, the comma is at 5
// and the reported offset is 7, the start of the 3. With a count of 0 the search starts right
// after the opening bracket and no comma is skipped. If there are fewer children, it goes on from
// the last one.
JsonError JsonView::error_after_element(std::size_t count, std::string message) const {
  if (doc_ == nullptr) return JsonError{std::move(message)};
  const JsonNode& n = doc_->nodes[node_];
  std::size_t at = n.start + 1;
  std::size_t i = 0;
  for (auto c = n.first_child; c != kJsonNoNode && i < count; c = doc_->nodes[c].next_sibling, ++i) {
    at = doc_->nodes[c].end + 1;
  }
  const auto& text = doc_->text;
  auto skip_space = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  };
  skip_space();
  if (count > 0 && at < text.size() && text[at] == ',') {
    ++at;
    skip_space();
  }
  return doc_->error_at(at, std::move(message));
}

std::string JsonView::describe() const {
  switch (type()) {
    case JsonType::null: return "null";
    case JsonType::boolean: return as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonType::unsigned_int: return "integer `" + std::to_string(as_unsigned()) + "`";
    case JsonType::signed_int: return "integer `" + std::to_string(as_signed()) + "`";
    case JsonType::floating: return "floating point `" + float_description(as_double()) + "`";
    // Quoting escapes control characters, so a string with a line break still gives a one-line
    // refusal.
    case JsonType::string: return "string " + json_quote(as_string());
    case JsonType::array: return "sequence";
    case JsonType::object: return "map";
  }
  return "null";
}

JsonError JsonView::invalid_type(std::string_view expected) const {
  return error("invalid type: " + describe() + ", expected " + std::string(expected));
}

JsonError JsonView::invalid_value(std::string_view expected) const {
  return error("invalid value: " + describe() + ", expected " + std::string(expected));
}

// No names give an empty text, so callers that put "expected " in front have to treat an empty
// list themselves, as the unknown field and unknown variant messages do.
std::string json_expected_list(std::span<const std::string_view> names) {
  auto quoted = [](std::string_view s) { return "`" + std::string(s) + "`"; };
  if (names.empty()) return {};
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

std::string json_msg_missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string json_msg_duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string json_msg_unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  std::string out = "unknown field `" + std::string(key) + "`, ";
  return out + (expected.empty() ? "there are no fields" : "expected " + json_expected_list(expected));
}

std::string json_msg_unknown_variant(std::string_view text, std::span<const std::string_view> expected) {
  std::string out = "unknown variant `" + std::string(text) + "`, ";
  return out + (expected.empty() ? "there are no variants" : "expected " + json_expected_list(expected));
}

std::string json_msg_invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

}  // namespace quillory
