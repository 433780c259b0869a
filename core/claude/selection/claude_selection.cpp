#include "core/claude/selection/claude_selection.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/claude/claude_text.h"
#include "core/claude/tools/claude_visibility.h"
#include "core/detection/secret_like.h"
#include "core/errors/try.h"
#include "core/settings/general_settings.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr std::string_view kMainWindowClosed =
    "Quillory's main window is closed, so nothing is selected. Open Quillory, select the text in a note, then ask "
    "again.";
constexpr std::string_view kNothingSelected =
    "Nothing is selected in a note Claude can see. Select the text in a note in Quillory, then ask again.";
constexpr std::string_view kSecretNote = "The selection is in a Secret note, and Claude can't read a Secret note.";
constexpr std::string_view kTouchesHidden =
    "The selection touches a hidden value (\u2022\u2022\u2022\u2022), which Claude can't read. Select the text "
    "around it instead.";

constexpr std::string_view kNoteRow =
    "SELECT s.name, n.kind, CASE WHEN " QUILLORY_CLAUDE_TEXT_READY " THEN b.claude_text END, CASE WHEN "
    QUILLORY_CLAUDE_TEXT_READY " THEN NULL ELSE b.html END FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN "
    "bodies b ON b.note_id = n.id WHERE n.id = ?2 AND " QUILLORY_CLAUDE_NOTE_VISIBLE;

ClaudeSelectionAnswer message(std::string_view sentence) { return ClaudeSelectionMessage{std::string(sentence)}; }

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string without(std::string text, std::string_view marker) {
  if (auto at = text.find(marker); at != std::string::npos) text.erase(at, marker.size());
  return text;
}

// The page's marking, worked out without the store.
struct Marked {
  enum class State : std::uint8_t { unusable, empty, hidden, good } state = State::unusable;
  std::string masked;  // the page's view of the note's Claude-visible text
  std::size_t start = 0;
  std::size_t end = 0;
};

std::size_t masked_position(std::size_t p, const std::vector<ByteRange>& spans, bool is_end) {
  std::ptrdiff_t shift = 0;
  for (const auto& [s, e] : spans) {
    if (p <= s) break;
    if (p < e) return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(is_end ? s + kClaudeHidden.size() : s) + shift);
    shift += static_cast<std::ptrdiff_t>(kClaudeHidden.size()) - static_cast<std::ptrdiff_t>(e - s);
  }
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + shift);
}

bool overlaps_bullet_run(std::string_view text, std::size_t a, std::size_t b) {
  return std::ranges::any_of(claude_text_hidden_runs(text), [&](const Span& r) { return a < r.end && r.start < b; });
}

Marked work_out(std::string_view html) {
  Marked out;
  if (count_of(html, kSelectionStart) != 1 || count_of(html, kSelectionEnd) != 1 ||
      html.find(kSelectionEnd) < html.find(kSelectionStart)) {
    return out;
  }
  const std::string plain = without(without(std::string(html), kSelectionStart), kSelectionEnd);
  const std::string rendered = body_claude_render_text(plain);
  const auto spans = detect_secret_like_spans(rendered);
  out.masked = claude_text_mask_spans(rendered, spans);

  const std::string marked = body_claude_render_marked(html);
  const std::size_t p = marked.find(kSelectionStart);
  const std::size_t q = marked.find(kSelectionEnd);
  if (p == std::string::npos || q == std::string::npos || q < p ||
      without(without(marked, kSelectionStart), kSelectionEnd) != rendered) {
    out.state = Marked::State::hidden;
    return out;
  }
  const std::size_t a = p;
  const std::size_t b = q - kSelectionStart.size();
  if (a == b) {
    out.state = Marked::State::empty;
    return out;
  }
  out.start = masked_position(a, spans, false);
  out.end = masked_position(b, spans, true);
  out.state = overlaps_bullet_run(out.masked, out.start, out.end) ? Marked::State::hidden : Marked::State::good;
  return out;
}

struct NoteRow {
  std::string stack;
  Kind kind = Kind::note;
  std::optional<std::string> ready_text;
  std::optional<std::string> html;
};

}  // namespace

Result<ClaudeSelectionAnswer> claude_read_selection(const Store& store, const SelectionInput& input) {
  if (std::holds_alternative<NoMainWindow>(input)) return message(kMainWindowClosed);
  if (std::holds_alternative<NoSelection>(input)) return message(kNothingSelected);
  const auto& selection = std::get<MarkedSelection>(input);
  const Marked marked = work_out(selection.html);

  bool connected = false;
  std::optional<NoteRow> row;
  QUILLORY_TRY(store_read(store, [&](Connection& conn) -> Status {
    QUILLORY_TRY_ASSIGN(connected, claude_connection_enabled(conn));
    QUILLORY_TRY_ASSIGN(row, absent_if_no_row(query_row(conn, kNoteRow, {kClaudeMaskVersion, selection.note_id},
                                                        [](const Row& r) -> SqlResult<NoteRow> {
                                                          NoteRow out;
                                                          QUILLORY_TRY_ASSIGN(out.stack, r.text(0));
                                                          QUILLORY_TRY_ASSIGN(out.kind, column_kind(r, 1));
                                                          QUILLORY_TRY_ASSIGN(out.ready_text, r.opt_text(2));
                                                          QUILLORY_TRY_ASSIGN(out.html, r.opt_text(3));
                                                          return out;
                                                        })));
    return {};
  }));
  if (!connected) return fail(CoreError::claude(ClaudeErrorKind::connection_off));
  if (!row) return message(kNothingSelected);
  if (row->kind == Kind::secret) return message(kSecretNote);
  if (marked.state == Marked::State::unusable) return message(kNothingSelected);
  const std::string current = row->ready_text ? *row->ready_text : body_claude_text(row->html.value_or("")).text;
  if (current != marked.masked) return fail(CoreError::claude(ClaudeErrorKind::note_changed));
  if (marked.state == Marked::State::empty) return message(kNothingSelected);
  if (marked.state == Marked::State::hidden) return message(kTouchesHidden);
  const std::size_t before = text_scalar_count(std::string_view(marked.masked).substr(0, marked.start));
  const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(before, std::numeric_limits<std::uint32_t>::max()));
  return ClaudeSelectionAnswer(ClaudeSelection{selection.note_id, row->stack,
                                               marked.masked.substr(marked.start, marked.end - marked.start), at});
}

}  // namespace quillory
