// Stamp text writing and reading, the system's now, and local wall-clock conversion.
#include "core/time.h"

#include <array>
#include <ctime>
#include <vector>

namespace quillory {

using namespace std::chrono;

namespace {

// Collects digits lowest first, then writes them back to front. The width is a minimum: 7 at width
// 3 gives "007", while 12345 at width 4 keeps all five digits. The value must not be negative, or
// the remainders would fall below '0'.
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

// A cursor over the text that moves forward only. A failed digits() may already have moved it, so
// callers give up then; a failed literal() leaves it in place, which lets it test for optional
// parts.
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
      // Digits past the ninth are still consumed, so that the zone is read from the right place.
      if (used < 9) {
        value = value * 10 + (text_[pos_] - '0');
        ++used;
      }
      ++pos_;
    }
    if (pos_ == start) return false;
    // Scales short fractions up to nanoseconds: ".5" is read as 5 with one digit used, and eight
    // more factors of ten make 500,000,000.
    for (; used < 9; ++used) value *= 10;
    out = nanoseconds{value};
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Two ASCII digits at `p`, or -1.
int two_digits(const char* p) {
  // A character below '0' turns into a huge unsigned number, so the single test against 9 catches
  // both ends.
  const unsigned a = static_cast<unsigned char>(p[0]) - '0';
  const unsigned b = static_cast<unsigned char>(p[1]) - '0';
  if (a > 9 || b > 9) return -1;
  return static_cast<int>(a * 10 + b);
}

// The form every stamp text is written in, "YYYY-MM-DDTHH:MM:SS.mmmZ", read
// without the general reader: listings parse several stamps a row, and this
// is the form they nearly always hold. Anything else (another separator, an
// offset, more digits, a leap second) is left to the general reader.
std::optional<Timestamp> parse_canonical_stamp(std::string_view text) {
  // Has to come first: the fixed positions up to p[23] are read without further bounds checks.
  if (text.size() != 24) return std::nullopt;
  const char* p = text.data();
  if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':' || p[19] != '.' ||
      p[23] != 'Z') {
    return std::nullopt;
  }
  const int y1 = two_digits(p), y2 = two_digits(p + 2), mo = two_digits(p + 5), d = two_digits(p + 8);
  const int h = two_digits(p + 11), mi = two_digits(p + 14), s = two_digits(p + 17);
  // Three digits are read as two plus one: "123" gives 12 and 3, joined below as 12 * 10 + 3. The
  // single digit is a signed int, so it needs its own test at both ends.
  const int ms1 = two_digits(p + 20), ms2 = static_cast<unsigned char>(p[22]) - '0';
  if (y1 < 0 || y2 < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || ms1 < 0 || ms2 < 0 || ms2 > 9) {
    return std::nullopt;
  }
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  const year_month_day ymd{year{y1 * 100 + y2}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Catches days the month doesn't have, such as 30 February, which the digit checks let through.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms1 * 10 + ms2};
}

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
  // An empty result here is no verdict on the text; it only means the general reader has to
  // decide.
  if (auto fast = parse_canonical_stamp(text)) return fast;
  StampReader r(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!r.digits(4, y) || !r.literal('-') || !r.digits(2, mo) || !r.literal('-') || !r.digits(2, d)) {
    return std::nullopt;
  }
  if (!r.any()) return std::nullopt;  // the date/time separator may be any one character
  if (!r.digits(2, h) || !r.literal(':') || !r.digits(2, mi) || !r.literal(':') || !r.digits(2, s)) {
    return std::nullopt;
  }
  nanoseconds frac{0};
  // The fraction may be missing, but a dot with no digit after it is refused.
  if (r.literal('.') && !r.fraction(frac)) return std::nullopt;

  seconds offset{0};
  auto sign = r.peek();
  // A zone is required: a text that stops after its seconds or fraction names no instant.
  if (!sign) return std::nullopt;
  if (*sign == 'Z' || *sign == 'z') {
    r.any();
  } else if (*sign == '+' || *sign == '-') {
    r.any();
    int oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = hours{oh} + minutes{om};
    // The offset is how far the written clock is ahead of UTC and is subtracted below, so
    // 12:00+02:00 becomes 10:00Z.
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
    // floor_ms later cuts this to 999 ms, so 23:59:60Z is stored as 23:59:59.999.
    frac = nanoseconds{999'999'999};
  }
  sys_seconds utc = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - offset;
  if (leap) {
    // Leap seconds are accepted only at the end of a UTC month, so the test runs after the offset
    // is applied: 18:59:60-05:00 on 31 December is 23:59:59 UTC that day and passes.
    const auto day_start = floor<days>(utc);
    const year_month_day utc_day{day_start};
    const bool last_of_month = utc_day.day() == year_month_day_last{utc_day.year() / utc_day.month() / last}.day();
    if (!last_of_month || utc - day_start != hours{23} + minutes{59} + seconds{59}) return std::nullopt;
  }
  Timestamp result = floor_ms(utc, frac);
  // Checked on the final instant, since an offset can carry it past a limit that the written date
  // respects.
  if (result < kTimestampMin || result > kTimestampMax) return std::nullopt;
  return result;
}

}  // namespace

