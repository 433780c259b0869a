/*
 * Turns the "args" value of a tool request into a typed record. Each public function goes through
 * read_args, which admits an object or an array and then calls the json_read overload of the
 * record, where a static field table does the work. The note search takes one more step: it is
 * read into a wire struct first and then converted to the core's NoteSearch.
 * claude_date_beyond_range stands beside that path and inspects the raw arguments again, so a
 * caller can learn why a search was refused.
 */
#include "desktop/payloads/args/claude_tool_args.h"

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/time/time.h"
#include "desktop/payloads/args/claude_args.h"

namespace quillory {

namespace {

// NoteSearch as the wire has it, before its date range takes the core's form.
struct NoteSearchArgs {
  // A plain field such as this one may be missing but refuses null; the std::optional fields below
  // take null as absent.
  std::string text;
  std::vector<std::string> tags;
  std::optional<std::string> stack;
  std::optional<Kind> kind;
  // Fifth in the field table, so it is element 4 of the array form; claude_date_beyond_range
  // relies on that index.
  std::optional<DateRange> dates;
  bool archived = false;
  std::uint32_t limit = 0;
};

JsonStatus json_read(const JsonView& v, NoteSearchArgs& out) {
  static const JsonRecord<NoteSearchArgs> record("NoteSearch", {
                                                                   json_field("text", &NoteSearchArgs::text).defaulted(),
                                                                   json_field("tags", &NoteSearchArgs::tags).defaulted(),
                                                                   json_field("stack", &NoteSearchArgs::stack).defaulted(),
                                                                   json_field("kind", &NoteSearchArgs::kind).defaulted(),
                                                                   json_field("dates", &NoteSearchArgs::dates).defaulted(),
                                                                   json_field("archived", &NoteSearchArgs::archived).defaulted(),
                                                                   json_field("limit", &NoteSearchArgs::limit).defaulted(),
                                                               });
  return record.read(v, out);
}

// The reading of every tool's record: only an object or an array holds
// arguments.
template <class T>
JsonResult<T> read_args(const nlohmann::json& args, std::string_view record) {
  // The message is built with the record's wire name, so a NoteSearchArgs failure speaks of
  // "struct NoteSearch".
  if (!args.is_object() && !args.is_array()) {
    return json_fail(JsonView::of(args).invalid_type("struct " + std::string(record)));
  }
  // Value-initialised, so a defaulted field missing from the input keeps an empty or zero value.
  T out{};
  QUILLORY_TRY(json_read(JsonView::of(args), out));
  return out;
}

// "9999-12-31T22:00:00-02:00": well-formed, but its UTC instant is in the year 10000.
bool beyond_range(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  // An offset is shorter than a day, so only a local date of 9999-12-31 can pass into the next
  // year. A text that already reads as a timestamp is in range and needs no further look.
  if (!text.starts_with("9999-12-31") || text.size() < 6 || time_stamp_from_text(text)) return false;
  // The last six characters should be the offset, such as "-02:00".
  const std::string_view offset = std::string_view(text).substr(text.size() - 6);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Only a negative offset puts UTC later than the local time: 22:00 at -02:00 is 24:00 UTC, the
  // first instant of the next day. With "Z" or a plus sign the failure has some other cause.
  if (offset[0] != '-' || !digit(offset[1]) || !digit(offset[2]) || offset[3] != ':' || !digit(offset[4]) ||
      !digit(offset[5])) {
    return false;
  }
  // "-24:00" is not a valid offset, so a text with it counts as malformed and not as too late. The
  // digits are combined by hand: '2' and '3' give 2 * 10 + 3 = 23, the highest hour allowed.
  if ((offset[1] - '0') * 10 + (offset[2] - '0') > 23 || (offset[4] - '0') * 10 + (offset[5] - '0') > 59) return false;
  // The same date-time written in UTC reads: only the offset took it too far.
  return time_stamp_from_text(text.substr(0, text.size() - 6) + "Z").has_value();
}

}  // namespace

JsonStatus json_read(const JsonView& v, GetNotes& out) {
  // ids is not defaulted, so {} and [] are refused, while an empty list under the key is accepted.
  static const JsonRecord<GetNotes> record("GetNotes", {json_field("ids", &GetNotes::ids)});
  return record.read(v, out);
}

JsonStatus json_read(const JsonView& v, SuggestTags& out) {
  static const JsonRecord<SuggestTags> record(
      "SuggestTags", {json_field("id", &SuggestTags::id), json_field("tags", &SuggestTags::tags)});
  return record.read(v, out);
}

JsonStatus json_read(const JsonView& v, SuggestEdit& out) {
  // `new` is a C++ keyword, hence the member new_ for the wire key "new". `at` may be missing or
  // null; the other three are required.
  static const JsonRecord<SuggestEdit> record("SuggestEdit", {
                                                                 json_field("id", &SuggestEdit::id),
                                                                 json_field("old", &SuggestEdit::old),
                                                                 json_field("new", &SuggestEdit::new_),
                                                                 json_field("at", &SuggestEdit::at).defaulted(),
                                                             });
  return record.read(v, out);
}

JsonStatus json_read(const JsonView& v, GetPrompt& out) {
  // Missing arguments give an empty map. Null is refused, since the member is a map and not an
  // optional.
  static const JsonRecord<GetPrompt> record(
      "GetPrompt", {json_field("name", &GetPrompt::name), json_field("arguments", &GetPrompt::arguments).defaulted()});
  return record.read(v, out);
}

JsonStatus json_read(const JsonView& v, OpenNote& out) {
  static const JsonRecord<OpenNote> record("OpenNote", {json_field("id", &OpenNote::id)});
  return record.read(v, out);
}

JsonStatus json_read(const JsonView& v, PopNote& out) {
  static const JsonRecord<PopNote> record("PopNote",
                                          {json_field("stack", &PopNote::stack), json_field("text", &PopNote::text)});
  return record.read(v, out);
}

JsonResult<NoteSearch> note_search_from_json_value(const nlohmann::json& args) {
  QUILLORY_TRY_ASSIGN(auto read, read_args<NoteSearchArgs>(args, "NoteSearch"));
  // The initialisers follow the member order of NoteSearch, with std::nullopt holding the place of
  // dates until the range is converted below.
  NoteSearch search{std::move(read.text), std::move(read.tags), std::move(read.stack), read.kind, std::nullopt,
                    read.archived,         read.limit};
  // {"dates":{}} still gives a range, on created with no bounds, whereas a missing or null dates
  // leaves search.dates empty.
  if (read.dates) {
    // The wire enum and the core enum are separate types, so the value is mapped by hand. A third
    // DateField would silently become created here unless this line is extended.
    search.dates = ClaudeDateRange{
        read.dates->on == DateField::changed ? ClaudeDateField::changed : ClaudeDateField::created, read.dates->from,
        read.dates->to};
  }
  return search;
}

JsonResult<GetNotes> get_notes_from_json_value(const nlohmann::json& args) {
  return read_args<GetNotes>(args, "GetNotes");
}
JsonResult<SuggestTags> suggest_tags_from_json_value(const nlohmann::json& args) {
  return read_args<SuggestTags>(args, "SuggestTags");
}
JsonResult<SuggestEdit> suggest_edit_from_json_value(const nlohmann::json& args) {
  return read_args<SuggestEdit>(args, "SuggestEdit");
}
JsonResult<GetPrompt> get_prompt_from_json_value(const nlohmann::json& args) {
  return read_args<GetPrompt>(args, "GetPrompt");
}
JsonResult<OpenNote> open_note_from_json_value(const nlohmann::json& args) {
  return read_args<OpenNote>(args, "OpenNote");
}
JsonResult<PopNote> pop_note_from_json_value(const nlohmann::json& args) {
  return read_args<PopNote>(args, "PopNote");
}

// Works on the raw JSON because a refused search leaves no record to look at. It tolerates any
// shape: arguments or dates of another type give false.
bool claude_date_beyond_range(const nlohmann::json& args) {
  const nlohmann::json* dates = nullptr;
  if (args.is_object()) {
    auto it = args.find("dates");
    if (it != args.end()) dates = &*it;
  } else if (args.is_array() && args.size() > 4) {
    // dates is the fifth field, hence more than four elements are needed and the index is 4.
    dates = &args[4];
  }
  if (dates == nullptr) return false;
  if (dates->is_object()) {
    // One bound past the limit is enough, whatever state the other is in.
    for (const char* key : {"from", "to"}) {
      auto it = dates->find(key);
      if (it != dates->end() && beyond_range(*it)) return true;
    }
    return false;
  }
  if (dates->is_array()) {
    // Element 0 is `on`; 1 and 2 are `from` and `to`. A shorter array ends the loop early, and
    // elements past the third are ignored.
    for (std::size_t i = 1; i < dates->size() && i < 3; ++i) {
      if (beyond_range((*dates)[i])) return true;
    }
  }
  return false;
}

}  // namespace quillory
