// Where serialisers write: a string, or a counter that only measures.
//
// Secret bodies are measured first and then written into a buffer reserved
// at exactly that size, so a growing buffer never leaves a partial copy of
// decrypted text behind in freed memory. Also the HTML escaping both
// serialisers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory {

struct CountingSink {
  std::size_t size = 0;
  void append(std::string_view s) { size += s.size(); }
  void push_back(char) { ++size; }
};

struct StringSink {
  std::string& out;
  void append(std::string_view s) { out.append(s); }
  void push_back(char c) { out.push_back(c); }
};

// Text escaping ("&", U+00A0, "<", ">") or, in attribute mode, attribute
// value escaping ("&", U+00A0, '"'), as the HTML serialisation algorithm does.
// `attribute_angles` also escapes "<" and ">" in attribute values, for output
// that later text processing must not misread as markup.
template <class Sink>
void html_escape_to(std::string_view s, bool attribute_mode, Sink& out, bool attribute_angles = false) {
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    std::string_view rep;
    std::size_t width = 1;
    if (c == '&') {
      rep = "&amp;";
    } else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
      rep = "&nbsp;";
      width = 2;
    } else if (attribute_mode && c == '"') {
      rep = "&quot;";
    } else if ((!attribute_mode || attribute_angles) && c == '<') {
      rep = "&lt;";
    } else if ((!attribute_mode || attribute_angles) && c == '>') {
      rep = "&gt;";
    } else {
      continue;
    }
    out.append(s.substr(run, i - run));
    out.append(rep);
    i += width - 1;
    run = i + 1;
  }
  out.append(s.substr(run));
}

// Runs `write(sink)` once into a string; with `exact`, measures first and
// reserves exactly, so the string never reallocates.
template <class Write>
std::string write_to_string(bool exact, const Write& write) {
  std::string out;
  if (exact) {
    CountingSink counter;
    write(counter);
    out.reserve(counter.size);
  }
  StringSink sink{out};
  write(sink);
  return out;
}

}  // namespace quillory
