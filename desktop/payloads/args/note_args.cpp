/*
 * Reads the JSON for a new note, a patch to one note and a bulk change. The first two go through
 * field tables built on first use, in which each field has a default. The bulk change is a tagged
 * union and is read by hand: bulk_action_read picks the object or array reader, read_kind turns
 * the tag into an index, and read_field uses that index to fill the matching variant. The first
 * error met is passed up unchanged, and a result is handed out only after the whole value has been
 * read.
 */
#include "desktop/payloads/args/note_args.h"

#include <array>
#include <cstddef>

#include "core/hints/repeat_json.h"
#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

namespace {

const JsonRecord<NewNote>& new_note_record() {
  // The entries stand in array order, so a new field belongs at the end if existing arrays are to
  // keep their meaning. A default answers for a missing value only: {} gives an empty html, while
  // {"html":null} is refused.
  static const JsonRecord<NewNote> record("NewNote", {
                                                         json_field("html", &NewNote::html).defaulted(),
                                                         json_field("color", &NewNote::color).defaulted(),
                                                         json_field("kind", &NewNote::kind).defaulted(),
                                                         json_field("dueAt", &NewNote::due_at).defaulted(),
                                                         json_field("createdAt", &NewNote::created_at).defaulted(),
                                                         json_field("hashtags", &NewNote::hashtags).defaulted(),
                                                     });
  return record;
}

const JsonRecord<NotePatch>& note_patch_record() {
  // The same order rule holds here: baseBodyStamp is the eighth value, so an array of seven gives
  // no base and a ninth value is refused.
  static const JsonRecord<NotePatch> record(
      "NotePatch", {
                       json_field("html", &NotePatch::html).defaulted(),
                       json_field("color", &NotePatch::color).defaulted(),
                       json_field("dueAt", &NotePatch::due_at).defaulted(),
                       json_field("repeat", &NotePatch::repeat).defaulted(),
                       json_field("kind", &NotePatch::kind).defaulted(),
                       json_field("detectKind", &NotePatch::detect_kind).defaulted(),
                       json_field("checked", &NotePatch::checked).defaulted(),
                       // Null is a given base (one that matches only a body without a
                       // stamp), kept apart from a missing key.
                       json_field("baseBodyStamp", &NotePatch::base_body_stamp).defaulted(),
                   });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, NewNote& out) { return new_note_record().read(v, out); }
JsonStatus json_read(const JsonView& v, NotePatch& out) { return note_patch_record().read(v, out); }

ArgResult<NewNote> ipc_arg_new_note(std::string_view command, const InvokePayload& payload) {
  return read_arg<NewNote>(command, "new", payload);
}

ArgResult<NotePatch> ipc_arg_note_patch(std::string_view command, const InvokePayload& payload) {
  return read_arg<NotePatch>(command, "patch", payload);
}

namespace {

// The index into this list is the variant number used throughout: kVariantNames, kFields and the
// switch in read_field must keep the same order. For example, "addTags" is 2, which gives
// "AddTags", "names" and case 2.
constexpr std::array<std::string_view, 4> kKinds = {"pin", "color", "addTags", "move"};
// The variants' names inside length messages and their one field each.
constexpr std::array<std::string_view, 4> kVariantNames = {"Pin", "Color", "AddTags", "Move"};
constexpr std::array<std::string_view, 4> kFields = {"pinned", "color", "names", "stackId"};

// Reads the variant's field value into `out`.
JsonStatus read_field(std::size_t variant, const JsonView& v, NoteBulkAction& out) {
  switch (variant) {
    case 0: {
      // The value is read into a local first, so `out` keeps its old content if the read fails.
      // The other cases do the same.
      NoteBulkPin pin;
      if (auto st = json_read(v, pin.pinned); !st) return st;
      out = pin;
      return {};
    }
    case 1: {
      // The action is read from a buffered value, where a colour's unit
      // variant may also be written {"teal": {}}.
      NoteBulkColor color;
      // Null leaves the colour empty, which stands for no colour rather than an error.
      if (!v.is_null()) {
        auto index = json_read_variant(v, enum_names<PaperColor>(), true);
        if (!index) return json_fail(std::move(index.error()));
        // The index counts within enum_names, so the cast is right only while the names are listed
        // in the order of the enumerators' values.
        color.color = static_cast<PaperColor>(*index);
      }
      out = color;
      return {};
    }
    case 2: {
      NoteBulkAddTags add;
      if (auto st = json_read(v, add.names); !st) return st;
      out = std::move(add);
      return {};
    }
    default: {
      NoteBulkMove move;
      if (auto st = json_read(v, move.stack_id); !st) return st;
      out = std::move(move);
      return {};
    }
  }
}

// The kind names the variant; only a JSON string names one.
JsonResult<std::size_t> read_kind(const JsonView& kind) {
  if (!kind.is_string()) return json_fail(kind.invalid_type("variant identifier"));
  // The comparison is exact, so "Pin" is an unknown variant.
  const std::string_view text = kind.as_string();
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == text) return i;
  }
  return json_fail(kind.error(json_msg_unknown_variant(text, kKinds)));
}

