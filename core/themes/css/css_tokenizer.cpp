// CSS tokenizer and token serialisation.
#include "core/themes/css/css_tokenizer.h"

#include <algorithm>
#include <cstdint>

#include "core/text/utf8_encode.h"

namespace quillory {
namespace {

// Stands in for a NUL, for a backslash at the end of the input and for an escape that names no
// valid code point.
constexpr char32_t kReplacement = 0xFFFD;

// Line ends are not folded to "\n" beforehand, so a lone "\r" and a form feed count here and each
// caller handles "\r\n" as a pair.
bool is_newline(unsigned char c) { return c == '\n' || c == '\r' || c == '\f'; }
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || is_newline(c); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes from 0x80 up belong to names, so a UTF-8 sequence passes through a name byte by byte
// without being decoded.
bool is_name_start(unsigned char c) { return is_letter(c) || c >= 0x80 || c == '_'; }
bool is_name(unsigned char c) { return is_name_start(c) || is_digit(c) || c == '-'; }
// Tab, the line ends and form feed are left out because they are whitespace. NUL is included, so
// consume_url has to exempt it.
bool is_non_printable(unsigned char c) { return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F; }

// The caller must have checked is_hex first; any other byte gives a meaningless value.
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// One pass over a borrowed text. pos_ is the cursor shared by all the consume methods: run() notes
// it before and after next(), and whatever lies between becomes the token. A consume method
// therefore has to leave pos_ just past what it took.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : s_(text) {}

  std::vector<CssToken> run() {
    std::vector<CssToken> tokens;
    tokens.reserve(s_.size() / 4 + 1);
    // Indexes of the blocks still open, innermost last. Indexes rather than pointers, because
    // push_back may move the tokens.
    std::vector<std::size_t> open;
    while (pos_ < s_.size()) {
      CssToken t;
      t.begin = pos_;
      escaped_ = false;
      next(t);
      t.end = pos_;
      // True when the decoded value may differ from the source bytes: an escape was consumed, or
      // the slice holds a NUL that reads as U+FFFD.
      t.escaped = escaped_ || s_.substr(t.begin, t.end - t.begin).find('\0') != std::string_view::npos;
      const std::size_t index = tokens.size();
      // A token that opens nothing points at itself; an opener is corrected once its closer is
      // found.
      t.block_end = index;
      if (t.opens_block()) {
        open.push_back(index);
      } else if (t.is_closer() && !open.empty()) {
        CssToken& opener = tokens[open.back()];
        const char want = css_block_closer(opener)[0];
        const char got = t.kind == CssTokenKind::close_paren ? ')' : t.kind == CssTokenKind::close_square ? ']' : '}';
        // A closer that does not fit the innermost opener is kept as a token but pairs with
        // nothing, and the opener stays open. In "(])" the "(" at index 0 gets block_end 2, past
        // the stray "]".
        if (want == got) {
          opener.block_end = index;
          open.pop_back();
        }
      }
      tokens.push_back(std::move(t));
    }
    // Blocks left open at the end of the input run to one past the last token, so block_end is not
    // always a valid index.
    for (const std::size_t i : open) tokens[i].block_end = tokens.size();
    return tokens;
  }

 private:
  // Reads 0 past the end, the same as a real NUL. A test that accepts 0 must also ask has(), or
  // the end of the input would pass for a NUL.
  [[nodiscard]] unsigned char at(std::size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }
  [[nodiscard]] bool has(std::size_t i) const { return i < s_.size(); }

