/*
 * Finds hints in a note's plain text and then picks one kind from them. detect_analyze holds the
 * sequence: links, phones, colours, a part number and a due are looked for outside the code
 * ranges, then secret-like tokens, and after that tracking numbers, emails, addresses, paths and
 * whole-text shapes, which give way to both code and secret-like spans. The kind is chosen last
 * because it reads the finished hints, so the order of the steps is part of the result.
 * detect_for_note runs the same analysis and then corrects or drops the due.
 */
#include "core/detection/detect.h"

#include <algorithm>
#include <string>

#include "core/detection/detect_internal.h"
#include "core/detection/link_finder.h"
#include "core/detection/patterns.h"
#include "core/detection/secret_like.h"
#include "core/json/json_read.h"

namespace quillory {

using namespace detect;

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Narrows the link finder's results: a link that starts with anything but these three prefixes
// gives no url hint.
bool web_link(std::string_view s) {
  return (ascii_istarts_with(s, "http://") && s.size() >= 7) || (ascii_istarts_with(s, "https://") && s.size() >= 8) ||
         (ascii_istarts_with(s, "www.") && s.size() >= 4);
}

// Strips punctuation from both ends, so "model:" is tested as "model". A word without any letter
// or digit comes back empty.
std::string_view trim_non_alnum(std::string_view w) {
  const auto r = trim_while_not(w, [](char32_t c) { return is_alphanumeric(c); });
  return w.substr(r.start, r.end - r.start);
}

// An Avery label outside code wins at once. Otherwise each part word looks at up to three words
// after it and takes the first that has at least 3 bytes, an ASCII digit and an ASCII letter. In
// "model: XR-200 speaker", "model:" is the part word and "XR-200" the result.
std::optional<Span> find_part(std::string_view text, const std::vector<Token>& words, const RangeSet& code) {
  if (auto m = first_outside(patterns::AVERY_LABEL(), text, code)) return span_of(m->start(), m->end());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view w = text.substr(words[i].start, words[i].end - words[i].start);
    const std::string_view t = trim_non_alnum(w);
    if (t.empty() || !patterns::PART_WORD().is_match(t) || code.overlaps(words[i].start, words[i].end)) continue;
    for (std::size_t j = i + 1; j < words.size() && j <= i + 3; ++j) {
      const std::string_view cand = trim_non_alnum(text.substr(words[j].start, words[j].end - words[j].start));
      const bool digit = std::any_of(cand.begin(), cand.end(), ascii_digit);
      const bool letter = std::any_of(cand.begin(), cand.end(), ascii_letter);
      if (cand.size() >= 3 && digit && letter && !code.overlaps(words[j].start, words[j].end)) {
        // The span covers the whole token, with any punctuation that was trimmed off for the test.
        return span_of(words[j].start, words[j].end);
      }
    }
  }
  return std::nullopt;
}

// A Windows path standing alone on a line: "C:\..." or a UNC path that goes
// beyond its share ("\\server\share\file"); pipes and IPC shares are not paths.
bool is_path(std::string_view c) {
  // One control character or one of these characters, which Windows forbids in file names, rules
  // out the line in either path form.
  for (char ch : c) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == '"' || ch == '*' || ch == '<' || ch == '>' || ch == '?' ||
        ch == '|') {
      return false;
    }
  }
  // Something must follow "C:\", and a second colon after the drive's own refuses the line.
  if (c.size() >= 4 && ascii_letter(c[0]) && c[1] == ':' && c[2] == '\\') {
    return c.find(':', 2) == std::string_view::npos;
  }
  if (c.size() >= 2 && c[0] == '\\' && c[1] == '\\') {
    if (c.find(':') != std::string_view::npos) return false;
    std::vector<std::string_view> pieces;
    std::string_view rest = c.substr(2);
    std::size_t from = 0;
    // Empty pieces are kept. "\\server\share\file.txt" gives server, share and file.txt;
    // "\\server\share" gives two pieces and fails the count below.
    while (true) {
      const std::size_t p = rest.find('\\', from);
      pieces.push_back(rest.substr(from, p == std::string_view::npos ? std::string_view::npos : p - from));
      if (p == std::string_view::npos) break;
      from = p + 1;
    }
    if (pieces.size() < 3) return false;
    // A first piece that starts with a dot covers device paths such as "\\.\pipe\name".
    if (pieces[0].empty() || pieces[0][0] == '.' || pieces[0][0] == ';') return false;
    if (pieces[1].empty() || ascii_iequals(pieces[1], "ipc$") || ascii_iequals(pieces[1], "pipe")) return false;
    return true;
  }
  return false;
}

