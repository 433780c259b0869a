// The system clipboard through GtkClipboard (the CLIPBOARD selection).
//
// A secret is offered as text plus the target "x-kde-passwordManagerHint"
// with the value "secret", so clipboard managers and histories skip it; it is
// never handed to a clipboard manager for keeping after exit. The program
// holds the only copy of the text it offers; that copy is zeroed once the
// clipboard is cleared or another program takes the clipboard over. Clearing
// tests the text the clipboard holds now, whoever holds it: this program's
// own offer, or the text another program took over (a clipboard manager, or
// the same text copied again). Only that text's owner loses the clipboard;
// any other text is never touched.
//
// Reading asks the clipboard's owner for its targets, then for text
// (UTF8_STRING, else text/plain;charset=utf-8, else whatever text form GTK
// converts) or for a picture (image/png, else image/bmp converted to PNG).
// A text longer than the reading bound allows is too big, and is not copied
// out of GTK's buffer; clearing leaves such a text alone.
//
// Threads: any thread. Every operation runs on the GTK main thread: from
// another thread it is posted there and awaited at most 2 seconds (no answer:
// busy or unreadable); on the main thread itself (the exit path) it runs
// inline, iterating the main context while it waits for an owner's answer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "desktop/platform/clipboard_reader.h"
#include "desktop/platform/shell.h"

namespace quillory::platform::gtk {

class GtkSystemClipboard final : public Clipboard, public ClipboardReader {
 public:
  GtkSystemClipboard();
  ~GtkSystemClipboard() override;
  GtkSystemClipboard(const GtkSystemClipboard&) = delete;
  GtkSystemClipboard& operator=(const GtkSystemClipboard&) = delete;

  bool write_secret_text(std::string_view text) override;
  ClearOutcome clear_if_same(const std::function<bool(std::string_view)>& matches) override;
  ClipboardText read_text() override;
  ClipboardPicture read_picture() override;

  // How long a call from another thread waits for the main thread.
  static constexpr std::chrono::milliseconds kWait{2000};

  struct Held;  // the offered secret, main thread only

 private:
  std::shared_ptr<Held> held_;
};

}  // namespace quillory::platform::gtk
