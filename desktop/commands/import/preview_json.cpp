#include "desktop/commands/import/preview_json.h"

#include <string_view>
#include <utility>

#include "core/json/json.h"
#include "desktop/payloads/answers/import_export_answers.h"

namespace quillory::desktop {

namespace {

// A record's JSON written with one list empty, cut around that list: what
// comes before its elements and what comes after them. Strings are written
// with their quotes escaped, so the key with its empty list shows only once.
std::pair<std::string, std::string> around_empty_list(const std::string& json, std::string_view key) {
  const std::string marker = "\"" + std::string(key) + "\":[]";
  const std::size_t at = json.find(marker);
  const std::size_t open = at + marker.size() - 1;  // the ']'
  return {json.substr(0, open), json.substr(open)};
}

}  // namespace

void json_write(JsonWriter& w, const PreviewJson& v) { w.raw(v.text); }

PreviewJsonSink::PreviewJsonSink() { out_ = around_empty_list(json_to_string(ImportPreview{}), "files").first; }

void PreviewJsonSink::file_begin(const PreviewFile& header) {
  file_mark_ = out_.size();
  if (files_ > 0) out_ += ',';
  auto [head, tail] = around_empty_list(json_to_string(header), "chunks");
  out_ += head;
  file_tail_ = std::move(tail);
  chunks_ = 0;
  open_ = true;
}

void PreviewJsonSink::chunk(PreviewChunk&& chunk) {
  if (chunks_++ > 0) out_ += ',';
  out_ += json_to_string(chunk);
}

void PreviewJsonSink::file_end() {
  out_ += file_tail_;
  ++files_;
  open_ = false;
}

void PreviewJsonSink::file_failed(const PreviewFile& file) {
  if (open_) out_.resize(file_mark_);
  open_ = false;
  if (files_ > 0) out_ += ',';
  out_ += json_to_string(file);
  ++files_;
}

PreviewJson PreviewJsonSink::finish(const ImportPreviewTotals& totals) {
  out_ += around_empty_list(json_to_string(ImportPreview{{}, totals.total_chunks, totals.secret_like}), "files").second;
  return PreviewJson{std::move(out_)};
}

}  // namespace quillory::desktop