// Tests one trimmed line at a time, so a path in the middle of a sentence gives no hint.
std::vector<Span> find_paths(std::string_view text, const RangeSet& code, const RangeSet& secret) {
  std::vector<Span> out;
  std::size_t line_start = 0;
  while (line_start <= text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    const std::string_view line = text.substr(line_start, line_end - line_start);
    const Range r = trim_white_space(line);
    std::size_t s = line_start + r.start;
    std::size_t e = line_start + r.end;
    // One pair of enclosing quotes is left out of the span. The length test stops a lone quote
    // from counting as both the opening and the closing one.
    if (e - s >= 2 && text[s] == '"' && text[e - 1] == '"') {
      ++s;
      --e;
    }
    if (e > s && is_path(text.substr(s, e - s)) && !code.overlaps(s, e) && !secret.overlaps(s, e)) {
      out.push_back(span_of(s, e));
    }
    // The last line ends the loop here; stepping past it would search beyond the text.
    if (line_end == text.size()) break;
    line_start = line_end + 1;
  }
  return out;
}

// Keeps empty pieces, so the result has one piece more than there are separators: "\teggs" gives
// "" and "eggs", and an empty string gives one empty piece.
std::vector<std::string_view> split_all(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t p = s.find(sep, from);
    if (p == std::string_view::npos) {
      out.push_back(s.substr(from));
      return out;
    }
    out.push_back(s.substr(from, p - from));
    from = p + 1;
  }
}

// Accepts 2 to 100 lines with 2 to 32 tab-separated cells. The first line sets the cell count, the
// others must match it, and a line with only blank cells refuses the table.
bool is_table(std::string_view t) {
  const auto lines = split_all(t, '\n');
  if (lines.size() < 2 || lines.size() > 100) return false;
  const std::size_t cells = split_all(lines[0], '\t').size();
  if (cells < 2 || cells > 32) return false;
  for (auto line : lines) {
    if (static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) != cells - 1) return false;
    bool filled = false;
    for (auto cell : split_all(line, '\t')) {
      const Range r = trim_white_space(cell);
      filled = filled || r.end > r.start;
    }
    if (!filled) return false;
  }
  return true;
}

bool any_outside(const Regex& re, std::string_view text, const RangeSet& code) {
  return first_outside(re, text, code).has_value();
}

// Drops "[ ]", "[x]" and "[X]" so that a to-do list is not taken for code. "- [ ] milk\n- [x]
// eggs" has 6 symbols among 15 non-blank characters, 0.4 and over the 0.35 limit; without the
// boxes it has 2 among 10, or 0.2.
std::string without_checkboxes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '[' && i + 2 < text.size() && text[i + 2] == ']' &&
        (text[i + 1] == ' ' || text[i + 1] == 'x' || text[i + 1] == 'X')) {
      i += 3;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

}  // namespace

double symbol_ratio(std::string_view text) {
  std::size_t total = 0;
  std::size_t symbols = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Steps by decoded character, not byte, so a letter of two bytes counts once.
    const Decoded d = utf8_decode(text, i);
    i += d.len;
    if (is_white_space(d.cp)) continue;
    ++total;
    const char32_t c = d.cp;
    // Code points from 0x80 to 169 count as symbols without a lookup.
    const bool plain = (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) ||
                       (c >= 170 && is_alphanumeric(c));
    if (!plain) ++symbols;
  }
  // Empty or blank text gives 0 instead of a division by zero.
  return total == 0 ? 0.0 : static_cast<double>(symbols) / static_cast<double>(total);
}

