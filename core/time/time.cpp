// Stamp text writing and reading, the system's now, and local wall-clock conversion.
#include "core/time/time.h"

#include "core/time/stamp_append.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

namespace quillory {

using namespace std::chrono;

namespace {

void put_digits(std::string& out, long long value, int width) {
  std::array<char, 24> buf{};
  int n = 0;
  do {
    buf[static_cast<std::size_t>(n++)] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  while (n > 0) out.push_back(buf[static_cast<std::size_t>(--n)]);
}

// Cuts toward the past: the millisecond field of a time before 1970 is still the
// non-negative fraction of its own second.
Timestamp floor_ms(sys_seconds s, nanoseconds subsec) {
  return s + floor<milliseconds>(subsec);
}

class StampReader {
 public:
  explicit StampReader(std::string_view text) : text_(text) {}

  bool digits(int count, int& out) {
    if (pos_ + static_cast<std::size_t>(count) > text_.size()) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[pos_++];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    out = value;
    return true;
  }
  bool literal(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool any() {
    if (pos_ >= text_.size()) return false;
    ++pos_;
    return true;
  }
  // One character of UTF-8 text: its lead byte and the continuation bytes after it.
  bool any_character() {
    if (!any()) return false;
    while (pos_ < text_.size() && (static_cast<unsigned char>(text_[pos_]) & 0xC0) == 0x80) ++pos_;
    return true;
  }
  [[nodiscard]] bool at_end() const { return pos_ == text_.size(); }
  [[nodiscard]] std::optional<char> peek() const {
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_];
  }
  // One or more digits; the first nine make the nanoseconds, the rest are ignored.
  bool fraction(nanoseconds& out) {
    long long value = 0;
    int used = 0;
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (used < 9) {
        value = value * 10 + (text_[pos_] - '0');
        ++used;
      }
      ++pos_;
    }
    if (pos_ == start) return false;
    for (; used < 9; ++used) value *= 10;
    out = nanoseconds{value};
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Days from 1970-01-01 to a proleptic Gregorian date of a year from 0 to
// 9999 (the standard civil algorithm, shifted by one 400-year era so that
// every division is of a non-negative number and compiles to a multiply).
constexpr std::int64_t days_from_civil(unsigned y, unsigned m, unsigned d) {
  const unsigned shifted = y + 400 - (m <= 2 ? 1 : 0);
  const unsigned era = shifted / 400;
  const unsigned yoe = shifted - era * 400;
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468 - 146097;
}
static_assert(days_from_civil(1970, 1, 1) == 0 && days_from_civil(2000, 3, 1) == 11017 &&
              days_from_civil(0, 1, 1) == -719528 && days_from_civil(9999, 12, 31) == 2932896);

constexpr unsigned days_in_month(unsigned y, unsigned m) {
  constexpr unsigned char kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// The form every stamp text is written in, "YYYY-MM-DDTHH:MM:SS.mmmZ", read
// without the general reader: listings parse several stamps a row, and this
// is the form they nearly always hold. Anything else (another separator, an
// offset, more digits, a leap second) is left to the general reader.
std::optional<Timestamp> parse_canonical_stamp(std::string_view text) {
  if (text.size() != 24) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if ((p[4] != '-') | (p[7] != '-') | (p[10] != 'T') | (p[13] != ':') | (p[16] != ':') | (p[19] != '.') |
      (p[23] != 'Z')) {
    return std::nullopt;
  }
  // A byte below '0' wraps around, so one comparison per digit checks both ends.
  auto digit = [p](int i) -> unsigned { return static_cast<unsigned>(p[i]) - '0'; };
  const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3), mo0 = digit(5), mo1 = digit(6),
                 d0 = digit(8), d1 = digit(9), h0 = digit(11), h1 = digit(12), mi0 = digit(14), mi1 = digit(15),
                 s0 = digit(17), s1 = digit(18), ms0 = digit(20), ms1 = digit(21), ms2 = digit(22);
  if ((y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (mo0 > 9) | (mo1 > 9) | (d0 > 9) | (d1 > 9) | (h0 > 9) | (h1 > 9) |
      (mi0 > 9) | (mi1 > 9) | (s0 > 9) | (s1 > 9) | (ms0 > 9) | (ms1 > 9) | (ms2 > 9)) {
    return std::nullopt;
  }
  const unsigned y = y0 * 1000 + y1 * 100 + y2 * 10 + y3;
  const unsigned mo = mo0 * 10 + mo1, d = d0 * 10 + d1, h = h0 * 10 + h1, mi = mi0 * 10 + mi1, sec = s0 * 10 + s1;
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  const std::int64_t seconds_of_day = static_cast<std::int64_t>((h * 60 + mi) * 60 + sec);
  const std::int64_t ms = ms0 * 100 + ms1 * 10 + ms2;
  return Timestamp{milliseconds{(days_from_civil(y, mo, d) * 86400 + seconds_of_day) * 1000 + ms}};
}

// Every other RFC 3339 form; kept out of line so the common form's path
// stays small.
[[gnu::noinline]] std::optional<Timestamp> parse_rfc3339(std::string_view text, StampSeparator separator) {
  StampReader r(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!r.digits(4, y) || !r.literal('-') || !r.digits(2, mo) || !r.literal('-') || !r.digits(2, d)) {
    return std::nullopt;
  }
  // RFC 3339 lets "T" (and "Z") be written in lower case too; JSON texts
  // written by other programs may put any one character there.
  if (separator == StampSeparator::any ? !r.any_character() : !r.literal('T') && !r.literal('t')) return std::nullopt;
  if (!r.digits(2, h) || !r.literal(':') || !r.digits(2, mi) || !r.literal(':') || !r.digits(2, s)) {
    return std::nullopt;
  }
  nanoseconds frac{0};
  if (r.literal('.') && !r.fraction(frac)) return std::nullopt;

  seconds offset{0};
  auto sign = r.peek();
  if (!sign) return std::nullopt;
  if (*sign == 'Z' || *sign == 'z') {
    r.any();
  } else if (*sign == '+' || *sign == '-') {
    r.any();
    int oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = hours{oh} + minutes{om};
    if (*sign == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  if (!r.at_end()) return std::nullopt;

  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;

  const bool leap = s == 60;
  if (leap) {
    // A leap second stands for the last instant before the next second.
    s = 59;
    frac = nanoseconds{999'999'999};
  }
  sys_seconds utc = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - offset;
  if (leap) {
    const auto day_start = floor<days>(utc);
    const year_month_day utc_day{day_start};
    const bool last_of_month = utc_day.day() == year_month_day_last{utc_day.year() / utc_day.month() / last}.day();
    if (!last_of_month || utc - day_start != hours{23} + minutes{59} + seconds{59}) return std::nullopt;
  }
  Timestamp result = floor_ms(utc, frac);
  if (result < kTimestampMin || result > kTimestampMax) return std::nullopt;
  return result;
}

}  // namespace

void time_append_stamp(std::string& out, Timestamp t) {
  const auto day_start = floor<days>(t);
  const year_month_day ymd{day_start};
  const hh_mm_ss<milliseconds> tod{t - day_start};
  int y = static_cast<int>(ymd.year());
  if (y < 0) {
    out.push_back('-');
    y = -y;
  }
  put_digits(out, y, 4);
  out.push_back('-');
  put_digits(out, static_cast<unsigned>(ymd.month()), 2);
  out.push_back('-');
  put_digits(out, static_cast<unsigned>(ymd.day()), 2);
  out.push_back('T');
  put_digits(out, tod.hours().count(), 2);
  out.push_back(':');
  put_digits(out, tod.minutes().count(), 2);
  out.push_back(':');
  put_digits(out, tod.seconds().count(), 2);
  out.push_back('.');
  put_digits(out, tod.subseconds().count(), 3);
  out.push_back('Z');
}

std::string time_format_stamp(Timestamp t) {
  std::string out;
  out.reserve(25);
  time_append_stamp(out, t);
  return out;
}

std::string time_format_stamp(const DateTime& t) { return time_format_stamp(time_to_utc_ms(t)); }

namespace {

[[gnu::noinline]] CoreError not_a_timestamp(std::string_view text) {
  return CoreError::invalid_input("not a valid timestamp: " + std::string(text));
}

}  // namespace

std::optional<Timestamp> time_stamp_from_text(std::string_view text, StampSeparator separator) {
  if (auto t = parse_canonical_stamp(text)) return t;
  return parse_rfc3339(text, separator);
}

Result<Timestamp> time_parse_stamp(std::string_view text, StampSeparator separator) {
  if (auto t = time_stamp_from_text(text, separator)) return *t;
  return fail(not_a_timestamp(text));
}

Timestamp time_now_ms() { return floor<milliseconds>(system_clock::now()); }

Timestamp time_to_utc_ms(const DateTime& t) { return floor_ms(t.utc, t.subsec); }

DateTime time_from_timestamp(Timestamp t, seconds offset) {
  const auto whole = floor<seconds>(t);
  return DateTime{whole, t - whole, offset};
}

DateTime time_now_local() {
  const auto now = system_clock::now();
  const auto whole = floor<seconds>(now);
  DateTime out{whole, duration_cast<nanoseconds>(now - whole), seconds{0}};
  if (auto off = TimeZone::system().offset_at(whole)) out.offset = *off;
  return out;
}

bool time_not_after(const DateTime& a, const DateTime& b) {
  if (a.utc != b.utc) return a.utc < b.utc;
  return a.subsec <= b.subsec;
}

TimeZone TimeZone::system() {
  return TimeZone([](sys_seconds instant) -> std::optional<seconds> {
    const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    return seconds{local.tm_gmtoff};
  });
}

TimeZone TimeZone::fixed(seconds offset) {
  return TimeZone([offset](sys_seconds) -> std::optional<seconds> { return offset; });
}

TimeZone TimeZone::with_rule(OffsetRule rule) { return TimeZone(std::move(rule)); }

std::optional<seconds> TimeZone::offset_at(sys_seconds instant) const {
  if (!rule_) return std::nullopt;
  return rule_(instant);
}

std::optional<Timestamp> time_local_to_utc(local_time<milliseconds> wall, const TimeZone& zone) {
  // Probing a day and a half either side finds every offset that can apply to
  // this wall-clock time, since no zone moves its clock by that much at once.
  constexpr std::array<hours, 3> probes{hours{-36}, hours{0}, hours{36}};
  std::vector<Timestamp> kept;
  for (hours shift : probes) {
    const Timestamp probe{wall.time_since_epoch() + shift};
    if (probe < kTimestampMin || probe > kTimestampMax) return std::nullopt;
    auto assumed = zone.offset_at(floor<seconds>(probe));
    if (!assumed) return std::nullopt;
    const Timestamp candidate{wall.time_since_epoch() - *assumed};
    if (candidate < kTimestampMin || candidate > kTimestampMax) return std::nullopt;
    auto actual = zone.offset_at(floor<seconds>(candidate));
    if (!actual) return std::nullopt;
    if (*actual != *assumed) continue;
    bool seen = false;
    for (Timestamp k : kept) seen = seen || k == candidate;
    if (!seen) kept.push_back(candidate);
  }
  if (kept.size() != 1) return std::nullopt;
  return kept.front();
}

}  // namespace quillory