  // A backslash at i, followed by something other than a newline (the end
  // of the input included: the escape then reads as U+FFFD).
  [[nodiscard]] bool escape_ok(std::size_t i) const {
    // A backslash before a newline is no escape; strings treat that pair as a line continuation on
    // their own.
    return has(i) && s_[i] == '\\' && !(has(i + 1) && is_newline(at(i + 1)));
  }
  // A NUL reads as U+FFFD, which starts names like every code point past ASCII.
  [[nodiscard]] bool name_start_at(std::size_t i) const { return has(i) && (is_name_start(at(i)) || at(i) == 0); }
  [[nodiscard]] bool starts_ident(std::size_t i) const {
    if (!has(i)) return false;
    const unsigned char c = at(i);
    // A hyphen needs a name start, a second hyphen or an escape after it: "-a" and "--" begin
    // names, "-1" does not.
    if (c == '-') return name_start_at(i + 1) || (has(i + 1) && at(i + 1) == '-') || escape_ok(i + 1);
    if (name_start_at(i)) return true;
    return escape_ok(i);
  }
  // Looks ahead up to three bytes without moving: "+.5" and "-1" start numbers, while "+." and
  // "-a" do not.
  [[nodiscard]] bool starts_number(std::size_t i) const {
    const unsigned char c = at(i);
    if (!has(i)) return false;
    if (c == '+' || c == '-') {
      if (is_digit(at(i + 1)) && has(i + 1)) return true;
      return has(i + 2) && at(i + 1) == '.' && is_digit(at(i + 2));
    }
    if (c == '.') return has(i + 1) && is_digit(at(i + 1));
    return is_digit(c);
  }

  // After the backslash: one escaped code point, appended as UTF-8.
  void consume_escape(std::string& out) {
    // Read by run() when the token is finished; it covers escapes whose decoded text is thrown
    // away as well.
    escaped_ = true;
    if (!has(pos_)) {
      text_append_utf8(out, kReplacement);
      return;
    }
    if (is_hex(at(pos_))) {
      char32_t cp = 0;
      int n = 0;
      // At most six digits belong to the escape: "\000041b" gives "A" followed by a plain "b".
      while (n < 6 && has(pos_) && is_hex(at(pos_))) {
        cp = cp * 16 + static_cast<char32_t>(hex_value(at(pos_)));
        ++pos_;
        ++n;
      }
      // One whitespace after the digits ends the escape and is swallowed with it, "\r\n" counting
      // as one. write_hex_escape relies on this.
      if (has(pos_) && is_space(at(pos_))) {
        if (at(pos_) == '\r' && at(pos_ + 1) == '\n' && has(pos_ + 1)) ++pos_;
        ++pos_;
      }
      // Zero, surrogates and values past the last Unicode code point cannot be written as valid
      // UTF-8 text here, so they become U+FFFD.
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
      text_append_utf8(out, cp);
      return;
    }
    // Any other code point stands for itself (a whole UTF-8 sequence).
    const unsigned char c = at(pos_);
    // The sequence length comes from the lead byte, and is cut below so that it stays within the
    // input.
    std::size_t len = 1;
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    if (pos_ + len > s_.size()) len = s_.size() - pos_;
    if (c == 0) {
      text_append_utf8(out, kReplacement);
      ++pos_;
      return;
    }
    out.append(s_.substr(pos_, len));
    pos_ += len;
  }

  // One plain byte of a string or URL; NUL reads as U+FFFD.
  void take_plain(std::string& out, unsigned char c) {
    if (c == 0) {
      text_append_utf8(out, kReplacement);
    } else {
      out += static_cast<char>(c);
    }
    ++pos_;
  }

  // Returns the decoded name and stops at the first byte that cannot continue it; "a\62 c" gives
  // "abc". The result is empty when the cursor is not on a name, so callers test that first.
  std::string consume_name() {
    std::string out;
    while (has(pos_)) {
      // A run of plain name characters is taken at once.
      std::size_t run = pos_;
      while (run < s_.size() && is_name(static_cast<unsigned char>(s_[run]))) ++run;
      if (run > pos_) {
        out.append(s_.substr(pos_, run - pos_));
        pos_ = run;
        continue;
      }
      const unsigned char c = at(pos_);
      if (c == 0) {
        text_append_utf8(out, kReplacement);
        ++pos_;
      } else if (is_name(c)) {
        out += static_cast<char>(c);
        ++pos_;
      } else if (escape_ok(pos_)) {
        ++pos_;
        consume_escape(out);
      } else {
        break;
      }
    }
    return out;
  }

