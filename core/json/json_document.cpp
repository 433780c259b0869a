// Parsing a JSON text into JsonDocument's flat node list, on nlohmann's SAX
// parser. The parser reports values but not where they stand, so the input
// iterator records how far the lexer has read; at each event that mark is the
// end of the token just read (plus one look-ahead character after numbers).
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "core/crypto/secret_bytes.h"
#include "core/json/json_document_impl.h"
#include "core/json/json_string_read.h"

namespace quillory {

namespace {

// What the general lexer is shown of the text: the characters inside each
// string, up to the first one that breaks the rules, as 'a'. The lexer copies
// what it reads into buffers it frees without wiping them, and a string may
// be a secret; it still sees the same structure, lengths and faults, so it
// reports the same nodes, positions and refusals. The values of the strings
// it accepts are read from the text itself (json_string_read).
//
// The lexer reads each byte once, in order, so a '"' met outside the strings
// found so far opens the next one.
class StringMask {
 public:
  StringMask(std::string_view text, bool on) : text_(text), outside_from_(on ? 0 : text.size()) {}

  char at(std::size_t offset) {
    if (offset >= outside_from_ && text_[offset] == '"') {
      open_ = offset;
      last_ = json_string_read(text_, offset, nullptr);
      // After a string that breaks the rules the lexer stops reading.
      outside_from_ = last_.closed ? last_.end + 1 : text_.size();
    }
    return offset > open_ && offset < last_.end ? 'a' : text_[offset];
  }

  // The string the lexer has just read, whose closing quote is at `end`:
  // its opening quote, or none when it is not the one this mask read.
  [[nodiscard]] std::optional<std::size_t> open_of(std::size_t end) const {
    if (open_ == kJsonNoOffset || !last_.closed || last_.end != end) return std::nullopt;
    return open_;
  }
  [[nodiscard]] bool escaped() const { return last_.escaped; }

 private:
  std::string_view text_;
  std::size_t outside_from_ = 0;  // no string is open from here on, as far as read
  std::size_t open_ = kJsonNoOffset;
  JsonStringRead last_;
};

// A byte iterator over the masked text that remembers the furthest position
// the lexer has read.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  const char* p = nullptr;
  std::size_t* consumed = nullptr;
  const char* base = nullptr;
  StringMask* mask = nullptr;

  reference operator*() const { return mask->at(static_cast<std::size_t>(p - base)); }
  CountingIterator& operator++() {
    ++p;
    *consumed = static_cast<std::size_t>(p - base);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p == o.p; }
  bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The reader's own wording for the parser's syntax refusals.
std::string syntax_message(const std::string& what) {
  auto has = [&](const char* s) { return what.find(s) != std::string::npos; };
  if (has("control character")) return "control character (\\u0000-\\u001F) found while parsing a string";
  if (has("surrogate")) return "lone surrogate in hex escape";
  if (has("ill-formed UTF-8")) return "invalid unicode code point";
  if (has("number overflow")) return "number out of range";
  if (has("must be followed by 4 hex digits") || has("after backslash")) return "invalid escape";
  if (has("missing closing quote")) return "EOF while parsing a string";
  if (has("end of input")) return "EOF while parsing a value";
  if (has("object key")) return "key must be a string";
  if (has("object separator")) return "expected `:`";
  if (has("parsing array")) return "expected `,` or `]`";
  if (has("parsing object")) return "expected `,` or `}`";
  if (has("invalid number")) return "invalid number";
  return "expected value";
}

class Builder {
 public:
  Builder(JsonDocument::Impl& doc, const std::size_t& consumed, const StringMask* mask = nullptr)
      : doc_(doc), consumed_(consumed), mask_(mask) {}

