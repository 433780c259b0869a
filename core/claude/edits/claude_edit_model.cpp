/*
 * Finds where an edit of Claude's belongs in a note and applies it. Two coordinate systems meet
 * here: the rendering, in which the splice works, and the masked text that Claude sees, in which
 * places are searched and checked. The model built from the HTML holds the masked text, its
 * structure spans and the values needed to translate between the two. Preparing an edit yields its
 * place and the surrounding context; applying it builds a new model from the current HTML and
 * finds the place again by that context.
 */
#include "core/claude/edits/claude_edit_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/body/edit_map.h"
#include "core/body/sanitize.h"
#include "core/body/splice.h"
#include "core/claude/claude_chars.h"
#include "core/detection/secret_like.h"
#include "core/errors/try.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

// Ranges are half-open, so ranges that merely touch do not overlap.
bool overlaps(std::size_t a, std::size_t b, const Span& r) { return a < r.end && r.start < b; }

// The hidden values are in text order and apart, so each translation finds
// its place among them by halving rather than walking them all: a body with
// many values and many ranges costs in proportion to its size.

// A rendering position in the masked text; inside a hidden value, its mask's
// start or end.
std::size_t to_masked(std::size_t p, const std::vector<ClaudeHiddenValue>& hidden, bool is_end) {
  // Picks the last hidden value that starts before p. With a value at 10 to 30 and a mask of 12
  // bytes starting at 10, position 35 becomes 35 - 30 + 10 + 12 = 27, while 15 becomes 10 as a
  // start and 22 as an end.
  const auto next = std::ranges::partition_point(hidden, [&](const ClaudeHiddenValue& h) { return h.start < p; });
  if (next == hidden.begin()) return p;
  const ClaudeHiddenValue& h = *std::prev(next);
  if (p < h.end) return is_end ? h.masked_start + kClaudeHidden.size() : h.masked_start;
  return p - h.end + h.masked_start + kClaudeHidden.size();
}

// The reverse of to_masked for positions outside the masks: 27 in that example gives 35 again. A
// position strictly inside a mask has no counterpart, so callers must rule out hidden runs first.
std::size_t to_rendered(std::size_t q, const std::vector<ClaudeHiddenValue>& hidden) {
  const auto next = std::ranges::partition_point(
      hidden, [&](const ClaudeHiddenValue& h) { return h.masked_start + kClaudeHidden.size() <= q; });
  if (next == hidden.begin()) return q;
  const ClaudeHiddenValue& h = *std::prev(next);
  return q - h.masked_start - kClaudeHidden.size() + h.end;
}

// A span that cuts into a hidden value grows to cover the whole mask.
Span masked_span(const Span& s, const std::vector<ClaudeHiddenValue>& hidden) {
  const std::size_t a = to_masked(s.start, hidden, false);
  const std::size_t b = std::max(a, to_masked(s.end, hidden, true));
  return Span{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

// The runs are in text order and apart: only the first one that ends after
// `a` can overlap [a, b).
bool touches_hidden(const ClaudeEditModel& m, std::size_t a, std::size_t b) {
  const auto first = std::ranges::partition_point(m.hidden_runs, [&](const Span& r) { return r.end <= a; });
  return first != m.hidden_runs.end() && overlaps(a, b, *first);
}

// Works on byte offsets in the masked text. An edit may touch the border of an uncrossable span
// but not reach into it.
Status span_check(const ClaudeEditModel& m, std::size_t a, std::size_t b, std::string_view replacement) {
  for (const Span& r : m.uncrossable) {
    if (overlaps(a, b, r)) return fail(CoreError::claude(ClaudeErrorKind::cant_cross));
  }
  for (const auto& g : m.groups) {
    // Here touching counts, unlike above: an edit that ends just where a group starts must also
    // lie within one of its parts. With parts 10 to 20 and 21 to 40, an edit from 12 to 18 passes
    // and one from 18 to 25 is refused.
    if (!(a <= g.range.end && b >= g.range.start)) continue;
    const bool inside = std::ranges::any_of(g.parts, [&](const Span& p) { return a >= p.start && b <= p.end; });
    if (!inside) return fail(CoreError::claude(ClaudeErrorKind::cant_cross));
  }
  if (replacement.find('\n') != std::string_view::npos) {
    for (const Span& r : m.single_line) {
      if (b >= r.start && a <= r.end) return fail(CoreError::claude(ClaudeErrorKind::no_line_break));
    }
  }
  return {};
}

}  // namespace

ClaudeEditModel claude_edit_model(std::string_view html) {
  const SanitizedBody body = body_sanitize(html, keep_every_picture());
  ClaudeRenderState state;
  // Engaging the option is what makes the walk record spans, so it has to happen before the
  // render.
  state.spans.emplace();
  body_claude_text_render(*body.root, state);
  const std::string rendered = state.join();
  const auto secret = detect_secret_like_spans(rendered);

  ClaudeEditModel m;
  m.text = claude_text_mask_spans(rendered, secret);
  // The running difference in length between masked text and rendering. Values at 10 to 30 and 40
  // to 45 get masks at 10 and 32, because the first one shrinks the text by 8 bytes.
  std::ptrdiff_t delta = 0;
  for (const auto& [s, e] : secret) {
    m.hidden.push_back(ClaudeHiddenValue{s, e, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s) + delta)});
    delta += static_cast<std::ptrdiff_t>(kClaudeHidden.size()) - static_cast<std::ptrdiff_t>(e - s);
  }
  // The walk recorded its spans in rendering offsets; they are translated once here so that later
  // checks can compare them with places in the masked text.
  for (const Span& r : state.spans->atom_spans) m.uncrossable.push_back(masked_span(r, m.hidden));
  for (const Span& r : state.spans->block_spans) m.single_line.push_back(masked_span(r, m.hidden));
  for (const auto& g : state.spans->containers) {
    ClaudeContainer out{masked_span(g.range, m.hidden), {}};
    for (const Span& p : g.parts) out.parts.push_back(masked_span(p, m.hidden));
    m.groups.push_back(std::move(out));
  }
  // Taken from the finished text, so the runs also cover hidden table cells. Those are already
  // masked in the rendering and shift nothing, which is why the hidden list lacks them.
  m.hidden_runs = claude_text_hidden_runs(m.text);
  return m;
}