bool vault_label_keyword(std::string_view word, std::string_view next_word) {
  return word == "key" || word == "token" || word == "secret" || word == "license" || word == "password" ||
         word == "passcode" || (word == "api" && next_word == "key");
}

// The switches affect the kind alone: hints are filled in even for kinds that are switched off.
Detection detect_analyze(std::string_view text, std::span<const Span> code_ranges, const DetectionOptions& options,
                         const DateTime& now) {
  Detection out;
  Hints& h = out.hints;
  // RangeSet sorts and merges its copy, so the caller's ranges may come in any order and may
  // overlap.
  const RangeSet code(std::vector<Span>(code_ranges.begin(), code_ranges.end()));

  // 1-3: words, links, phones, colours.
  const std::vector<Token> words = whitespace_tokens(text);
  for (const LinkSpan& l : URL_FINDER().find(text)) {
    if (web_link(text.substr(l.start, l.end - l.start)) && !code.overlaps(l.start, l.end)) {
      h.urls.push_back(span_of(l.start, l.end));
    }
  }
  patterns::NANP_PHONE().for_each(text, [&](const RegexMatch& m) {
    if (!code.overlaps(m.start(), m.end())) h.phones.push_back(span_of(m.start(), m.end()));
  });
  patterns::HEX_COLOR().for_each(text, [&](const RegexMatch& m) {
    if (!code.overlaps(m.start(), m.end())) h.colors.push_back(span_of(m.start(), m.end()));
  });

  // 4: part number.
  h.part = find_part(text, words, code);

  // 5-11: due.
  const std::vector<ClockTime> clocks = find_clock_times(text, code);
  // DueInputs borrows code and clocks by pointer; both are locals that outlive the call.
  h.due = find_due(DueInputs{text, &code, &clocks, now});

  // 12: secret-like tokens, with links and phones already claimed.
  {
    std::vector<ByteRange> excluded_ranges;
    excluded_ranges.reserve(code_ranges.size());
    for (const Span& c : code_ranges) excluded_ranges.emplace_back(c.start, c.end);
    // Links and phones are handed over as excluded, which is why both must be collected before
    // this scan.
    std::vector<Span> excluded_spans = h.urls;
    excluded_spans.insert(excluded_spans.end(), h.phones.begin(), h.phones.end());
    for (const auto& [s, e] : secret_token_find(text, words, excluded_ranges, excluded_spans,
                                                SecretScanMode::detector)) {
      h.secretLike.push_back(span_of(s, e));
    }
  }
  const RangeSet secret(h.secretLike);
  // In "token 1Z999AA10123456784" the number is already secret-like, so this test keeps it from
  // also becoming a tracking hint.
  const auto claimed = [&](std::size_t s, std::size_t e) { return code.overlaps(s, e) || secret.overlaps(s, e); };

  // 14: the remaining hints.
  patterns::UPS_TRACKING().for_each(text, [&](const RegexMatch& m) {
    if (!claimed(m.start(), m.end())) h.tracking.push_back({Carrier::ups, span_of(m.start(), m.end())});
  });
  patterns::USPS_TRACKING().for_each(text, [&](const RegexMatch& m) {
    if (!claimed(m.start(), m.end())) h.tracking.push_back({Carrier::usps, span_of(m.start(), m.end())});
  });
  patterns::fedex_for_each(text, [&](const RegexMatch& m) {
    // Group 1 is the number alone; the match around it also takes in the "fedex" context, which
    // must stay out of the span.
    if (!claimed(m.group_start(1), m.group_end(1))) {
      h.tracking.push_back({Carrier::fedEx, span_of(m.group_start(1), m.group_end(1))});
    }
  });
  // The three carriers were appended one after another, so the list is put back into text order.
  // Equal starts keep the order UPS, USPS, FedEx.
  std::stable_sort(h.tracking.begin(), h.tracking.end(),
                   [](const TrackingHint& a, const TrackingHint& b) { return a.span.start < b.span.start; });
  for (const LinkSpan& l : EMAIL_FINDER().find(text)) {
    if (!claimed(l.start, l.end)) h.emails.push_back(span_of(l.start, l.end));
  }
  patterns::US_ADDRESS().for_each(text, [&](const RegexMatch& m) {
    if (!claimed(m.start(), m.end())) h.addresses.push_back(span_of(m.start(), m.end()));
  });
  h.paths = find_paths(text, code, secret);
  {
    const Range r = trim_white_space(text);
    // The shapes below describe the whole trimmed text, so a single code or secret-like span
    // anywhere in it rules them out.
    if (r.end > r.start && !claimed(r.start, r.end)) {
      const std::string_view whole = text.substr(r.start, r.end - r.start);
      // The bracket test comes first because a bare number or quoted string is valid JSON too, yet
      // is no code block.
      if ((whole[0] == '[' || whole[0] == '{') && json_parse_value(whole).has_value()) {
        h.codeBlock = span_of(r.start, r.end);
      } else if (whole.find('\n') != std::string_view::npos && symbol_ratio(whole) > 0.35) {
        h.codeBlock = span_of(r.start, r.end);
      }
      // Set independently of codeBlock, so both hints can be present.
      if (is_table(whole)) h.table = span_of(r.start, r.end);
    }
  }

  // 15: the kind.
  const std::size_t chars = utf8_count(text);
  const KindSwitches& on = options.switches;
  // A single non-empty code range is enough, however much ordinary text surrounds it.
  const bool code_like = !code.empty() || symbol_ratio(without_checkboxes(text)) > 0.35;
  // The first match wins, so the order of the branches is the priority of the kinds. A kind that
  // is switched off falls through to the next one that matches.
  if (on.code && code_like) {
    out.kind = Kind::code;
  } else if (on.todo && (any_outside(patterns::CHECKBOX_LINE(), text, code) ||
                         any_outside(patterns::TODO_WORD_LINE(), text, code) ||
                         any_outside(patterns::BEFORE_DEADLINE(), text, code))) {
    out.kind = Kind::todo;
  } else if (on.link && (!h.urls.empty() || (!h.tracking.empty() && h.secretLike.empty()))) {
    // A URL is enough by itself; a tracking number counts only when the text holds no secret-like
    // span.
    out.kind = Kind::link;
  } else if (on.phone && !h.phones.empty()) {
    out.kind = Kind::phone;
  } else if (on.color && !h.colors.empty()) {
    out.kind = Kind::color;
  } else if (on.part && h.part) {
    out.kind = Kind::part;
  } else if (on.prompt && chars >= 160 &&
             (any_outside(patterns::CLAUDE_WORD(), text, code) || any_outside(patterns::PROMPT_VERB(), text, code))) {
    out.kind = Kind::prompt;
  } else if (on.long_ && chars >= options.long_threshold) {
    out.kind = Kind::long_;
  } else {
    out.kind = Kind::note;
  }
  return out;
}

Detection detect_for_note(std::string_view text, std::span<const Span> code_ranges, const DetectionOptions& options,
                          const DateTime& now) {
  Detection d = detect_analyze(text, code_ranges, options, now);
  if (d.hints.due) {
    // detect_analyze stored the wall time minus now's offset, so adding the offset gives the wall
    // time back. With now at -5 hours, 03:30 was stored as 08:30 UTC and becomes 03:30 again,
    // ready for the zone's own rules on that date.
    const auto wall = std::chrono::local_time<std::chrono::milliseconds>{d.hints.due->at.time_since_epoch() +
                                                                         now.offset};
    const auto at = time_local_to_utc(wall, TimeZone::system());
    if (at) {
      d.hints.due->at = *at;
    } else {
      // Only the due goes; the kind does not depend on it and stays as it was.
      d.hints.due.reset();
    }
  }
  return d;
}

}  // namespace quillory