  bool null() {
    add_scalar(JsonType::null, literal_end());
    return true;
  }
  bool boolean(bool b) {
    auto& n = add_scalar(JsonType::boolean, literal_end());
    n.boolean = b;
    return true;
  }
  bool number_integer(std::int64_t i) {
    // Only "-0" reaches here as zero; it is the float negative zero.
    if (i == 0) {
      auto& n = add_scalar(JsonType::floating, number_end());
      n.float_value = -0.0;
      return true;
    }
    auto& n = add_scalar(JsonType::signed_int, number_end());
    n.signed_value = i;
    return true;
  }
  bool number_unsigned(std::uint64_t u) {
    auto& n = add_scalar(JsonType::unsigned_int, number_end());
    n.unsigned_value = u;
    return true;
  }
  bool number_float(double d, const std::string& written) {
    auto& n = add_scalar(JsonType::floating, number_end());
    n.float_value = d;
    // An integer beyond 64 bits is held as a float; its digits are kept so that
    // integer readers can refuse it as the integer it was written as.
    if (written.find_first_of(".eE") == std::string::npos) n.text = doc_.keep(std::string(written));
    return true;
  }
  bool string(std::string& lexed) {
    auto value = read_string(lexed);
    return value && string_view_value(*value);
  }
  // A string whose view outlives the parse (into the text or the document).
  bool string_view_value(std::string_view s) {
    auto& n = add_scalar(JsonType::string, literal_end());
    n.text = s;
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(JsonType::object); }
  bool start_array(std::size_t) { return open(JsonType::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& lexed) {
    auto value = read_string(lexed);
    return value && key_view(*value);
  }
  bool key_view(std::string_view k) {
    pending_key_ = k;
    pending_key_end_ = literal_end();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& ex) {
    if (top_done_) {
      error_ = trailing_error();
      if (!error_) error_ = doc_.error_at(doc_.text.size(), "trailing characters");
    } else {
      error_ = doc_.error_at(position == 0 ? 0 : position - 1, syntax_message(ex.what()));
    }
    return false;
  }

  std::optional<JsonError> take_error() { return std::move(error_); }

  // The lexer takes a NUL byte for the end of its input, so a value followed
  // by one and anything at all reads as complete: only white space may follow.
  [[nodiscard]] std::optional<JsonError> trailing_error() const {
    if (!top_done_) return std::nullopt;
    std::size_t at = top_end_ + 1;
    while (at < doc_.text.size() && is_json_space(doc_.text[at])) ++at;
    if (at >= doc_.text.size()) return std::nullopt;
    return doc_.error_at(at, "trailing characters");
  }

 private:
  std::size_t literal_end() const { return consumed_ == 0 ? 0 : consumed_ - 1; }
  std::size_t number_end() const {
    std::size_t end = literal_end();
    if (end > 0 && end < doc_.text.size() && !is_number_char(doc_.text[end])) --end;
    return end;
  }

  // The string the lexer has just read, from the text: in place where it
  // holds no escape, else unescaped into the document's storage. The lexer
  // saw only its mask, which holds none of its characters. Without a mask,
  // the lexer's own value.
  std::optional<std::string_view> read_string(std::string& lexed) {
    if (mask_ == nullptr) return doc_.keep(std::move(lexed));
    const std::size_t end = literal_end();
    const auto open = mask_->open_of(end);
    if (!open) {
      // The mask and the lexer disagree on where the string lies: no value
      // can be trusted.
      error_ = doc_.error_at(end, "expected value");
      return std::nullopt;
    }
    const std::size_t from = *open + 1;
    if (!mask_->escaped()) return doc_.text.substr(from, end - from);
    std::string& value = doc_.owned.emplace_back();
    value.reserve(end - from);
    (void)json_string_read(doc_.text, *open, &value);
    return value;
  }

  std::uint32_t add(JsonType type) {
    const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
    doc_.nodes.emplace_back();
    JsonNode& n = doc_.nodes.back();
    n.type = type;
    if (!stack_.empty()) {
      JsonNode& parent = doc_.nodes[stack_.back()];
      if (parent.type == JsonType::object) {
        n.key = pending_key_;
        n.key_end = pending_key_end_;
        pending_key_ = {};
      }
      if (parent.last_child == kJsonNoNode) {
        parent.first_child = index;
      } else {
        doc_.nodes[parent.last_child].next_sibling = index;
      }
      parent.last_child = index;
      ++parent.count;
    }
    return index;
  }

  JsonNode& add_scalar(JsonType type, std::size_t end) {
    const auto index = add(type);
    JsonNode& n = doc_.nodes[index];
    n.end = end;
    if (stack_.empty()) finish_top(end);
    return n;
  }

  bool open(JsonType type) {
    // Refused here, while reading, so that a text of deep brackets costs no
    // more than reading up to the level that is too deep.
    if (stack_.size() + 1 > kJsonMaxDepth) {
      error_ = doc_.error_at(literal_end(), "recursion limit exceeded");
      return false;
    }
    const auto index = add(type);
    JsonNode& n = doc_.nodes[index];
    n.start = literal_end();
    n.depth = static_cast<std::uint32_t>(stack_.size() + 1);
    stack_.push_back(index);
    return true;
  }

  bool close() {
    doc_.nodes[stack_.back()].end = literal_end();
    stack_.pop_back();
    if (stack_.empty()) finish_top(literal_end());
    return true;
  }

  void finish_top(std::size_t end) {
    top_done_ = true;
    top_end_ = end;
  }

  JsonDocument::Impl& doc_;
  const std::size_t& consumed_;
  const StringMask* mask_;
  std::vector<std::uint32_t> stack_;
  std::string_view pending_key_;
  std::size_t pending_key_end_ = kJsonNoOffset;
  bool top_done_ = false;
  std::size_t top_end_ = 0;
  std::optional<JsonError> error_;
};

// Reads the texts stored and exchanged most often, without the general
// lexer: structure, white space, null, true, false, strings of printable
// ASCII without escapes, and integers of at most 18 digits (so they never
// overflow). It drives the same Builder with the same end positions the
// general lexer would report, so the nodes come out identical. Anything
// outside that subset, and every malformed text, answers false: the caller
// then parses afresh with the general parser, which owns every refusal and
// its wording.
class SimpleScanner {
 public:
  SimpleScanner(std::string_view text, Builder& builder, std::size_t& consumed)
      : text_(text), builder_(builder), consumed_(consumed) {}

