/*
 * Checks that a preview streamed through PreviewJsonSink gives the same text as serialising the
 * whole ImportPreview at once. One run mixes a completed file, a file that fails midway and a file
 * without chunks, because commas and rollback depend on what came before.
 */
#include "desktop/commands/import/preview_json.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "desktop/payloads/answers/import_export_answers.h"

namespace quillory::desktop {
namespace {

PreviewChunk chunk(std::uint32_t ordinal, std::string text) {
  PreviewChunk c;
  c.ordinal = ordinal;
  c.text = std::move(text);
  c.hash = "h" + std::to_string(ordinal);
  c.outcome = ChunkOutcome::update;
  c.note_bytes = 7;
  return c;
}

// Streamed, the answer is the text the whole preview would give, with a file
// that failed after some of its chunks leaving only its error.
TEST(PreviewJsonSink, WritesWhatTheWholePreviewWouldGive) {
  PreviewFile good;
  good.companion_warning = "check";
  // The path contains the very marker the sink searches for; JSON escapes its quotes, so the cut
  // still lands on the real chunk list.
  good.path = "/a/\"chunks\":[].txt";
  good.key = "/a/k";
  good.encoding = "utf-8";
  good.unlinked = 2;
  PreviewFile broken = good;
  broken.path = "/b.txt";
  PreviewFile failed;
  failed.path = "/b.txt";
  failed.error = ErrorInfo{"import_file", "no", std::nullopt};
  PreviewFile empty = good;
  empty.path = "/c.txt";

  PreviewJsonSink sink;
  sink.file_begin(good);
  sink.chunk(chunk(0, "one"));
  sink.chunk(chunk(1, "two \"quoted\""));
  sink.file_end();
  sink.file_begin(broken);
  sink.chunk(chunk(0, "dropped"));
  // Failing here must undo the header, the chunk and the comma before them, then write the comma
  // again ahead of the error entry.
  sink.file_failed(failed);
  sink.file_begin(empty);
  sink.file_end();
  // The sink copies these totals and does not count chunks itself.
  const PreviewJson streamed = sink.finish(ImportPreviewTotals{2, 3});

  ImportPreview whole;
  whole.files = {good, failed, empty};
  whole.files[0].chunks = {chunk(0, "one"), chunk(1, "two \"quoted\"")};
  whole.total_chunks = 2;
  whole.secret_like = 3;
  EXPECT_EQ(streamed.text, json_to_string(whole));
  EXPECT_EQ(json_to_string(PreviewJsonSink().finish({})), json_to_string(ImportPreview{}));
}

}  // namespace
}  // namespace quillory::desktop
