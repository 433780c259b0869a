// Reading the in-memory clipboard (headless_shell.h) as paste to pop does:
// its text by the same bound and UTF-8 rule as the real clipboard, and a
// picture the test places. A text or picture outcome may be forced instead
// (an unreadable clipboard, too big a picture).
//
// Threads: every member may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "desktop/platform/clipboard_reader.h"
#include "desktop/platform/headless/headless_shell.h"

namespace quillory::platform {

class HeadlessClipboardReader final : public ClipboardReader {
 public:
  explicit HeadlessClipboardReader(std::shared_ptr<HeadlessClipboard> clipboard) : clipboard_(std::move(clipboard)) {}

  // The clipboard holds this picture besides its text (none: no picture).
  void set_picture(std::optional<ClipboardPicture> picture);
  // The next reads answer this text outcome whatever the clipboard holds.
  void force_text(std::optional<ClipboardText::Kind> kind);

  ClipboardText read_text() override;
  ClipboardPicture read_picture() override;

 private:
  std::shared_ptr<HeadlessClipboard> clipboard_;
  std::mutex mutex_;
  std::optional<ClipboardPicture> picture_;
  std::optional<ClipboardText::Kind> forced_;
};

}  // namespace quillory::platform