  bool run() {
    // Containers open, innermost last: true for an object.
    std::vector<bool> open;
    while (true) {
      skip_space();
      if (pos_ >= text_.size()) return false;
      const char c = text_[pos_];
      if (c == '{' || c == '[') {
        mark(pos_++);
        const bool object = c == '{';
        if (!(object ? builder_.start_object(0) : builder_.start_array(0))) return false;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == (object ? '}' : ']')) {
          mark(pos_++);
          if (!(object ? builder_.end_object() : builder_.end_array())) return false;
        } else {
          open.push_back(object);
          if (object && !read_key()) return false;
          continue;
        }
      } else if (!read_scalar()) {
        return false;
      }
      // A value is complete: close containers or move to the next element.
      while (true) {
        if (open.empty()) {
          skip_space();
          return pos_ == text_.size();
        }
        skip_space();
        if (pos_ >= text_.size()) return false;
        const char next = text_[pos_];
        if (next == ',') {
          ++pos_;
          if (open.back() && !read_key()) return false;
          break;
        }
        if (next != (open.back() ? '}' : ']')) return false;
        mark(pos_++);
        if (!(open.back() ? builder_.end_object() : builder_.end_array())) return false;
        open.pop_back();
      }
    }
  }

 private:
  void mark(std::size_t last) { consumed_ = last + 1; }

  void skip_space() {
    while (pos_ < text_.size() && is_json_space(text_[pos_])) ++pos_;
  }

  // A string at pos_, as a view into the text; its closing quote is reported
  // as its end.
  bool read_string(std::string_view& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    const std::size_t start = ++pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') break;
      if (c < 0x20 || c >= 0x80 || c == '\\') return false;
      ++pos_;
    }
    if (pos_ >= text_.size()) return false;
    out = text_.substr(start, pos_ - start);
    mark(pos_++);
    return true;
  }

  bool read_key() {
    skip_space();
    std::string_view key;
    if (!read_string(key) || !builder_.key_view(key)) return false;
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != ':') return false;
    ++pos_;
    return true;
  }

