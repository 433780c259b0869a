// Readers of KindSwitches and DetectOptions.
#include "core/detection/detect_options_json.h"

#include <bitset>
#include <string>

#include "core/json/json_record.h"

namespace quillory {

namespace {

constexpr std::string_view kSwitchesName = "struct KindSwitches";

// Nothing is converted: 0, "no" and null are all refused, and out then keeps its value.
JsonStatus read_flag(const JsonView& v, bool& out) {
  if (v.type() != JsonType::boolean) return json_fail(v.invalid_type("a boolean"));
  out = v.as_bool();
  return {};
}

// Reads into a local value and assigns it at the end, so a refusal halfway leaves out unchanged.
JsonStatus read_switch_object(const JsonView& v, KindSwitches& out) {
  KindSwitches read;  // every switch not met stays on
  std::bitset<kKindSwitchNames.size()> seen;
  auto st = v.for_each_member([&](std::string_view key, const JsonView& value) -> JsonStatus {
    auto index = kind_switch_index(key);
    // Unknown names are skipped before the duplicate test, so repeating one of them is no error.
    if (!index) return {};
    // For {"code":false,"code":true} the second "code" finds its bit set and the whole object is
    // refused.
    if (seen.test(*index)) return json_fail(value.error_at_key(json_msg_duplicate_field(key)));
    seen.set(*index);
    bool on = true;
    QUILLORY_TRY(read_flag(value, on));
    kind_switch_set(read, *index, on);
    return {};
  });
  if (!st) return st;
  out = read;
  return {};
}

JsonStatus read_switch_array(const JsonView& v, KindSwitches& out) {
  const std::size_t count = v.size();
  // Checked before any element is read, which also keeps every index passed to kind_switch_set
  // below nine.
  if (count > kKindSwitchNames.size()) {
    // Same wording as any record given more elements than it has members.
    const std::string msg = json_msg_invalid_length(count, "fewer elements in array");
    // A view that comes from text reports the error after the ninth element, the last one allowed;
    // any other view reports it without that position.
    return json_fail(v.from_text() ? v.error_after_element(kKindSwitchNames.size(), msg) : v.error(msg));
  }
  // Starts with everything on, so [false,true] turns off "code" and leaves the seven switches not
  // given on.
  KindSwitches read;
  auto st = v.for_each_element([&](std::size_t index, const JsonView& element) -> JsonStatus {
    bool on = true;
    QUILLORY_TRY(read_flag(element, on));
    kind_switch_set(read, index, on);
    return {};
  });
  if (!st) return st;
  out = read;
  return {};
}

const JsonRecord<DetectOptions>& detect_options_record() {
  // Built on the first call and shared afterwards; C++ makes the initialization of a local static
  // thread-safe.
  static const JsonRecord<DetectOptions> record("DetectOptions", {
      // The options are only ever read; the writer the record asks for writes
      // the switches as the object form in declaration order.
      json_field("enabled", &DetectOptions::enabled,
                 [](const JsonView& v, KindSwitches& out) { return json_read(v, out); },
                 [](JsonWriter& w, const KindSwitches& s) {
                   w.begin_object();
                   for (std::size_t i = 0; i < kKindSwitchNames.size(); ++i) {
                     w.key(kKindSwitchNames[i]).boolean(kind_switch_get(s, i));
                   }
                   w.end_object();
                 })
          .defaulted(),
      json_field("longThreshold", &DetectOptions::long_threshold).defaulted(),
  });
  return record;
}

}  // namespace

// Null, strings, numbers and booleans fall through to the refusal, which names the expected type.
JsonStatus json_read(const JsonView& v, KindSwitches& out) {
  if (v.is_object()) return read_switch_object(v, out);
  if (v.is_array()) return read_switch_array(v, out);
  return json_fail(v.invalid_type(kSwitchesName));
}

JsonStatus json_read(const JsonView& v, DetectOptions& out) { return detect_options_record().read(v, out); }

JsonResult<KindSwitches> kind_switches_from_json_value(const nlohmann::json& value) {
  return json_from_value<KindSwitches>(value);
}

JsonResult<bool> kind_switch_flag_from_json_value(const nlohmann::json& value) {
  bool on = true;
  // The value of on is returned only after a successful read, so its initial true never stands in
  // for a bad value.
  if (auto r = read_flag(JsonView::of(value), on); !r) return json_fail(std::move(r.error()));
  return on;
}

}  // namespace quillory
