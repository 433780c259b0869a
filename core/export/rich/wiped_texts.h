// Pieces of exported text, zeroed when dropped, joined into one buffer of
// exactly the needed size: a buffer grown by appending would leave copies of
// the content behind in freed memory. One owner, one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"

namespace quillory {

struct WipedTexts {
  std::vector<std::string> items;

  WipedTexts() = default;
  WipedTexts(const WipedTexts&) = delete;
  WipedTexts& operator=(const WipedTexts&) = delete;
  ~WipedTexts() {
    for (std::string& s : items) secret_wipe(s);
  }

  // head, the items with `separator` between them, tail.
  [[nodiscard]] std::string join(std::string_view head, std::string_view separator, std::string_view tail) const {
    std::size_t size = head.size() + tail.size();
    for (const std::string& s : items) size += s.size() + separator.size();
    std::string out;
    out.reserve(size);
    out += head;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += separator;
      out += items[i];
    }
    out += tail;
    return out;
  }
};

}  // namespace quillory