  // Only moves the cursor and marks where the numeral ends; the text is not converted. number_end
  // separates the numeral from the unit or "%" that follows it.
  void consume_number(CssToken& t) {
    const std::size_t start = pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    while (has(pos_) && is_digit(at(pos_))) ++pos_;
    // The dot belongs to the number only with a digit behind it: "1." is the number "1" followed
    // by a delim ".".
    if (has(pos_ + 1) && at(pos_) == '.' && is_digit(at(pos_ + 1))) {
      pos_ += 2;
      while (has(pos_) && is_digit(at(pos_))) ++pos_;
    }
    // An "e" is an exponent only when digits follow, with or without a sign. "1e3" is one number,
    // while "1em" stops after "1" and leaves "em" to be read as the unit.
    if ((at(pos_) == 'e' || at(pos_) == 'E') && has(pos_)) {
      if (has(pos_ + 1) && is_digit(at(pos_ + 1))) {
        pos_ += 2;
        while (has(pos_) && is_digit(at(pos_))) ++pos_;
      } else if (has(pos_ + 2) && (at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && is_digit(at(pos_ + 2))) {
        pos_ += 3;
        while (has(pos_) && is_digit(at(pos_))) ++pos_;
      }
    }
    t.number_end = pos_;
    (void)start;
  }

  void consume_numeric(CssToken& t) {
    consume_number(t);
    if (starts_ident(pos_)) {
      t.kind = CssTokenKind::dimension;
      t.value = consume_name();
    } else if (has(pos_) && at(pos_) == '%') {
      ++pos_;
      t.kind = CssTokenKind::percentage;
    } else {
      t.kind = CssTokenKind::number;
    }
  }

  // Skips through the closing ")" so that tokenizing resumes after the broken URL. An escaped ")"
  // must not end it, hence the escapes are consumed and their text dropped.
  void consume_bad_url_remnants() {
    while (has(pos_)) {
      if (at(pos_) == ')') {
        ++pos_;
        return;
      }
      if (escape_ok(pos_)) {
        ++pos_;
        std::string ignored;
        consume_escape(ignored);
      } else {
        ++pos_;
      }
    }
  }

  // Entered with the cursor just past "url(". Reaching the end of the input still gives a url
  // token, not a bad one.
  void consume_url(CssToken& t) {
    t.kind = CssTokenKind::url;
    while (has(pos_) && is_space(at(pos_))) ++pos_;
    while (true) {
      if (!has(pos_)) return;
      const unsigned char c = at(pos_);
      if (c == ')') {
        ++pos_;
        return;
      }
      // Whitespace may only stand before the closing ")": "url(a )" has the value "a", while
      // "url(a b)" turns into one bad_url token that runs through the ")".
      if (is_space(c)) {
        while (has(pos_) && is_space(at(pos_))) ++pos_;
        if (!has(pos_)) return;
        if (at(pos_) == ')') {
          ++pos_;
          return;
        }
        t.kind = CssTokenKind::bad_url;
        consume_bad_url_remnants();
        return;
      }
      // NUL is exempt from the non-printable test because take_plain turns it into U+FFFD.
      if (c == '"' || c == '\'' || c == '(' || (is_non_printable(c) && c != 0)) {
        t.kind = CssTokenKind::bad_url;
        consume_bad_url_remnants();
        return;
      }
      if (c == '\\') {
        if (escape_ok(pos_)) {
          ++pos_;
          consume_escape(t.value);
          continue;
        }
        t.kind = CssTokenKind::bad_url;
        consume_bad_url_remnants();
        return;
      }
      take_plain(t.value, c);
    }
  }

  void consume_ident_like(CssToken& t) {
    std::string name = consume_name();
    if (has(pos_) && at(pos_) == '(') {
      // The name is compared after decoding and without regard to case, so an escaped spelling of
      // "url" counts as well. Setting bit 0x20 folds an ASCII capital to its small letter.
      const bool is_url = name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'l';
      ++pos_;
      if (is_url) {
        // Looks past the whitespace without moving pos_. With a quoted argument "url(" is an
        // ordinary function token, and the whitespace and the string follow as tokens of their
        // own.
        std::size_t look = pos_;
        while (has(look) && is_space(at(look))) ++look;
        if (has(look) && (at(look) == '"' || at(look) == '\'')) {
          t.kind = CssTokenKind::function;
          t.value = std::move(name);
          return;
        }
        consume_url(t);
        return;
      }
      t.kind = CssTokenKind::function;
      t.value = std::move(name);
      return;
    }
    t.kind = CssTokenKind::ident;
    t.value = std::move(name);
  }

  // The opening quote has already been consumed. A string cut off by the end of the input keeps
  // the kind string; only a bare newline makes it bad.
  void consume_string(CssToken& t, unsigned char quote) {
    t.kind = CssTokenKind::string;
    while (has(pos_)) {
      const unsigned char c = at(pos_);
      if (c == quote) {
        ++pos_;
        return;
      }
      if (is_newline(c)) {
        t.kind = CssTokenKind::bad_string;  // the newline is not part of it
        return;
      }
      if (c == '\\') {
        // A backslash as the very last byte of an open string adds nothing to the value, unlike in
        // a name, where it reads as U+FFFD.
        if (!has(pos_ + 1)) {
          ++pos_;
          continue;
        }
        // An escaped newline continues the string on the next line and leaves no trace in the
        // value; "\r\n" is skipped as one newline.
        if (is_newline(at(pos_ + 1))) {
          pos_ += (at(pos_ + 1) == '\r' && at(pos_ + 2) == '\n' && has(pos_ + 2)) ? 3 : 2;
          continue;
        }
        ++pos_;
        consume_escape(t.value);
        continue;
      }
      take_plain(t.value, c);
    }
  }

  // The character is kept in value, since the kind alone does not tell which one it was.
  void delim(CssToken& t) {
    t.kind = CssTokenKind::delim;
    const unsigned char c = at(pos_);
    std::size_t len = 1;
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    if (pos_ + len > s_.size()) len = s_.size() - pos_;
    t.value = std::string(s_.substr(pos_, len));
    pos_ += len;
  }

  void simple(CssToken& t, CssTokenKind kind, std::size_t len) {
    t.kind = kind;
    pos_ += len;
  }

  // Picks the token by its first byte, trying longer forms before falling back to a delim. It
  // needs pos_ inside the text, and each path must consume at least one byte, or the loop in run()
  // would not end.
  void next(CssToken& t) {
    const unsigned char c = at(pos_);
    if (c == '/' && at(pos_ + 1) == '*' && has(pos_ + 1)) {
      t.kind = CssTokenKind::comment;
      const std::size_t close = s_.find("*/", pos_ + 2);
      pos_ = close == std::string_view::npos ? s_.size() : close + 2;
      return;
    }
    if (is_space(c)) {
      t.kind = CssTokenKind::whitespace;
      while (has(pos_) && is_space(at(pos_))) ++pos_;
      return;
    }
    switch (c) {
      case '"':
      case '\'':
        ++pos_;
        consume_string(t, c);
        return;
      case '#':
        // Any name character will do after "#", digits included: "#1a2" is a hash although "1a2"
        // is not an identifier.
        if (has(pos_ + 1) && (is_name(at(pos_ + 1)) || at(pos_ + 1) == 0 || escape_ok(pos_ + 1))) {
          ++pos_;
          t.kind = CssTokenKind::hash;
          // Must be asked before consume_name moves the cursor. It is true for "#abc" and false
          // for "#1a2", and the writer escapes the two differently.
          t.hash_is_id = starts_ident(pos_);
          t.value = consume_name();
          return;
        }
        delim(t);
        return;
      case '(': simple(t, CssTokenKind::open_paren, 1); return;
      case ')': simple(t, CssTokenKind::close_paren, 1); return;
      case '[': simple(t, CssTokenKind::open_square, 1); return;
      case ']': simple(t, CssTokenKind::close_square, 1); return;
      case '{': simple(t, CssTokenKind::open_curly, 1); return;
      case '}': simple(t, CssTokenKind::close_curly, 1); return;
      case ',': simple(t, CssTokenKind::comma, 1); return;
      case ':': simple(t, CssTokenKind::colon, 1); return;
      case ';': simple(t, CssTokenKind::semicolon, 1); return;
      case '+':
      case '.':
        if (starts_number(pos_)) {
          consume_numeric(t);
          return;
        }
        delim(t);
        return;
      case '-':
        if (starts_number(pos_)) {
          consume_numeric(t);
          return;
        }
        // Has to come before the identifier test: "--" starts a name, so "-->" would otherwise
        // read as the name "--" and a delim ">".
        if (at(pos_ + 1) == '-' && at(pos_ + 2) == '>' && has(pos_ + 2)) {
          simple(t, CssTokenKind::cdc, 3);
          return;
        }
        if (starts_ident(pos_)) {
          consume_ident_like(t);
          return;
        }
        delim(t);
        return;
      case '<':
        if (s_.substr(pos_, 4) == "<!--") {
          simple(t, CssTokenKind::cdo, 4);
          return;
        }
        delim(t);
        return;
      case '@':
        if (starts_ident(pos_ + 1)) {
          ++pos_;
          t.kind = CssTokenKind::at_keyword;
          t.value = consume_name();
          return;
        }
        delim(t);
        return;
      case '\\':
        if (escape_ok(pos_)) {
          consume_ident_like(t);
          return;
        }
        delim(t);
        return;
      case '~':
      case '|':
      case '^':
      case '$':
      case '*':
        // The "=" must follow directly; in "~ =" the two characters become separate delims.
        if (at(pos_ + 1) == '=' && has(pos_ + 1)) {
          const CssTokenKind kind = c == '~'   ? CssTokenKind::include_match
                                    : c == '|' ? CssTokenKind::dash_match
                                    : c == '^' ? CssTokenKind::prefix_match
                                    : c == '$' ? CssTokenKind::suffix_match
                                               : CssTokenKind::substring_match;
          simple(t, kind, 2);
          return;
        }
        delim(t);
        return;
      default:
        break;
    }
    if (is_digit(c)) {
      consume_numeric(t);
      return;
    }
    if (is_name_start(c) || c == 0) {
      consume_ident_like(t);
      return;
    }
    delim(t);
  }

  // Not owned, so the text has to outlive the tokenizer. The tokens carry offsets into it, which
  // is why the writing functions ask for the source again.
  std::string_view s_;
  std::size_t pos_ = 0;
  bool escaped_ = false;
};

// Source text as the tokenizer read it: a NUL stands for U+FFFD.
void write_source(std::string& out, std::string_view text) {
  // Each round copies the text up to the next NUL and cuts both off the front; the part behind the
  // last NUL is appended after the loop.
  for (std::size_t nul; (nul = text.find('\0')) != std::string_view::npos;) {
    out.append(text.substr(0, nul));
    out += "\xEF\xBF\xBD";
    text.remove_prefix(nul + 1);
  }
  out.append(text);
}

// The closing space keeps a following hex digit out of the escape: a newline before "b" is written
// "\a b", where "\ab" would be a different character.
void write_hex_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  if (c >= 16) out += kHex[c >> 4];
  out += kHex[c & 15];
  out += ' ';
}

// Tells whether the name can be copied without escapes. "--" passes here, so css_write_ident has
// to deal with it beforehand.
bool ident_is_plain(std::string_view ident) {
  if (ident.empty() || ident == "-") return false;
  const auto first = static_cast<unsigned char>(ident[0]);
  if (is_digit(first)) return false;
  // Index 1 exists, because a lone "-" was refused above.
  if (first == '-' && is_digit(static_cast<unsigned char>(ident[1]))) return false;
  for (const char ch : ident) {
    const auto c = static_cast<unsigned char>(ch);
    if (!(c >= 0x80 || c == '-' || c == '_' || is_digit(c) || is_letter(c))) return false;
  }
  return true;
}

}  // namespace

