// Due dates and times: clock times, repeat phrases, date phrases and how they
// join into one due hint.
#include <array>
#include <chrono>
#include <string>

#include "core/detection/detect_internal.h"
#include "core/detection/patterns.h"
#include "core/hints/repeat.h"

namespace quillory::detect {

using namespace std::chrono;

namespace {

std::optional<unsigned> parse_ascii_uint(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

bool overlap(Span a, Span b) { return a.start < b.end && b.start < a.end; }
Span unite(Span a, Span b) { return Span{std::min(a.start, b.start), std::max(a.end, b.end)}; }

constexpr std::array<std::string_view, 7> kWeekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

std::optional<unsigned> weekday_index(std::string_view name) {
  const std::string lower = to_lower_full(name);
  for (unsigned i = 0; i < kWeekdays.size(); ++i) {
    if (lower == kWeekdays[i]) return i;
  }
  return std::nullopt;
}

unsigned day_of_week(sys_days d) { return weekday{d}.iso_encoding() - 1; }

struct RepeatFound {
  Repeat rule;
  Span span;
};

std::optional<RepeatUnit> unit_by_name(std::string_view lower) {
  if (lower == "day") return RepeatUnit::day;
  if (lower == "weekday") return RepeatUnit::weekday;
  if (lower == "week") return RepeatUnit::week;
  if (lower == "month") return RepeatUnit::month;
  if (lower == "year") return RepeatUnit::year;
  return std::nullopt;
}

std::optional<Repeat> parse_repeat(std::string_view text, const RegexMatch& m) {
  const Regex& re = patterns::REPEAT_PHRASE();
  static const int g_adverb = re.group_index("adverb");
  static const int g_other = re.group_index("other");
  static const int g_unit = re.group_index("unit");
  static const int g_count = re.group_index("count");
  static const int g_units = re.group_index("units");
  Repeat r;
  r.every = 1;
  if (m.has(g_adverb)) {
    const std::string a = to_lower_full(m.text(text, g_adverb));
    if (a == "daily") {
      r.unit = RepeatUnit::day;
    } else if (a == "weekly") {
      r.unit = RepeatUnit::week;
    } else if (a == "monthly") {
      r.unit = RepeatUnit::month;
    } else if (a == "yearly" || a == "annually") {
      r.unit = RepeatUnit::year;
    } else {
      return std::nullopt;
    }
    return r;
  }
  if (m.has(g_count) && m.has(g_units)) {
    const auto count = parse_ascii_uint(m.text(text, g_count));
    if (!count || *count < 1 || *count > 99) return std::nullopt;
    std::string_view units = m.text(text, g_units);
    if (!units.empty() && (units.back() == 's' || units.back() == 'S')) units.remove_suffix(1);
    const auto unit = unit_by_name(to_lower_full(units));
    if (!unit) return std::nullopt;
    r.unit = *unit;
    r.every = static_cast<std::uint8_t>(*count);
    return r;
  }
  if (m.has(g_unit)) {
    const std::string_view word = m.text(text, g_unit);
    if (auto wd = weekday_index(word)) {
      r.unit = RepeatUnit::week;
      r.weekday = static_cast<DayOfWeek>(*wd);
    } else {
      const auto unit = unit_by_name(to_lower_full(word));
      if (!unit) return std::nullopt;
      r.unit = *unit;
    }
    r.every = m.has(g_other) ? 2 : 1;
    return r;
  }
  return std::nullopt;
}

std::optional<RepeatFound> find_repeat(std::string_view text, const RangeSet& code) {
  std::optional<RepeatFound> found;
  patterns::REPEAT_PHRASE().for_each(text, [&](const RegexMatch& m) {
    if (code.overlaps(m.start(), m.end())) return true;
    auto rule = parse_repeat(text, m);
    if (!rule) return true;
    found = RepeatFound{*rule, span_of(m.start(), m.end())};
    return false;
  });
  return found;
}

// Whether a character may stand between two joined phrases ("at", "on", "by",
// "before", "around", "@", commas and white space). Anything else rules a
// join out without running the pattern.
bool connector_char(std::string_view text, std::size_t i) {
  const Decoded d = utf8_decode(text, i);
  return is_white_space(d.cp) || d.cp == ',' || d.cp == '@' || (d.cp < 0x80 && is_alphabetic(d.cp));
}

// Tests whether spans are joined to one span S: not overlapping, with nothing
// but connector words between. The nearest character that cannot be a
// connector on each side of S is found once, so testing every clock time of a
// long text stays linear.
class JoinTester {
 public:
  JoinTester(std::string_view text, Span s) : text_(text), s_(s) {
    after_ = s.end;
    while (after_ < text.size() && connector_char(text, after_)) after_ += utf8_decode(text, after_).len;
    before_ = s.start;
    while (before_ > 0) {
      const std::size_t p = utf8_prev(text, before_);
      if (!connector_char(text, p)) break;
      before_ = p;
    }
  }
  [[nodiscard]] bool joined(Span other) const {
    if (overlap(other, s_)) return false;
    std::size_t from = 0;
    std::size_t to = 0;
    if (other.start >= s_.end) {
      if (other.start > after_) return false;
      from = s_.end;
      to = other.start;
    } else {
      if (other.end < before_) return false;
      from = other.end;
      to = s_.start;
    }
    return patterns::CONNECTORS_ONLY().is_match(text_.substr(from, to - from));
  }

 private:
  std::string_view text_;
  Span s_;
  std::size_t after_ = 0;   // first position after S that is no connector character
  std::size_t before_ = 0;  // start of the connector characters right before S
};

bool clause_punct(char c) { return c == '.' || c == ';' || c == ',' || c == '!' || c == '?' || c == '\n'; }

// Same-clause test against one span R: overlapping, or no clause break between.
// The nearest break on each side of R is found once, so testing every clock
// time of a long text stays linear. (R and every clock time end and start at
// word boundaries, so a break word found in the whole text is one found in the
// text between them, and the other way round.)
class ClauseTester {
 public:
  ClauseTester(std::string_view text, Span r) : r_(r) {
    // After R: the first break is the first punctuation mark or, before it, a
    // break word.
    std::size_t punct = r.end;
    while (punct < text.size() && !clause_punct(text[punct])) ++punct;
    first_after_end_ = punct + 1;
    if (auto m = patterns::CLAUSE_BREAK().find(text.substr(0, punct), r.end)) first_after_end_ = m->end();
    // Before R: the last break is a break word after the last punctuation
    // mark, or that mark.
    std::size_t start = r.start;
    while (start > 0 && !clause_punct(text[start - 1])) --start;
    if (start > 0) last_before_start_ = start - 1;
    const std::string_view prefix = text.substr(0, r.start);
    std::size_t from = start;
    while (auto m = patterns::CLAUSE_BREAK().find(prefix, from)) {
      last_before_start_ = m->start();
      from = m->end() > m->start() ? m->end() : m->end() + 1;
      if (from > prefix.size()) break;
    }
  }
  [[nodiscard]] bool same(Span other) const {
    if (overlap(other, r_)) return true;
    if (other.start >= r_.end) return other.start < first_after_end_;
    return !last_before_start_ || *last_before_start_ < other.end;
  }

 private:
  Span r_;
  std::size_t first_after_end_ = 0;               // end of the first break after R
  std::optional<std::size_t> last_before_start_;  // start of the last break before R
};

// Where the search for words that must end at `at` may start: a chain of such
// words is short, and looking further back would let a hostile text of
// repeated lead words cost time that grows with its square.
std::size_t lead_window_start(std::string_view text, std::size_t at, std::size_t window) {
  std::size_t from = at > window ? at - window : 0;
  while (from > 0 && !utf8_is_boundary(text, from)) --from;
  return from;
}

// The start of the lead words ("due", "by", "no later than", "@" ...) that end
// right before `at`, if any.
std::optional<std::size_t> lead_words_start(std::string_view text, std::size_t at) {
  auto m = patterns::DUE_LEAD_WORDS().find(text.substr(0, at), lead_window_start(text, at, 1024));
  if (!m) return std::nullopt;
  return m->start();
}

// Whether the text before a clock time ends with a deadline lead ("by ", "at ",
// "@"). Only the last stretch of the text can take part in such a match, so
// the search starts a little before the time.
bool deadline_lead(std::string_view text, std::size_t at) {
  return patterns::DEADLINE_LEAD().find(text.substr(0, at), lead_window_start(text, at, 256)).has_value();
}

struct DatePhrase {
  Span span;
  sys_days date;
};

std::optional<unsigned> month_number(std::string_view name) {
  const std::string lower = to_lower_full(name);
  static constexpr std::array<std::string_view, 12> abbr = {"jan", "feb", "mar", "apr", "may", "jun",
                                                            "jul", "aug", "sep", "oct", "nov", "dec"};
  if (lower.size() < 3) return std::nullopt;
  for (unsigned i = 0; i < abbr.size(); ++i) {
    if (std::string_view(lower).substr(0, 3) == abbr[i]) return i + 1;
  }
  return std::nullopt;
}

// Whether `text` before `at`, trailing white space dropped, ends with "next".
bool ends_with_next(std::string_view text, std::size_t at) {
  std::size_t e = at;
  while (e > 0) {
    const std::size_t p = utf8_prev(text, e);
    if (!is_white_space(utf8_decode(text, p).cp)) break;
    e = p;
  }
  return e >= 4 && ascii_iequals(text.substr(e - 4, 4), "next");
}

// The date phrase: the first of WEEKDAY, MONTH_DATE, RELATIVE_DAY that has a
// match outside code decides.
std::optional<DatePhrase> find_date_phrase(std::string_view text, const RangeSet& code, sys_days today) {
  if (auto m = first_outside(patterns::WEEKDAY(), text, code)) {
    const auto target = weekday_index(m->text(text, 1));
    if (!target) return std::nullopt;
    const unsigned ahead = (*target + 7 - day_of_week(today)) % 7;
    sys_days date = today + days{ahead};
    if (ahead == 0 && ends_with_next(text, m->start())) date += days{7};
    return DatePhrase{span_of(m->start(), m->end()), date};
  }
  if (auto m = first_outside(patterns::MONTH_DATE(), text, code)) {
    const Regex& re = patterns::MONTH_DATE();
    static const int g_month = re.group_index("month");
    static const int g_month_last = re.group_index("month_last");
    static const int g_day = re.group_index("day");
    static const int g_day_first = re.group_index("day_first");
    const auto mon = month_number(m->has(g_month) ? m->text(text, g_month) : m->text(text, g_month_last));
    const auto d = parse_ascii_uint(m->has(g_day) ? m->text(text, g_day) : m->text(text, g_day_first));
    if (!mon || !d || *d < 1 || *d > 31) return std::nullopt;
    const year_month_day t{today};
    year_month_day date{t.year(), month{*mon}, day{*d}};
    if (!date.ok()) return std::nullopt;
    if (sys_days{date} < today) {
      date = year_month_day{t.year() + years{1}, month{*mon}, day{*d}};
      if (!date.ok()) return std::nullopt;
    }
    return DatePhrase{span_of(m->start(), m->end()), sys_days{date}};
  }
  if (auto m = first_outside(patterns::RELATIVE_DAY(), text, code)) {
    const std::string word = to_lower_full(m->text(text, 1));
    return DatePhrase{span_of(m->start(), m->end()), word == "tomorrow" ? today + days{1} : today};
  }
  return std::nullopt;
}

DateTime local_at(sys_days date, unsigned hour, unsigned minute, seconds offset) {
  DateTime t;
  t.offset = offset;
  t.utc = sys_seconds{(date + hours{hour} + minutes{minute}).time_since_epoch()} - offset;
  return t;
}

// Finishing a due that carries a repeat: monthly and yearly rules keep the
// due's day, a past due moves to the first occurrence after now, and a repeat
// phrase next to the due joins its span.
std::optional<DueHint> finish_due(std::string_view text, DateTime due, Span span, std::optional<RepeatFound> rep,
                                  const DateTime& now) {
  if (!rep) return DueHint{span, time_to_utc_ms(due), std::nullopt};
  Repeat rule = rep->rule;
  if (rule.unit == RepeatUnit::month || rule.unit == RepeatUnit::year) {
    const year_month_day d{floor<days>(due.local_seconds())};
    rule.dayOfMonth = static_cast<std::uint8_t>(static_cast<unsigned>(d.day()));
  }
  if (!(time_to_utc_ms(due) > time_to_utc_ms(now))) {
    auto next = repeat_next_after(due, rule, now, now.offset);
    if (!next) return std::nullopt;
    due = *next;
  }
  if (overlap(rep->span, span) || JoinTester(text, span).joined(rep->span)) span = unite(span, rep->span);
  return DueHint{span, time_to_utc_ms(due), rule};
}

std::optional<DueHint> due_from_deadline(const DueInputs& in, sys_days today) {
  for (const ClockTime& c : *in.clocks) {
    if (!deadline_lead(in.text, c.span.start)) continue;
    if (c.minute > 59) return std::nullopt;
    DateTime due = local_at(today, c.hour, c.minute, in.now.offset);
    if (!(time_to_utc_ms(due) > time_to_utc_ms(in.now))) due = local_at(today + days{1}, c.hour, c.minute, in.now.offset);
    Span span = c.span;
    if (auto lead = lead_words_start(in.text, c.span.start)) span.start = static_cast<std::uint32_t>(*lead);
    return DueHint{span, time_to_utc_ms(due), std::nullopt};
  }
  return std::nullopt;
}

}  // namespace

std::vector<ClockTime> find_clock_times(std::string_view text, const RangeSet& code) {
  std::vector<ClockTime> out;
  patterns::CLOCK_TIME().for_each(text, [&](const RegexMatch& m) {
    if (code.overlaps(m.start(), m.end())) return;
    const auto hour = parse_ascii_uint(m.text(text, 1));
    if (!hour || *hour < 1 || *hour > 12) return;
    unsigned minute = 0;
    if (m.has(2)) {
      const auto mm = parse_ascii_uint(m.text(text, 2));
      if (!mm) return;
      minute = *mm;
    }
    std::string meridiem = m.has(3) ? to_lower_full(m.text(text, 3)) : to_lower_full(m.text(text, 4)) + "m";
    unsigned h = *hour;
    if (meridiem == "am") {
      if (h == 12) h = 0;
    } else if (meridiem == "pm") {
      if (h != 12) h += 12;
    } else {
      return;
    }
    out.push_back(ClockTime{span_of(m.start(), m.end()), h, minute});
  });
  return out;
}

std::optional<DueHint> find_due(const DueInputs& in) {
  const std::string_view text = in.text;
  const sys_days today{floor<days>(in.now.local_seconds()).time_since_epoch()};
  const std::optional<RepeatFound> rep0 = find_repeat(text, *in.code);
  std::optional<DueHint> due;

  if (auto date = find_date_phrase(text, *in.code, today)) {
    std::optional<RepeatFound> rep = rep0;
    Span s = date->span;
    bool attached = false;
    if (rep && overlap(rep->span, s)) {
      s = unite(s, rep->span);
      attached = true;
    }
    unsigned hour = 17;
    unsigned minute = 0;
    {
      const JoinTester join(text, s);
      for (const ClockTime& c : *in.clocks) {
        if (join.joined(c.span)) {
          s = unite(s, c.span);
          hour = c.hour;
          minute = c.minute;
          break;
        }
      }
    }
    if (rep && !attached && !ClauseTester(text, rep->span).same(s)) rep.reset();
    if (auto lead = lead_words_start(text, s.start)) s.start = static_cast<std::uint32_t>(*lead);
    if (hour > 23 || minute > 59) return std::nullopt;
    due = finish_due(text, local_at(date->date, hour, minute, in.now.offset), s, rep, in.now);
  } else {
    if (first_outside(patterns::MONTH_DATE(), text, *in.code) ||
        first_outside(patterns::ORDINAL_DAY(), text, *in.code)) {
      return std::nullopt;
    }
    if (!rep0) {
      due = due_from_deadline(in, today);
    } else {
      const JoinTester join(text, rep0->span);
      const ClauseTester clause(text, rep0->span);
      const ClockTime* chosen = nullptr;
      for (const ClockTime& c : *in.clocks) {
        if (join.joined(c.span)) {
          chosen = &c;
          break;
        }
      }
      if (!chosen) {
        for (const ClockTime& c : *in.clocks) {
          if (deadline_lead(text, c.span.start) && clause.same(c.span)) {
            chosen = &c;
            break;
          }
        }
      }
      if (!chosen && !in.clocks->empty()) {
        due = due_from_deadline(in, today);
      } else {
        sys_days date = today;
        if (rep0->rule.unit == RepeatUnit::weekday) {
          const unsigned dow = day_of_week(today);
          if (dow == 5) date += days{2};
          if (dow == 6) date += days{1};
        }
        Span s = rep0->span;
        unsigned hour = 17;
        unsigned minute = 0;
        if (chosen) {
          s = unite(s, chosen->span);
          hour = chosen->hour;
          minute = chosen->minute;
        }
        if (auto lead = lead_words_start(text, s.start)) s.start = static_cast<std::uint32_t>(*lead);
        if (hour > 23 || minute > 59) return std::nullopt;
        due = finish_due(text, local_at(date, hour, minute, in.now.offset), s, rep0, in.now);
      }
    }
  }
  if (!due) return std::nullopt;
  // A note that names a time outside its due phrase is ambiguous: no due.
  for (const ClockTime& c : *in.clocks) {
    if (c.span.start < due->span.start || c.span.end > due->span.end) return std::nullopt;
  }
  return due;
}

}  // namespace quillory::detect
