// The stored bodies this process has already found in their sanitised form.
//
// Loading prepares every stored body again, and for an ordinary body that
// costs far more than reading it. The sanitiser is a pure function of the
// html and of the answers to its picture questions, so once a body's html
// came back unchanged with every picture kept, the same html will again come
// back unchanged as long as its pictures are still kept. The memo remembers
// such bodies by the SHA-256 of their html, with the pictures they refer to;
// it holds no text of any note.
//
// Thread-safe: one memo serves the process, behind its own lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

using BodyHtmlKey = std::array<std::uint8_t, 32>;

[[nodiscard]] BodyHtmlKey stored_body_memo_key(std::string_view html);

// The pictures of a body known to be in stored form, or none.
[[nodiscard]] std::optional<std::vector<std::string>> stored_body_memo_find(const BodyHtmlKey& key);

// Remembers a body found in stored form with every picture kept.
void stored_body_memo_remember(const BodyHtmlKey& key, std::vector<std::string> picture_refs);

// Entries the memo holds at most; past that it starts afresh.
inline constexpr std::size_t kStoredBodyMemoMaxEntries = 100'000;

}  // namespace quillory