// The tokens cover the text without gaps or overlaps, whitespace and comments included: each
// begins where the one before it ended. Empty text gives no tokens.
std::vector<CssToken> css_tokenize(std::string_view text) { return Tokenizer(text).run(); }

// Parentheses are the fallback, which serves function tokens as well, since their "(" is part of
// the token. Meant for openers only; any other kind would also get ")".
std::string_view css_block_closer(const CssToken& opener) {
  if (opener.kind == CssTokenKind::open_square) return "]";
  if (opener.kind == CssTokenKind::open_curly) return "}";
  return ")";
}

// The reverse of consume_name: what is written must tokenize back to the same name. An empty name
// writes nothing.
void css_write_ident(std::string& out, std::string_view ident) {
  // "--" written plain would join a ">" after it into "-->" (and "<!" before
  // it into "<!--"); an escaped hyphen reads as the same name.
  if (ident == "--") {
    out += "-\\-";
    return;
  }
  if (ident_is_plain(ident)) {
    out.append(ident);
    return;
  }
  // A bare "-" would read back as a delim instead of a name.
  if (ident == "-") {
    out += "\\-";
    return;
  }
  for (std::size_t i = 0; i < ident.size(); ++i) {
    const auto c = static_cast<unsigned char>(ident[i]);
    if ((c >= 0x01 && c <= 0x1F) || c == 0x7F) {
      // Control characters need the hex form, as a backslash directly before a newline is not an
      // escape.
      write_hex_escape(out, c);
    } else if (is_digit(c) && (i == 0 || (i == 1 && ident[0] == '-'))) {
      write_hex_escape(out, c);
    } else if (c >= 0x80 || c == '-' || c == '_' || is_digit(c) || is_letter(c)) {
      out += static_cast<char>(c);
    } else if (c == 0) {
      out += "\xEF\xBF\xBD";
    } else {
      // What remains is ASCII punctuation and the space. None of these is a hex digit, so a plain
      // backslash before the character is enough.
      out += '\\';
      out += static_cast<char>(c);
    }
  }
}

