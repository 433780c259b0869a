// The page store: every file of the page, each compressed as one Brotli
// stream, with the script hashes that let the page run under its content
// security policy. A generated source (scripts/embed-page) fills it at build
// time; nothing writes to it afterwards.
//
//   const EmbeddedAssets& page = quillory::page_assets::embedded_page();
//   auto html = page.get("/index.html");   // decoded bytes, or none
//
// Keys are absolute page paths ("/index.html", "/assets/App-BPaJh4Tl.js"),
// looked up exactly. `get` decodes the whole file on every call and keeps no
// decoded copy. Threads: read-only; any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillory::app_context {

struct AssetFile {
  std::string_view key;
  const std::uint8_t* data;  // the Brotli stream
  std::size_t size;
};

// The inline-script hashes of one document.
struct DocumentHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

class EmbeddedAssets {
 public:
  // `files` and `documents` sorted by key in byte order.
  constexpr EmbeddedAssets(std::span<const AssetFile> files, std::span<const std::string_view> script_hashes,
                           std::span<const DocumentHashes> documents)
      : files_(files), script_hashes_(script_hashes), documents_(documents) {}

  [[nodiscard]] const AssetFile* find(std::string_view key) const;
  // The decoded bytes; none for an absent key or a stream that does not decode.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // "'sha256-…'" of every module script, added to every document's policy.
  [[nodiscard]] std::span<const std::string_view> script_hashes() const { return script_hashes_; }
  // The inline-script hashes of one document; empty for any other key.
  [[nodiscard]] std::span<const std::string_view> document_hashes(std::string_view key) const;
  [[nodiscard]] std::span<const AssetFile> files() const { return files_; }

 private:
  std::span<const AssetFile> files_;
  std::span<const std::string_view> script_hashes_;
  std::span<const DocumentHashes> documents_;
};

// One whole Brotli stream decoded; none when it is damaged or truncated.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace quillory::app_context
