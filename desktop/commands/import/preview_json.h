// The page's answer to an import preview, written as the core hands on each
// file and chunk, so the preview's chunks are held only as this JSON text.
// The text is the same as the whole ImportPreview's JSON form.
//
//   PreviewJsonSink sink;
//   const ImportPreviewTotals t = import_preview_stream(store, paths, opts, session, progress, sink);
//   PreviewJson answer = sink.finish(t);
//
// Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <string>

#include "core/import/plan/import_preview.h"
#include "core/json/json_writer.h"

namespace quillory::desktop {

// JSON text that is already the answer's value.
struct PreviewJson {
  std::string text;
};
void json_write(JsonWriter& w, const PreviewJson& v);

class PreviewJsonSink final : public ImportPreviewSink {
 public:
  PreviewJsonSink();
  void file_begin(const PreviewFile& header) override;
  void chunk(PreviewChunk&& chunk) override;
  void file_end() override;
  void file_failed(const PreviewFile& file) override;
  [[nodiscard]] PreviewJson finish(const ImportPreviewTotals& totals);

 private:
  std::string out_;
  std::string file_tail_;    // what closes the open file after its chunks
  std::size_t file_mark_ = 0;  // where the open file began
  std::size_t files_ = 0;
  std::size_t chunks_ = 0;  // of the open file
  bool open_ = false;
};

}  // namespace quillory::desktop
