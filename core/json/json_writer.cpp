// JsonWriter and the number and string forms.
#include "core/json/json_writer.h"

#include "core/time/stamp_append.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillory {

namespace {

// Builds JSON text by appending to one string. A value first passes through before_value, which
// writes the comma and line break it needs, unless a key has just taken the slot and left
// after_key_ set. levels_ holds one entry for each open container, and its item count decides on
// commas and on the line break before the closing bracket. Calls have to come in document order: a
// key before each member value and one end for each begin. The free functions share the same
// escaping and number layout.
constexpr std::size_t kInitialBuffer = 128;

// Bytes from 0x7f upwards need no escape, so UTF-8 sequences are copied through unchanged.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_escaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Runs of characters that stand for themselves are copied whole.
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    out.append(s.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      // Only the remaining bytes below 0x20 get here, so two hex digits after 00 are enough: 0x1f
      // takes kHex[1] and kHex[15] and ends in 001f.
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  // Appends what follows the last escape, or the whole string when nothing was escaped.
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

// Non-finite numbers have no JSON form and become null. Others are split into bare digits and a
// decimal exponent: 1234.5 comes as 1.2345e+03, giving digits 12345 and exponent 3, so four digits
// go before the point.
void append_number(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (d == 0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits, then laid out by the decimal exponent.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const auto e_pos = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  // atoi accepts the leading plus and the padding zero of "+03". The copy into a string gives it
  // the terminator that a string_view lacks.
  const int exp = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  if (negative) out.push_back('-');
  // Plain notation covers exponents -5 to 15: 1e15 is written as 1000000000000000.0 and 1e16 as
  // 1e+16, while 0.00001 stays plain and a tenth of it becomes 1e-6.
  if (exp >= -5 && exp <= 15) {
    if (exp >= 0) {
      const auto int_len = static_cast<std::size_t>(exp) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        // The ending keeps a whole float apart from an integer when the text is read again: 1500
        // has digits 15, is padded to four places and becomes 1500.0.
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out.push_back('.');
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      // For 0.00012 the exponent is -4, so three zeros go between the point and the digits 12.
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    }
    return;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  out += std::to_string(exp < 0 ? -exp : exp);
}

}  // namespace

void json_append_quoted(std::string& out, std::string_view s) { append_escaped(out, s); }

std::size_t json_quoted_size(std::string_view s) {
  std::size_t n = 2;
  for (const char ch : s) {
    // Where char is signed, a UTF-8 byte would be negative and be counted as a control character
    // without this cast.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': case '\\': case '\b': case '\t': case '\n': case '\f': case '\r': n += 2; break;
      default: n += c < 0x20 ? 6 : 1;
    }
  }
  return n;
}

std::string json_quote(std::string_view s) {
  std::string out;
  append_escaped(out, s);
  return out;
}

std::string json_number_text(double d) {
  std::string out;
  append_number(out, d);
  return out;
}

JsonWriter::JsonWriter(JsonLayout layout) : layout_(layout) { out_.reserve(kInitialBuffer); }

void JsonWriter::newline_indent(std::size_t level) {
  out_.push_back('\n');
  out_.append(level * 2, ' ');
}

// At the top level there is no container to count in, so neither comma nor line break is written.
void JsonWriter::next_slot() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count > 0) out_.push_back(',');
  ++level.count;
  if (layout_ == JsonLayout::pretty) newline_indent(levels_.size());
}

void JsonWriter::before_value() {
  if (after_key_) {
    // The key has already counted this member. Taking a slot again would put a comma between the
    // colon and the value.
    after_key_ = false;
    return;
  }
  next_slot();
}

JsonWriter& JsonWriter::key(std::string_view name) {
  next_slot();
  append_escaped(out_, name);
  out_ += layout_ == JsonLayout::pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::open(char bracket, bool object) {
  // This must run before the new level is pushed, so that the container counts as an item of its
  // parent and not of itself.
  before_value();
  out_.push_back(bracket);
  levels_.push_back(Level{object, 0});
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  // The count is read before the level is popped, and the indent is written after it, so the
  // bracket lines up with the line that opened the container. An empty container stays closed up
  // as [] or {} in the pretty layout too.
  const bool had_items = !levels_.empty() && levels_.back().count > 0;
  if (!levels_.empty()) levels_.pop_back();
  if (layout_ == JsonLayout::pretty && had_items) newline_indent(levels_.size());
  out_.push_back(bracket);
  return *this;
}

JsonWriter& JsonWriter::begin_object() { return open('{', true); }
JsonWriter& JsonWriter::end_object() { return close('}'); }
JsonWriter& JsonWriter::begin_array() { return open('[', false); }
JsonWriter& JsonWriter::end_array() { return close(']'); }

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view s) {
  before_value();
  append_escaped(out_, s);
  return *this;
}

JsonWriter& JsonWriter::number(double d) {
  before_value();
  append_number(out_, d);
  return *this;
}

// Integers bypass the float layout, so digits beyond 2^53 stay exact and no ".0" is added.
JsonWriter& JsonWriter::signed_number(std::int64_t i) {
  before_value();
  out_ += std::to_string(i);
  return *this;
}

JsonWriter& JsonWriter::unsigned_number(std::uint64_t u) {
  before_value();
  out_ += std::to_string(u);
  return *this;
}

JsonWriter& JsonWriter::timestamp(Timestamp t) {
  // Stamp text never needs escaping.
  before_value();
  out_.push_back('"');
  time_append_stamp(out_, t);
  out_.push_back('"');
  return *this;
}

// The text goes in unchanged and takes one slot, so it has to be one complete JSON value; the
// pretty layout does not indent its inside.
JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

// Recurses once for each level of nesting and sets no depth limit of its own.
JsonWriter& JsonWriter::generic(const nlohmann::json& v) {
  using V = nlohmann::json::value_t;
  switch (v.type()) {
    case V::boolean: return boolean(v.get<bool>());
    case V::number_unsigned: return number(v.get<std::uint64_t>());
    case V::number_integer: return number(v.get<std::int64_t>());
    case V::number_float: return number(v.get<double>());
    case V::string: return string(v.get_ref<const std::string&>());
    case V::array:
      begin_array();
      for (const auto& e : v) generic(e);
      return end_array();
    case V::object:
      begin_object();
      for (const auto& [k, e] : v.items()) {
        key(k);
        generic(e);
      }
      return end_object();
    // JSON has no binary type, so the bytes are written as an array of numbers.
    case V::binary:
      begin_array();
      for (const auto b : v.get_binary()) number(b);
      return end_array();
    default: return null();
  }
}

std::string json_write_value(const nlohmann::json& v) {
  JsonWriter w;
  w.generic(v);
  return w.take();
}

std::string json_write_value_pretty(const nlohmann::json& v) {
  JsonWriter w(JsonLayout::pretty);
  w.generic(v);
  return w.take();
}

void json_write_string_slice(JsonWriter& w, std::span<const std::string> items) {
  w.begin_array();
  for (const std::string& item : items) w.string(item);
  w.end_array();
}

std::string json_string_slice_text(std::span<const std::string> items) {
  JsonWriter w;
  json_write_string_slice(w, items);
  return w.take();
}

}  // namespace quillory
