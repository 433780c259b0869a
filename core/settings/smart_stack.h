// The smart stack record: a saved view over the notes of all stacks (a name,
// a stream filter, a time period, a sort order, a view and an optional tag),
// and its JSON forms.
//
// The user's smart stacks are one JSON array under settings key
// "smart_stacks"; each element is a smart_stacks::Stored entry, the smart
// stack's members side by side with the stamp of its last change:
//   [{"id":"smart-01H...","name":"This week","filter":"todo","period":"week",
//     "sort":"newest","view":"stream","tag":"work","stamp":{"hlc":"...","device":"01H..."}}]
// "tag" and "stamp" are left out when absent, never written as null.
//
// Reading the list is strict about the six required members (a missing,
// repeated or ill-typed one fails the whole list; nothing is repaired) and
// tolerant about the two optional ones: a tag that fails the short-name rule
// or a stamp that does not read is dropped silently. Members with other names
// are ignored and not written back. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_error.h"
#include "core/json/store_enums.h"
#include "core/json/value/json_value.h"
#include "core/settings/settings_enums.h"
#include "core/time/time.h"

namespace quillory {

struct SmartStack {
  std::string id;  // "smart-" and a ULID for the ones this program makes
  std::string name;
  StreamFilter filter = StreamFilter::all;
  SmartPeriod period = SmartPeriod::anytime;
  StreamSort sort = StreamSort::newest;
  StackView view = StackView::stream;
  std::optional<std::string> tag;  // trimmed; none: no tag restriction

  bool operator==(const SmartStack&) const = default;
};

namespace smart_stacks {

// One element of the stored list. An entry without a stamp has never been
// stamped and stays on this PC.
struct Stored {
  SmartStack stack;
  std::optional<Stamp> stamp;

  bool operator==(const Stored&) const = default;
};

}  // namespace smart_stacks

// Appends one entry's compact JSON object to `out`.
void smart_stack_write_json(const smart_stacks::Stored& entry, std::string& out);

// Appends the list as a compact JSON array ("[]" when empty) to `out`.
void json_write_smart_stack_list(const std::vector<smart_stacks::Stored>& list, std::string& out);

// Reads the stored list from its text: one JSON array of entry objects.
[[nodiscard]] JsonResult<std::vector<smart_stacks::Stored>> json_parse_smart_stack_list(std::string_view text);

// Reads one smart stack from a generic value: the object form (a "stamp"
// member is ignored like any unknown one) or the array form
// [id, name, filter, period, sort, view] with an optional seventh element, the tag.
[[nodiscard]] JsonResult<SmartStack> smart_stack_from_json_value(const nlohmann::json& value);

}  // namespace quillory
