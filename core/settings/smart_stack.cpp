// JSON forms of the smart stack record and of the stored list.
#include "core/settings/smart_stack.h"

#include <utility>

#include "core/store/clock.h"
#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_writer.h"
#include "core/store/records/stamp_json.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

using smart_stacks::Stored;

// Any value is accepted; only a string that passes the short-name rule
// becomes the tag.
JsonStatus read_tag(const JsonView& v, std::optional<std::string>& out) {
  // Cleared first, so a rejected value leaves no tag rather than whatever `out` held before.
  out.reset();
  // The check also trims: "  Work " becomes "Work", while a blank text or one of 65 letters gives
  // none.
  if (v.is_string()) out = text_short_name_valid(v.as_string());
  return {};
}

void write_tag(JsonWriter& w, const std::optional<std::string>& tag) { w.value(tag); }

// Built once, on the first call. The order of the fields matters, because the array form is read
// by position: moving one would change what each element means.
const JsonRecord<SmartStack>& smart_stack_record() {
  static const JsonRecord<SmartStack> record(
      "SmartStack", {
                        json_field("id", &SmartStack::id),
                        json_field("name", &SmartStack::name),
                        json_field("filter", &SmartStack::filter),
                        json_field("period", &SmartStack::period),
                        json_field("sort", &SmartStack::sort),
                        json_field("view", &SmartStack::view),
                        json_field("tag", &SmartStack::tag, read_tag, write_tag).defaulted().omit_when_absent(),
                    });
  return record;
}

// One list element: an object whose "stamp" member is read on its own.
JsonStatus read_stored(const JsonView& v, Stored& out) {
  // Checked here because the record reader also accepts the positional array form, which a list
  // element may not use.
  if (!v.is_object()) return json_fail(v.invalid_type("struct Stored"));
  std::optional<JsonView> stamp;
  auto st = v.for_each_member([&](std::string_view key, const JsonView& value) -> JsonStatus {
    if (key != "stamp") return {};
    // Tests whether the member was seen, not what it holds, so two null stamps are refused as
    // well.
    if (stamp) return json_fail(value.error_at_key(json_msg_duplicate_field("stamp")));
    stamp = value;
    return {};
  });
  if (!st) return st;
  // The record reader skips "stamp" as an unknown member; a fault in a required member ends the
  // read here.
  QUILLORY_TRY(smart_stack_record().read(v, out.stack));
  out.stamp.reset();
  if (stamp) {
    // Any well-formed value is taken; one that is not a stamp with a ULID
    // device is dropped, never an error.
    auto value = stamp->to_value();
    // Unlike a stamp of the wrong shape, a value that cannot be converted at all fails the
    // element, and with it the whole list.
    if (!value) return json_fail(std::move(value.error()));
    // stamp_from_json is given text, so the value is written out again first.
    out.stamp = stamp_from_json(json_write_value(*value));
  }
  return {};
}

}  // namespace

// Members are written by hand in the order of smart_stack_record(), so a field added there has to
// be added here too.
void smart_stack_write_json(const Stored& entry, std::string& out) {
  JsonWriter w;
  const SmartStack& s = entry.stack;
  w.begin_object()
      .field("id", s.id)
      .field("name", s.name)
      .field("filter", s.filter)
      .field("period", s.period)
      .field("sort", s.sort)
      .field("view", s.view);
  if (s.tag) w.field("tag", *s.tag);
  if (entry.stamp) {
    w.key("stamp");
    stamp_write_json(w, *entry.stamp);
  }
  w.end_object();
  // Appends instead of assigning; the list writer relies on this to build the array in one string.
  out += w.text();
}

void json_write_smart_stack_list(const std::vector<Stored>& list, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    smart_stack_write_json(list[i], out);
  }
  out += ']';
}

JsonResult<std::vector<Stored>> json_parse_smart_stack_list(std::string_view text) {
  auto doc = JsonDocument::parse(text);
  if (!doc) return json_fail(std::move(doc.error()));
  const JsonView root = doc->root();
  if (!root.is_array()) return json_fail(root.invalid_type("a sequence"));
  std::vector<Stored> list;
  list.reserve(root.size());
  auto st = root.for_each_element([&](std::size_t, const JsonView& element) -> JsonStatus {
    Stored entry;
    // The first bad element stops the loop, and the entries gathered so far are discarded with the
    // error.
    QUILLORY_TRY(read_stored(element, entry));
    list.push_back(std::move(entry));
    return {};
  });
  if (!st) return json_fail(std::move(st.error()));
  return list;
}

JsonResult<SmartStack> smart_stack_from_json_value(const nlohmann::json& value) {
  SmartStack out;
  // The record reader takes both the object and the array form, so no choice between them is made
  // here.
  if (auto st = smart_stack_record().read(JsonView::of(value), out); !st) return json_fail(std::move(st.error()));
  return out;
}

}  // namespace quillory

