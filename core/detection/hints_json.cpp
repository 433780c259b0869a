#include "core/detection/hints_json.h"

#include <array>

#include "core/detection/repeat_json.h"
#include "core/json/json_record.h"

namespace quillory {
namespace {

constexpr std::array<std::string_view, 3> kCarrierNames = {"ups", "fedEx", "usps"};

const JsonRecord<Span>& span_record() {
  static const JsonRecord<Span> record("Span", {
                                                   json_field("start", &Span::start),
                                                   json_field("end", &Span::end),
                                               });
  return record;
}

const JsonRecord<TrackingHint>& tracking_record() {
  static const JsonRecord<TrackingHint> record("TrackingHint", {
                                                                   json_field("carrier", &TrackingHint::carrier),
                                                                   json_field("span", &TrackingHint::span),
                                                               });
  return record;
}

const JsonRecord<DueHint>& due_record() {
  static const JsonRecord<DueHint> record("DueHint", {
                                                         json_field("span", &DueHint::span),
                                                         json_field("at", &DueHint::at),
                                                         json_field("repeat", &DueHint::repeat),
                                                     });
  return record;
}

// Every member may be missing, in the object and in a short array alike.
const JsonRecord<Hints>& hints_record() {
  static const JsonRecord<Hints> record("Hints", {
                                                     json_field("tracking", &Hints::tracking).defaulted(),
                                                     json_field("emails", &Hints::emails).defaulted(),
                                                     json_field("addresses", &Hints::addresses).defaulted(),
                                                     json_field("paths", &Hints::paths).defaulted(),
                                                     json_field("codeBlock", &Hints::codeBlock).defaulted(),
                                                     json_field("table", &Hints::table).defaulted(),
                                                     json_field("secretLike", &Hints::secretLike).defaulted(),
                                                     json_field("urls", &Hints::urls).defaulted(),
                                                     json_field("phones", &Hints::phones).defaulted(),
                                                     json_field("colors", &Hints::colors).defaulted(),
                                                     json_field("part", &Hints::part).defaulted(),
                                                     json_field("due", &Hints::due).defaulted(),
                                                 });
  return record;
}

}  // namespace

std::span<const std::string_view> json_enum_names(Carrier) { return kCarrierNames; }

JsonStatus json_read(const JsonView& v, Span& out) { return span_record().read(v, out); }
JsonStatus json_read(const JsonView& v, TrackingHint& out) { return tracking_record().read(v, out); }
JsonStatus json_read(const JsonView& v, DueHint& out) { return due_record().read(v, out); }
JsonStatus json_read(const JsonView& v, Hints& out) { return hints_record().read(v, out); }
void json_write(JsonWriter& w, const Span& s) { span_record().write(w, s); }
void json_write(JsonWriter& w, const TrackingHint& t) { tracking_record().write(w, t); }
void json_write(JsonWriter& w, const DueHint& d) { due_record().write(w, d); }
void json_write(JsonWriter& w, const Hints& h) { hints_record().write(w, h); }

void hints_write_json(JsonWriter& w, const Hints& h) { hints_record().write(w, h); }

std::string hints_to_json(const Hints& h) {
  JsonWriter w;
  hints_write_json(w, h);
  return w.take();
}

JsonResult<Hints> json_parse_hints(std::string_view text) { return json_parse<Hints>(text); }

}  // namespace quillory