std::optional<std::size_t> claude_anchor_find_once(std::string_view text, std::string_view anchor) {
  const std::size_t first = text.find(anchor);
  if (first == std::string_view::npos) return std::nullopt;
  // The second search starts one character on, not one anchor on, so overlapping matches count:
  // "aa" in "aaa" is found twice and gives no place.
  const std::size_t next_from = first + std::max<std::size_t>(1, claude_char_length_at(text, first));
  if (next_from <= text.size() && text.find(anchor, next_from) != std::string_view::npos) return std::nullopt;
  return first;
}

Result<ClaudeEditPlace> claude_edit_prepare(std::string_view html, std::string_view old, std::string_view new_text,
                                            std::optional<std::uint32_t> at) {
  if (old.empty()) return fail(CoreError::claude(ClaudeErrorKind::not_in_note));
  const ClaudeEditModel m = claude_edit_model(html);
  const std::string_view text = m.text;
  std::optional<std::size_t> place;
  // The hint counts characters and is converted to bytes. It can single out one of several equal
  // passages; when the old text is not there, or touches a hidden run, the search below decides.
  if (at && *at <= text_scalar_count(text)) {
    const std::size_t p = claude_chars_prefix_bytes(text, *at);
    if (text.substr(p).starts_with(old) && !touches_hidden(m, p, p + old.size())) place = p;
  }
  if (!place) {
    std::size_t from = 0;
    while (from <= text.size()) {
      const std::size_t p = text.find(old, from);
      if (p == std::string_view::npos) break;
      from = p + std::max<std::size_t>(1, claude_char_length_at(text, p));
      // A match that touches a hidden run is passed over and does not count as a second
      // occurrence.
      if (touches_hidden(m, p, p + old.size())) continue;
      if (place) return fail(CoreError::claude(ClaudeErrorKind::more_than_once));
      place = p;
    }
  }
  if (!place) return fail(CoreError::claude(ClaudeErrorKind::not_in_note));
  const std::size_t a = *place;
  const std::size_t b = a + old.size();
  QUILLORY_TRY(span_check(m, a, b, new_text));
  const std::string_view head = text.substr(0, a);
  const std::string_view tail = text.substr(b);
  // The context is cut to the same 40 characters that the payload reader accepts, and is shorter
  // near either end of the text.
  return ClaudeEditPlace{a, b,
                         std::string(head.substr(head.size() - claude_chars_suffix_bytes(head, kClaudeEditContextChars))),
                         std::string(tail.substr(0, claude_chars_prefix_bytes(tail, kClaudeEditContextChars)))};
}

Result<std::string> claude_edit_apply(std::string_view html, const EditPayload& edit) {
  const ClaudeEditModel m = claude_edit_model(html);
  // The context takes part in the search, so a repeated old text is fine as long as it occurs once
  // with these surroundings.
  const std::string anchor = edit.before + edit.old + edit.after;
  const auto found = claude_anchor_find_once(m.text, anchor);
  if (!found) return fail(CoreError::claude(ClaudeErrorKind::edit_changed));
  const std::size_t a = *found + edit.before.size();
  const std::size_t b = a + edit.old.size();
  // Whatever rule the place now breaks, the caller gets the one kind edit_changed. This check must
  // stay ahead of the translation below, which needs both ends outside the masks.
  if (touches_hidden(m, a, b) || !span_check(m, a, b, edit.new_)) {
    return fail(CoreError::claude(ClaudeErrorKind::edit_changed));
  }
  const BodyEdit splice{to_rendered(a, m.hidden), to_rendered(b, m.hidden), edit.new_};
  auto spliced = body_claude_splice(html, splice, claude_text_render_with_map);
  if (!spliced) return fail(CoreError::claude(ClaudeErrorKind::edit_failed));
  return std::move(*spliced);
}

}  // namespace quillory