std::string time_format_stamp(Timestamp t) {
  // Flooring, not truncating, keeps the time of day non-negative before 1970: -1 ms falls on
  // 1969-12-31 at 23:59:59.999.
  const auto day_start = floor<days>(t);
  const year_month_day ymd{day_start};
  const hh_mm_ss<milliseconds> tod{t - day_start};
  std::string out;
  // Room for the usual 24 characters and a minus sign.
  out.reserve(25);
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
  return out;
}

// The text is in UTC; the offset held in t does not appear in it.
std::string time_format_stamp(const DateTime& t) { return time_format_stamp(time_to_utc_ms(t)); }

Result<Timestamp> time_parse_stamp(std::string_view text) {
  if (auto t = parse_rfc3339(text)) return *t;
  return fail(CoreError::invalid_input("not a valid timestamp: " + std::string(text)));
}

Timestamp time_now_ms() { return floor<milliseconds>(system_clock::now()); }

Timestamp time_to_utc_ms(const DateTime& t) { return floor_ms(t.utc, t.subsec); }

// The offset is only stored beside the instant and doesn't shift it. Flooring leaves a remainder
// of 0 to 999 ms, also before 1970.
DateTime time_from_timestamp(Timestamp t, seconds offset) {
  const auto whole = floor<seconds>(t);
  return DateTime{whole, t - whole, offset};
}

// Both parts come from one clock reading, so they can't straddle a second. If the system gives no
// offset, it stays 0.
DateTime time_now_local() {
  const auto now = system_clock::now();
  const auto whole = floor<seconds>(now);
  DateTime out{whole, duration_cast<nanoseconds>(now - whole), seconds{0}};
  if (auto off = TimeZone::system().offset_at(whole)) out.offset = *off;
  return out;
}

// Compares instants and ignores offsets; equal times count as not after. It relies on subsec being
// a fraction of its own second.
bool time_not_after(const DateTime& a, const DateTime& b) {
  if (a.utc != b.utc) return a.utc < b.utc;
  return a.subsec <= b.subsec;
}

TimeZone TimeZone::system() {
  // The offset is looked up for each instant asked about, so it follows daylight saving changes.
  return TimeZone([](sys_seconds instant) -> std::optional<seconds> {
    const std::time_t t = static_cast<std::time_t>(instant.time_since_epoch().count());
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    return seconds{local.tm_gmtoff};
  });
}

TimeZone TimeZone::fixed(seconds offset) {
  // The offset is captured by value because the rule outlives this call.
  return TimeZone([offset](sys_seconds) -> std::optional<seconds> { return offset; });
}

TimeZone TimeZone::with_rule(OffsetRule rule) { return TimeZone(std::move(rule)); }

std::optional<seconds> TimeZone::offset_at(sys_seconds instant) const {
  if (!rule_) return std::nullopt;
  return rule_(instant);
}

// Gives a result only when exactly one instant shows this wall time in the zone. Times skipped
// when clocks go forward match none and times repeated when they go back match two; both give
// nothing, as does a failed lookup or a value outside the timestamp range.
std::optional<Timestamp> time_local_to_utc(local_time<milliseconds> wall, const TimeZone& zone) {
  // Probing a day and a half either side finds every offset that can apply to
  // this wall-clock time, since no zone moves its clock by that much at once.
  constexpr std::array<hours, 3> probes{hours{-36}, hours{0}, hours{36}};
  std::vector<Timestamp> kept;
  for (hours shift : probes) {
    // The wall time is treated as if it were UTC just to get a nearby instant to ask about.
    const Timestamp probe{wall.time_since_epoch() + shift};
    if (probe < kTimestampMin || probe > kTimestampMax) return std::nullopt;
    auto assumed = zone.offset_at(floor<seconds>(probe));
    if (!assumed) return std::nullopt;
    const Timestamp candidate{wall.time_since_epoch() - *assumed};
    if (candidate < kTimestampMin || candidate > kTimestampMax) return std::nullopt;
    auto actual = zone.offset_at(floor<seconds>(candidate));
    if (!actual) return std::nullopt;
    // An offset counts only if it holds at the instant it leads to. With +1 changing to +2 at
    // 01:00Z, wall time 02:30 gives 01:30Z (really +2) and 00:30Z (really +1), so neither is kept.
    if (*actual != *assumed) continue;
    bool seen = false;
    // Away from a change, the probes yield the same instant; counted twice, it would look like a
    // repeated hour.
    for (Timestamp k : kept) seen = seen || k == candidate;
    if (!seen) kept.push_back(candidate);
  }
  if (kept.size() != 1) return std::nullopt;
  return kept.front();
}

}  // namespace quillory