  bool read_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    mark(pos_ - 1);
    return true;
  }

  bool read_scalar() {
    const char c = text_[pos_];
    if (c == '"') {
      std::string_view value;
      return read_string(value) && builder_.string_view_value(value);
    }
    if (c == 'n') return read_literal("null") && builder_.null();
    if (c == 't') return read_literal("true") && builder_.boolean(true);
    if (c == 'f') return read_literal("false") && builder_.boolean(false);
    return read_integer();
  }

  bool read_integer() {
    const bool negative = text_[pos_] == '-';
    std::size_t at = pos_ + (negative ? 1 : 0);
    const std::size_t first = at;
    std::uint64_t value = 0;
    while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(text_[at] - '0');
      ++at;
    }
    const std::size_t digits = at - first;
    if (digits == 0 || digits > 18) return false;
    if (text_[first] == '0' && (digits > 1 || negative)) return false;  // leading zero, or "-0"
    if (at < text_.size() && is_number_char(text_[at])) return false;    // fraction or exponent
    pos_ = at;
    mark(at - 1);
    if (negative) return builder_.number_integer(-static_cast<std::int64_t>(value));
    return builder_.number_unsigned(value);
  }

  std::string_view text_;
  Builder& builder_;
  std::size_t& consumed_;
  std::size_t pos_ = 0;
};

// Every value but the root follows an opening bracket or a comma, so these
// bound the node count. The count only sizes the first allocation, so only
// the start of a text is looked at and long texts simply grow past it.
std::size_t node_count_bound(std::string_view text) {
  constexpr std::size_t kLookedAt = 2048;
  std::size_t n = 1;
  for (char c : text.substr(0, kLookedAt)) n += (c == ',' || c == '[' || c == '{') ? 1 : 0;
  return n;
}

}  // namespace

JsonDocument::Impl::~Impl() { wipe_owned(); }

void JsonDocument::Impl::wipe_owned() noexcept {
  for (auto& s : owned) secret_wipe(s);
  owned.clear();
}

JsonError JsonDocument::Impl::error_at(std::size_t offset, std::string message) const {
  if (!text.empty() && offset >= text.size()) offset = text.size() - 1;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return JsonError{std::move(message), line, offset - line_start + 1};
}

std::optional<JsonError> json_document_build(JsonDocument::Impl& doc, JsonLexer lexer) {
  const std::string_view text = doc.text;
  doc.nodes.clear();
  doc.wipe_owned();
  // The lexer would skip a byte order mark; JSON text here is plain UTF-8.
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) return doc.error_at(0, "expected value");
  std::size_t consumed = 0;
  doc.nodes.reserve(node_count_bound(text));
  if (lexer == JsonLexer::simple_first) {
    Builder simple(doc, consumed);
    if (SimpleScanner(text, simple, consumed).run() && !doc.nodes.empty()) return std::nullopt;
    doc.nodes.clear();
    doc.wipe_owned();
    consumed = 0;
  }
  StringMask mask(text, lexer != JsonLexer::general_unmasked);
  Builder builder(doc, consumed, lexer == JsonLexer::general_unmasked ? nullptr : &mask);
  const char* base = text.data();
  CountingIterator first{base, &consumed, base, &mask};
  CountingIterator last{base + text.size(), &consumed, base, &mask};
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
  } catch (const nlohmann::json::exception& ex) {
    // The SAX parser reports through parse_error; this only guards the boundary.
    return doc.error_at(consumed, syntax_message(ex.what()));
  }
  if (!ok || doc.nodes.empty()) {
    if (auto err = builder.take_error()) return err;
    return doc.error_at(consumed, "EOF while parsing a value");
  }
  return builder.trailing_error();
}

JsonResult<JsonDocument> JsonDocument::parse(std::string_view text) {
  auto impl = std::make_unique<Impl>();
  impl->text = text;
  if (auto err = json_document_build(*impl, JsonLexer::simple_first)) return json_fail(std::move(*err));
  return JsonDocument(std::move(impl));
}

JsonDocument::JsonDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonView JsonDocument::root() const { return JsonView(impl_.get(), 0); }

}  // namespace quillory
