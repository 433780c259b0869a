/*
 * Looks up embedded files and document hashes by key and unpacks file contents on request. Files
 * are stored as Brotli streams, and each `get` decodes again into a new buffer that the caller
 * owns. Both lists must be sorted by key, because lookup is a binary search.
 */
#include "desktop/app_context/embedded_assets.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace quillory::app_context {
namespace {

template <class T>
const T* find_by_key(std::span<const T> list, std::string_view key) {
  // Gives the first entry not below the key, which may be a larger one or the end, hence the
  // equality check.
  auto it = std::lower_bound(list.begin(), list.end(), key, [](const T& e, std::string_view k) { return e.key < k; });
  return it != list.end() && it->key == key ? &*it : nullptr;
}

}  // namespace

const AssetFile* EmbeddedAssets::find(std::string_view key) const { return find_by_key(files_, key); }

// Nothing is returned both for an unknown key and for a stream that fails to decode; `find` tells
// the two apart.
std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  const AssetFile* file = find(key);
  if (file == nullptr) return std::nullopt;
  return brotli_decode({file->data, file->size});
}

// An unknown document and one without hashes both give an empty span.
std::span<const std::string_view> EmbeddedAssets::document_hashes(std::string_view key) const {
  const DocumentHashes* doc = find_by_key(documents_, key);
  return doc == nullptr ? std::span<const std::string_view>{} : doc->hashes;
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  // The first size is a guess of four times the input, at least 4096 bytes. A 2000-byte stream
  // starts with 8000 and grows to 16000 if needed.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size() * 4, 4096));
  std::size_t in_left = stream.size();
  const std::uint8_t* in = stream.data();
  std::size_t produced = 0;
  for (;;) {
    std::size_t out_left = out.size() - produced;
    // Recomputed on every round because growing the vector can move its storage. The decoder keeps
    // its place in the input through `in` and `in_left`.
    std::uint8_t* next_out = out.data() + produced;
    auto result = BrotliDecoderDecompressStream(state.get(), &in_left, &in, &out_left, &next_out, nullptr);
    produced = out.size() - out_left;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (in_left != 0) return std::nullopt;  // bytes after the stream's end
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      default:  // an error, or input that ends before the stream does
        return std::nullopt;
    }
  }
}

}  // namespace quillory::app_context
