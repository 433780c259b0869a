/*
 * Turns what is on the clipboard into at most one new note and answers with a kind, which a
 * separate function maps to a sentence. Text is tried first, and a picture is asked for when the
 * reader reports no text. Both paths refuse unusable content before they look up the stack, then
 * meet in one function that writes the note. A step that ends early hands back a finished outcome
 * for its caller to return unchanged.
 */
#include "desktop/paste_pop/paste_pop.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <variant>

#include "core/attachments/attachment_transactions.h"
#include "core/body/plain_text.h"
#include "core/crypto/secret_bytes.h"
#include "core/notes/note_accessors.h"
#include "core/text/unicode.h"
#include "desktop/app/accessors.h"
#include "desktop/app/current_stack.h"
#include "desktop/clipboard/clipboard_secret.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

using Kind = PasteOutcome::Kind;

constexpr std::string_view kLogPaste = "quillory_desktop_lib::paste";
// Limits the HTML body, not the pasted text: 300,000 ampersands grow to 5 bytes each plus 7 for
// the paragraph tags, 1,500,007 bytes, and are refused.
constexpr std::size_t kNoteBodyMax = 1'048'576;

PasteOutcome outcome(Kind kind) { return PasteOutcome{kind, {}}; }

PasteOutcome not_saved(const CommandError& error) {
  if (error.code != "no_store") {
    log_warn(kLogPaste, "paste to pop did not save a note: " + command_error_log_text(error));
  }
  return outcome(Kind::not_saved);
}

// The stack new notes enter; none with the outcome to answer instead.
std::variant<Stack, PasteOutcome> current_stack(AppState& app) {
  // Two layers come back: the outer result fails when the read fails, while the inner optional is
  // empty when the read worked but found no stack.
  auto found = app_read(app, [](const Store& s) { return current_stack_resolve(s); });
  if (!found) return not_saved(found.error());
  if (!*found) return outcome(Kind::no_stack);
  return std::move(**found);
}

PasteOutcome create_note(AppState& app, const Stack& stack, NewNote note, const AreaList& areas) {
  auto made = app_write(app, areas, [&](const Store& s) { return note_create_accessor(s, stack.id, note); });
  // The accessor sees the note by reference, so the wipe has to wait for the write to return; it
  // precedes the error check so that a failed write wipes too.
  secret_wipe(note.html);
  if (!made) return not_saved(made.error());
  return PasteOutcome{Kind::popped, stack.name};
}

PasteOutcome pop_text(AppState& app, std::string_view text) {
  // Trimming serves this test alone; the note keeps the untrimmed text.
  if (text_trim_white_space(text).empty()) return outcome(Kind::empty);
  if (body_html_len_from_plain_text(text) > kNoteBodyMax) return outcome(Kind::too_much_text);
  auto stack = current_stack(app);
  if (auto* answered = std::get_if<PasteOutcome>(&stack)) return std::move(*answered);
  NewNote note;
  note.html = paste_text_to_body_html(text);
  // Hashtags in the text can add tags, hence Area::tags below; the picture path leaves this unset
  // and passes Area::notes alone.
  note.hashtags = true;
  return create_note(app, std::get<Stack>(stack), std::move(note), {Area::notes, Area::tags});
}

// Runs with the clipboard lock held.
PasteOutcome pop_picture(AppState& app, platform::ClipboardReader& clipboard) {
  auto picture = clipboard.read_picture();
  switch (picture.kind) {
    case platform::ClipboardPicture::Kind::picture: break;
    case platform::ClipboardPicture::Kind::none: return outcome(Kind::no_text);
    case platform::ClipboardPicture::Kind::too_big: return outcome(Kind::picture_too_big);
    case platform::ClipboardPicture::Kind::unreadable: return outcome(Kind::unreadable);
  }
  auto stack = current_stack(app);
  if (auto* answered = std::get_if<PasteOutcome>(&stack)) return std::move(*answered);
  // Stored before the note because the body names the attachment by the hash returned here. Bytes
  // the store refuses end the paste with no note made.
  auto stored = app_quiet_write(app, {}, [&](const Store& s) { return attachment_add_accessor(s, picture.png); });
  if (!stored) return not_saved(stored.error());
  NewNote note;
  note.html = "<p><img src=\"attachment://" + stored->hash + "\"></p>";
  return create_note(app, std::get<Stack>(stack), std::move(note), {Area::notes});
}

}  // namespace

PasteOutcome paste_to_pop(AppState& app, platform::ClipboardReader& clipboard) {
  std::unique_lock lock(app.clipboard_mutex);
  auto read = clipboard.read_text();
  switch (read.kind) {
    case platform::ClipboardText::Kind::text: break;
    case platform::ClipboardText::Kind::empty: return outcome(Kind::empty);
    case platform::ClipboardText::Kind::too_big: return outcome(Kind::too_much_text);
    case platform::ClipboardText::Kind::unreadable: return outcome(Kind::unreadable);
    case platform::ClipboardText::Kind::no_text: return pop_picture(app, clipboard);
  }
  // Compared under the lock, since clipboard_clear is shared state guarded by it.
  const bool secret = app.clipboard_clear && clipboard_text_matches(app.clipboard_clear->hash, read.text);
  // Released early so that the text path does its store work without holding up other users of the
  // clipboard.
  lock.unlock();
  PasteOutcome out = secret ? outcome(Kind::vault_secret) : pop_text(app, read.text);
  // Must follow pop_text, which works on a view of this very buffer.
  secret_wipe(read.text);
  return out;
}

std::string paste_outcome_sentence(const PasteOutcome& outcome) {
  switch (outcome.kind) {
    case Kind::popped: return "Popped into " + outcome.stack_name;
    case Kind::vault_secret: return "That's a Vault secret, so it stays in the Vault.";
    case Kind::empty: return "The clipboard is empty. Nothing to pop.";
    case Kind::no_text: return "The clipboard has no text in it. Nothing to pop.";
    case Kind::too_much_text: return "That's too much text for one note, so nothing was popped.";
    case Kind::picture_too_big: return "That picture is too big to pop, so nothing was popped.";
    case Kind::no_stack: return "There's no stack to pop into. Open Quillory and add one.";
    case Kind::unreadable: return "Couldn't read the clipboard. Another app may be using it, so try again.";
    case Kind::not_saved: break;
  }
  return "Couldn't save that. It's still on your clipboard.";
}

}  // namespace quillory::desktop