JsonResult<NoteBulkAction> read_object(const JsonView& v) {
  // The kind is looked up before the members are walked, because the field to expect depends on
  // it. This lets the keys come in either order, as in {"names":["a"],"kind":"addTags"}.
  const auto kind_value = v.find("kind");
  if (!kind_value) return json_fail(v.error_at_end(json_msg_missing_field("kind")));
  auto variant = read_kind(*kind_value);
  if (!variant) return json_fail(std::move(variant.error()));
  const std::string_view field = kFields[*variant];

  NoteBulkAction out;
  // A default-made action looks like a real one, so this flag is what tells a field that was read
  // from one that never came.
  bool seen = false;
  auto st = v.for_each_member([&](std::string_view key, const JsonView& value) -> JsonStatus {
    if (key == "kind") return {};
    // With one field per variant, a key that belongs to another variant is as unknown as a
    // misspelt one: {"kind":"pin","color":"teal"} is refused.
    if (key != field) {
      const std::string_view expected[] = {field};
      return json_fail(value.error_at_key(json_msg_unknown_field(key, expected)));
    }
    seen = true;
    return read_field(*variant, value, out);
  });
  if (!st) return json_fail(std::move(st.error()));
  if (!seen) {
    // A colour left out is no colour; every other field is required.
    if (*variant == 1) return NoteBulkAction(NoteBulkColor{});
    return json_fail(v.error_at_end(json_msg_missing_field(field)));
  }
  return out;
}

JsonResult<NoteBulkAction> read_array(const JsonView& v) {
  const std::size_t length = v.size();
  std::optional<std::size_t> variant;
  NoteBulkAction out;
  auto st = v.for_each_element([&](std::size_t i, const JsonView& element) -> JsonStatus {
    if (i == 0) {
      auto kind = read_kind(element);
      if (!kind) return json_fail(std::move(kind.error()));
      variant = *kind;
      return {};
    }
    // Element 0 has been visited by now and has set the variant; a bad kind has already ended the
    // walk, so the optional is never empty here.
    if (i == 1) return read_field(*variant, element, out);
    // The message counts without the kind: ["pin",true,false] has three elements and is reported
    // as length 2.
    if (i == 2) {
      // What follows the kind is the variant's content; it holds one field.
      return json_fail(v.error(json_msg_invalid_length(length - 1, "fewer elements in array")));
    }
    return {};
  });
  if (!st) return json_fail(std::move(st.error()));
  // Only an empty array gets here without a variant. This check must come before the next one,
  // which uses the variant as an index.
  if (!variant) return json_fail(v.error_at_end(json_msg_missing_field("kind")));
  // Only the kind was given. This holds for a colour too: ["color"] is refused, although the
  // object form may leave the colour out.
  if (length < 2) {
    const std::string expected =
        "struct variant BulkAction::" + std::string(kVariantNames[*variant]) + " with 1 element";
    return json_fail(v.error_at_end(json_msg_invalid_length(0, expected)));
  }
  return out;
}

}  // namespace

JsonResult<NoteBulkAction> bulk_action_read(const JsonView& v) {
  if (v.is_object()) return read_object(v);
  if (v.is_array()) return read_array(v);
  return json_fail(v.invalid_type("internally tagged enum BulkAction"));
}

JsonStatus json_read(const JsonView& v, NoteBulkAction& out) {
  auto action = bulk_action_read(v);
  if (!action) return json_fail(std::move(action.error()));
  // Reached only on success, so a failed read leaves the caller's action as it was.
  out = std::move(*action);
  return {};
}

ArgResult<NoteBulkAction> ipc_arg_bulk_action(std::string_view command, const InvokePayload& payload) {
  return read_arg<NoteBulkAction>(command, "action", payload);
}

}  // namespace quillory