// Double quotes are used whatever quote the source had, so an apostrophe in the text needs no
// escape.
void css_write_string(std::string& out, std::string_view text) {
  out += '"';
  const bool plain = std::none_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x1F || c == 0x7F || c == '"' || c == '\\';
  });
  if (plain) {
    out.append(text);
    out += '"';
    return;
  }
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) {
      out += "\xEF\xBF\xBD";
    } else if ((c >= 0x01 && c <= 0x1F) || c == 0x7F) {
      // A raw newline would make a bad string and a backslash before it would make it vanish, so
      // control characters go out in hex.
      write_hex_escape(out, c);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else {
      out += ch;
    }
  }
  out += '"';
}

// Names, strings and URLs are rebuilt from their decoded value; some other kinds are read from
// source, which must be the text the token came from. Nothing is put between tokens, so a caller
// that drops whitespace must watch for neighbours that join: the names "a" and "b" would read back
// as "ab".
void css_token_write(std::string& out, const CssToken& t, std::string_view source) {
  switch (t.kind) {
    case CssTokenKind::ident:
      css_write_ident(out, t.value);
      return;
    case CssTokenKind::function:
      css_write_ident(out, t.value);
      out += '(';
      return;
    case CssTokenKind::at_keyword:
      out += '@';
      css_write_ident(out, t.value);
      return;
    case CssTokenKind::hash:
      out += '#';
      // Writing "1a" as an identifier would give "#\31 a", which reads back with hash_is_id true.
      // The flag therefore decides how the name is escaped.
      if (t.hash_is_id) {
        css_write_ident(out, t.value);
      } else {
        // A name that is not an identifier (it starts with a digit, say):
        // only the characters outside names need escaping.
        for (const char ch : t.value) {
          const auto c = static_cast<unsigned char>(ch);
          if (is_name(c)) {
            out += ch;
          } else if ((c >= 0x01 && c <= 0x1F) || c == 0x7F) {
            write_hex_escape(out, c);
          } else {
            out += '\\';
            out += ch;
          }
        }
      }
      return;
    case CssTokenKind::string:
      css_write_string(out, t.value);
      return;
    case CssTokenKind::url:
      out += "url(";
      for (const char ch : t.value) {
        const auto c = static_cast<unsigned char>(ch);
        // Unescaped whitespace inside, a quote or a "(" would turn the URL into a bad_url, and a
        // ")" would end it early.
        if (is_space(c) || is_non_printable(c) || c == '\r') {
          write_hex_escape(out, c);
        } else if (c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\') {
          out += '\\';
          out += ch;
        } else {
          out += ch;
        }
      }
      out += ')';
      return;
    case CssTokenKind::number:
    case CssTokenKind::percentage:
    case CssTokenKind::dimension: {
      out += css_number_text(t, source);
      if (t.kind == CssTokenKind::percentage) {
        out += '%';
      } else if (t.kind == CssTokenKind::dimension) {
        // A unit that would read as an exponent ("e3") keeps its first
        // letter escaped.
        const std::string_view unit = t.value;
        // Such a unit can only come from an escape: "1\65 3" is the number 1 with the unit "e3".
        // Written plainly it would be "1e3", a number with no unit.
        const bool exponent_like = !unit.empty() && (unit[0] == 'e' || unit[0] == 'E') && unit.size() > 1 &&
                                   (is_digit(static_cast<unsigned char>(unit[1])) ||
                                    ((unit[1] == '-' || unit[1] == '+') && unit.size() > 2 &&
                                     is_digit(static_cast<unsigned char>(unit[2]))));
        if (exponent_like) {
          // The space ends the escape before the rest of the unit. That rest is written as a name
          // of its own, so "e3" comes out as "\65 \33 ".
          out += unit[0] == 'e' ? "\\65 " : "\\45 ";
          css_write_ident(out, unit.substr(1));
        } else {
          css_write_ident(out, unit);
        }
      }
      return;
    }
    case CssTokenKind::delim:
      if (t.value == "\\") {
        write_source(out, source.substr(t.begin, t.end - t.begin));
      } else {
        out += t.value;
      }
      return;
    case CssTokenKind::colon: out += ':'; return;
    case CssTokenKind::semicolon: out += ';'; return;
    case CssTokenKind::comma: out += ','; return;
    case CssTokenKind::cdo: out += "<!--"; return;
    case CssTokenKind::cdc: out += "-->"; return;
    case CssTokenKind::include_match: out += "~="; return;
    case CssTokenKind::dash_match: out += "|="; return;
    case CssTokenKind::prefix_match: out += "^="; return;
    case CssTokenKind::suffix_match: out += "$="; return;
    case CssTokenKind::substring_match: out += "*="; return;
    case CssTokenKind::open_paren: out += '('; return;
    case CssTokenKind::close_paren: out += ')'; return;
    case CssTokenKind::open_square: out += '['; return;
    case CssTokenKind::close_square: out += ']'; return;
    case CssTokenKind::open_curly: out += '{'; return;
    case CssTokenKind::close_curly: out += '}'; return;
    // These kinds are copied from the source rather than rebuilt, so comments and broken strings
    // or URLs keep their spelling apart from NULs.
    case CssTokenKind::whitespace:
    case CssTokenKind::comment:
    case CssTokenKind::bad_string:
    case CssTokenKind::bad_url:
      write_source(out, source.substr(t.begin, t.end - t.begin));
      return;
  }
}

// Writes one token on its own; to build longer text, append to one string with css_token_write.
std::string css_token_written(const CssToken& token, std::string_view source) {
  std::string out;
  css_token_write(out, token, source);
  return out;
}

}  // namespace quillory
