/*
 * Answers a text read by the first test that applies: a forced outcome, no text, too big, bad
 * UTF-8, then the text itself. The forced outcome and the picture share one mutex.
 */
#include "desktop/platform/headless/headless_clipboard_reader.h"

#include "core/text/unicode.h"

namespace quillory::platform {

void HeadlessClipboardReader::set_picture(std::optional<ClipboardPicture> picture) {
  std::lock_guard lock(mutex_);
  picture_ = std::move(picture);
}

void HeadlessClipboardReader::force_text(std::optional<ClipboardText::Kind> kind) {
  std::lock_guard lock(mutex_);
  // Stays in force for every later read until none is passed.
  forced_ = kind;
}

ClipboardText HeadlessClipboardReader::read_text() {
  std::lock_guard lock(mutex_);
  if (forced_) return {*forced_, {}};
  auto text = clipboard_->text();
  // A picture without text is no_text; neither of them is empty.
  if (!text) return {picture_ ? ClipboardText::Kind::no_text : ClipboardText::Kind::empty, {}};
  if (!clipboard_text_fits(*text)) return {ClipboardText::Kind::too_big, {}};
  if (!text_utf8_valid(*text)) return {ClipboardText::Kind::unreadable, {}};
  return {ClipboardText::Kind::text, std::move(*text)};
}

ClipboardPicture HeadlessClipboardReader::read_picture() {
  std::lock_guard lock(mutex_);
  if (!picture_) return {ClipboardPicture::Kind::none, {}};
  return *picture_;
}

}  // namespace quillory::platform
