/*
 * Converts the hints record and its parts to and from JSON. Four field tables drive both reading
 * and writing, so the two directions share names and order. json_parse_hints first tries
 * WrittenHintsReader, which spells out the same order and punctuation by hand, and falls back to
 * the table-driven json_parse when that declines. A member added, renamed or moved in hints_record
 * needs the same change in WrittenHintsReader::read; without it results stay right, but every
 * written text takes the slow path.
 */
#include "core/hints/hints_json.h"

#include <array>
#include <cstdint>
#include <optional>

#include "core/hints/repeat_json.h"
#include "core/json/json_record.h"
#include "core/json/json_timestamp.h"

namespace quillory {
namespace {

// Indexed by the numeric value of Carrier, so the order must follow the enum: ups 0, fedEx 1, usps
// 2. WrittenHintsReader::carrier casts the index straight back to the enum.
constexpr std::array<std::string_view, 3> kCarrierNames = {"ups", "fedEx", "usps"};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid; C++ makes that first construction thread-safe. Neither field is defaulted, so a
// span without start or end is an error.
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

// The repeat is not marked as defaulted. Being optional, it may still be missing from the object
// form, but the array form needs all three elements.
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
  // The order of these lines is both the written order and the position in the array form, so
  // moving one changes what an array means.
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

// Reads the exact text hints_to_json writes, without the JSON reader: every
// loaded note carries its hints, and the general reader costs far more than
// the few spans they hold. Any other text (another order, white space, a
// repeat on the due hint, a number beyond its range) makes it decline, and
// the general reader decides; what it accepts, the general reader reads the
// same way.
class WrittenHintsReader {
 public:
  // Keeps only a view, so the text must outlive the reader. The position is not reset, so each
  // reader serves one read().
  explicit WrittenHintsReader(std::string_view text) : text_(text) {}

  // One chain of && walks the text from left to right, each step starting where the last one left
  // pos_. The first mismatch ends it, and the half-filled record is dropped, so the helpers need
  // not undo what they stored.
  std::optional<Hints> read() {
    Hints h;
    const bool ok = literal("{") && key("tracking", true) && tracking_list(h.tracking) && key("emails") &&
                    span_list(h.emails) && key("addresses") && span_list(h.addresses) && key("paths") &&
                    span_list(h.paths) && key("codeBlock") && optional_span(h.codeBlock) && key("table") &&
                    optional_span(h.table) && key("secretLike") && span_list(h.secretLike) && key("urls") &&
                    span_list(h.urls) && key("phones") && span_list(h.phones) && key("colors") &&
                    span_list(h.colors) && key("part") && optional_span(h.part) && key("due") && due(h.due) &&
                    literal("}") && pos_ == text_.size();
    if (!ok) return std::nullopt;
    return h;
  }

 private:
  // Moves pos_ only on a match. pos_ never passes the end of the text, so substr cannot throw;
  // near the end it returns a shorter piece, which compares unequal.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // ,"name": (no comma before the first member)
  bool key(std::string_view name, bool first = false) {
    return (first || literal(",")) && literal("\"") && literal(name) && literal("\":");
  }

  // Takes at most ten digits, the length of 4294967295, so the sum fits 64 bits and can be
  // compared with the limit afterwards. An eleventh digit stays unread and makes the next literal
  // fail.
  bool number(std::uint32_t& out) {
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && pos_ - start < 10) {
      value = value * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
      ++pos_;
    }
    const std::size_t digits = pos_ - start;
    // JSON allows no leading zero: "0" passes, "01" does not.
    if (digits == 0 || (digits > 1 && text_[start] == '0') || value > UINT32_MAX) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
  }

  bool span(Span& out) {
    return literal("{\"start\":") && number(out.start) && literal(",\"end\":") && number(out.end) && literal("}");
  }

  // The empty list is handled first because the loop demands at least one span. After a comma
  // another span must follow, so "[...,]" is declined.
  bool span_list(std::vector<Span>& out) {
    if (!literal("[")) return false;
    if (literal("]")) return true;
    do {
      if (!span(out.emplace_back())) return false;
    } while (literal(","));
    return literal("]");
  }

  // For null the member is left as it is, which is empty, since read() starts from a fresh record.
  bool optional_span(std::optional<Span>& out) {
    if (literal("null")) return true;
    return span(out.emplace());
  }

  bool carrier(Carrier& out) {
    for (std::size_t i = 0; i < kCarrierNames.size(); ++i) {
      const std::size_t at = pos_;
      if (literal("\"") && literal(kCarrierNames[i]) && literal("\"")) {
        out = static_cast<Carrier>(i);
        return true;
      }
      // A failed try may already have taken the opening quote. For "usps" the try with "ups" stops
      // after that quote, so the next name must start from the old position.
      pos_ = at;
    }
    return false;
  }

  bool tracking_list(std::vector<TrackingHint>& out) {
    if (!literal("[")) return false;
    if (literal("]")) return true;
    do {
      TrackingHint& t = out.emplace_back();
      if (!literal("{\"carrier\":") || !carrier(t.carrier) || !literal(",\"span\":") || !span(t.span) ||
          !literal("}")) {
        return false;
      }
    } while (literal(","));
    return literal("]");
  }

  // Only a due hint without a repeat; one with a repeat is left to the
  // general reader.
  bool due(std::optional<DueHint>& out) {
    if (literal("null")) return true;
    DueHint& d = out.emplace();
    if (!literal("{\"span\":") || !span(d.span) || !literal(",\"at\":\"")) return false;
    // The length of a stamp such as 2024-03-01T10:20:30.456Z: 10 for the date, 1 for the T, 12 for
    // the time, 1 for the Z.
    constexpr std::size_t kStampLength = 24;
    // pos_ is at most the text's size, so the unsigned subtraction cannot wrap.
    if (text_.size() - pos_ < kStampLength) return false;
    const std::string_view stamp = text_.substr(pos_, kStampLength);
    // Only the written form's characters: the stamp reader takes any one
    // character between date and time, which might be a quote here.
    if (stamp.find_first_not_of("0123456789-:.TZ") != std::string_view::npos) return false;
    auto at = json_timestamp_parse(stamp);
    if (!at) return false;
    d.at = *at;
    pos_ += kStampLength;
    // The quote must come right after the 24 characters, which shows that the stamp had exactly
    // that length.
    return literal("\",\"repeat\":null}");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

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

// Declining is not an error and carries no message. Every error a caller sees comes from the
// general reader, which then starts again at the first byte.
JsonResult<Hints> json_parse_hints(std::string_view text) {
  if (auto written = WrittenHintsReader(text).read()) return std::move(*written);
  return json_parse<Hints>(text);
}

}  // namespace quillory
