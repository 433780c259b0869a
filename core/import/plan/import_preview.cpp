/*
 * Turns text files into chunks, each with the outcome a commit would give it, and runs the same
 * matching over a finished plan. import_preview_stream drops repeated paths and passes each file
 * to preview_one, which walks a FileChunkSource twice: first to hash and measure, then, once the
 * hashes are matched with the stored chunks, to hand each chunk to the sink. All files of a
 * preview draw on one shared room, reduced only by files that fit. A file's failure goes to the
 * sink and the next file follows. import_check_plan works from the texts in the plan instead of
 * the files, and there a bad plan or a failed read of the store ends the whole check.
 */
#include "core/import/plan/import_preview.h"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <set>
#include <string_view>

#include "core/export/companion.h"
#include "core/import/chunk_text.h"
#include "core/import/notepad.h"
#include "core/import/plan/file_import_state.h"
#include "core/import/text_file_read.h"
#include "core/io/path_key.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

namespace {

// A file that changed under the preview gets the same code as one that cannot be read, so both
// show the same fixed sentence.
CoreError file_changed() { return CoreError(ErrorCode::import_file); }

// A file's chunks, walked once per pass: by its export companion (held, as
// the companion's check needs the whole text) or by streamed splitting.
class FileChunkSource {
 public:
  static Result<FileChunkSource> open(const Store& store, const std::filesystem::path& path, const std::string& key) {
    FileChunkSource out;
    // Opening comes first because it records the size and time that unchanged() compares with
    // later, and because an unreadable file should fail before its companion is looked for.
    QUILLORY_TRY_ASSIGN(out.file_, import_open_text_file(path));
    std::error_code ec;
    // symlink_status looks at the name itself, so even a link that leads nowhere counts as a
    // companion being there. An error while looking counts as no companion.
    const bool companion = std::filesystem::exists(std::filesystem::symlink_status(export_companion_path(path), ec));
    if (companion) {
      QUILLORY_TRY_ASSIGN(DecodedText decoded, import_read_file_text(path));
      out.companion_ = export_companion_split(path, decoded.text);
      // The encoding is kept as a view and used after `decoded` is gone, so the name it points to
      // has to outlive the decoded text.
      out.encoding_ = decoded.encoding;
      if (out.companion_) return out;
    }
    // A companion that is there but did not match the text is enough for the warning. Without one,
    // the store is asked whether this path was ever written by an export; only then is a missing
    // companion worth a warning.
    bool warn = companion;
    if (!warn) {
      QUILLORY_TRY_ASSIGN(warn, store_read(store, [&](Connection& c) {
                            return core_result(query_row(
                                c, "SELECT EXISTS(SELECT 1 FROM export_files WHERE path = ?1)", {key}, rows::bool0));
                          }));
    }
    if (warn) out.warning_ = std::string(kCompanionWarning);
    return out;
  }

  // Every chunk's text in order; the encoding the file was read in.
  Result<std::string_view> walk(const NotepadSplitter::ChunkSink& visit) const {
    if (companion_) {
      // Each text is copied because the visitor may move from what it gets, and the second pass
      // needs the same texts again.
      for (const std::string& text : *companion_) visit(std::string(text));
      return encoding_;
    }
    // A fresh splitter for each walk, so nothing left over from the first pass can shift the
    // boundaries of the second. Both walks read through the one file opened in open().
    NotepadSplitter splitter(visit);
    QUILLORY_TRY_ASSIGN(const std::string_view encoding,
                        import_stream_file_text(file_, [&](std::string_view text) { splitter.feed(text); }));
    // The end of the text closes a chunk too, and only finish() tells the splitter that no further
    // piece is coming.
    splitter.finish();
    return encoding;
  }

  // Whether the file still has the size and time it had when opened.
  [[nodiscard]] bool unchanged() const {
    // Asks the open descriptor and not the path, so it judges the file that was read even if the
    // name now leads elsewhere. With a companion this is the only check that can notice a change,
    // since both passes then walk the same held texts.
    struct stat st {};
    if (::fstat(file_.fd.get(), &st) != 0) return false;
    // The time is cut down to whole milliseconds before the comparison, as the recorded one is:
    // 12.3456 s becomes 12.345 s. Compared at full precision, an untouched file would look
    // changed.
    const auto since_epoch = std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec};
    return static_cast<std::uint64_t>(st.st_size) == file_.size &&
           Timestamp{std::chrono::floor<std::chrono::milliseconds>(since_epoch)} == file_.mtime;
  }

  [[nodiscard]] const OpenedTextFile& file() const { return file_; }
  // Moves the text out, so it is to be called once for each source.
  std::optional<std::string> take_warning() { return std::move(warning_); }

 private:
  OpenedTextFile file_;
  std::optional<std::vector<std::string>> companion_;
  std::string_view encoding_;
  std::optional<std::string> warning_;
};

PreviewFile failed_file(const std::string& path, const std::string& key, const CoreError& e) {
  PreviewFile f;
  f.path = path;
  f.key = key;
  // The file may not have been opened at all, so there may be no time of its own to show; the
  // current time fills the field.
  f.mtime = time_now_ms();
  f.error = core_error_code_and_message(e);
  // Only the preview's own room refuses a file as input it cannot take, and
  // its sentence says why.
  if (e.code() == ErrorCode::invalid_input) f.error->message = e.detail();
  return f;
}

// One file through the sink; the number of chunks handed on. `room` is what
// the preview may still hold, and shrinks by what this file takes.
Result<std::uint32_t> preview_one(const Store& store, const std::string& path_text, const std::filesystem::path& path,
                                  const std::string& key, const SplitOptions& options, const VaultSession* session,
                                  ImportPreviewSink& sink, std::uint32_t& secret_like, ImportPreviewLimits& room) {
  QUILLORY_TRY_ASSIGN(FileChunkSource source, FileChunkSource::open(store, path, key));

  // Pass one: hashes and sizes only; pass two compares with its plain hashes.
  // Once the file is past the room left, its chunks are no longer kept.
  HashedChunks hashed;
  std::uint64_t text_bytes = 0;
  std::optional<std::string_view> over;
  QUILLORY_TRY_ASSIGN(const std::string_view encoding, source.walk([&](std::string&& text) {
                        // The visitor cannot stop the walk, so after the limit is passed the
                        // remaining chunks are read and ignored.
                        if (over) return;
                        text_bytes += text.size();
                        // The count is tested before the chunk is added and the text after its
                        // bytes are, hence >= here and > below. With room for 5 chunks the fifth
                        // still goes in and the sixth sets `over`; a file that uses the text room
                        // to the last byte also fits.
                        if (hashed.keys.size() >= room.chunks) {
                          over = kPreviewTooManyChunks;
                        } else if (text_bytes > room.text_bytes) {
                          over = kPreviewTooMuchText;
                        } else {
                          hashed.add(NewChunk{text}, session);
                        }
                      }));
  // Returning before the room is reduced leaves all of it to the files that follow. It also means
  // neither subtraction below can wrap, as both amounts are within the room by then.
  if (over) return fail(CoreError::invalid_input(std::string(*over)));
  room.chunks -= static_cast<std::uint32_t>(hashed.keys.size());
  room.text_bytes -= text_bytes;
  // No stack is passed, since in a preview none has been chosen yet; what is known of the path
  // comes back in `remembered`.
  QUILLORY_TRY_ASSIGN(const FileImportState state, store_read(store, [&](Connection& c) {
                        return import_match_file_chunks(c, key, std::nullopt);
                      }));
  QUILLORY_TRY_ASSIGN(const ChunkMatching m, import_match_hashed(state.stored, hashed));
  const ImportCounts counts = import_summarize_file(m.actions, m.alignment);

  PreviewFile f;
  f.companion_warning = source.take_warning();
  f.path = path_text;
  f.key = key;
  if (state.remembered) {
    f.stack_id = state.remembered->id;
    f.stack_archived = state.remembered->archived;
  }
  f.mtime = source.file().mtime;
  f.size = source.file().size;
  f.encoding = std::string(encoding);
  f.unlinked = counts.unlinked;
  f.held_file = counts.held_file;

  // Pass two: each chunk with its outcome, checked against pass one.
  const DateTime now = time_now_local();
  const std::size_t count = hashed.keys.size();
  std::size_t i = 0;
  bool same = true;
  std::uint32_t secrets = 0;
  // What can fail before the second reading has already been done, so an earlier failure reaches
  // the sink as file_failed alone. From here on a failure also has to undo a file that has begun.
  sink.file_begin(f);
  QUILLORY_TRY_ASSIGN(const std::string_view again, source.walk([&](std::string&& text) {
                        if (!same) return;
                        std::string hash = import_plain_chunk_hash(text);
                        // The bound is tested first: a file that grew can give more chunks than
                        // were hashed, and hashes, outcomes and matches are all indexed by i.
                        // After the first difference `same` stays false and nothing more is handed
                        // on.
                        if (i >= count || hash != hashed.keys[i].plain) {
                          same = false;
                          return;
                        }
                        PreviewChunk p;
                        p.ordinal = static_cast<std::uint32_t>(i);
                        p.detection = detect_for_note(text, {}, state.detection, now);
                        p.secret_like = p.detection.hints.secretLike;
                        secrets += static_cast<std::uint32_t>(p.secret_like.size());
                        p.hash = std::move(hash);
                        p.created_at = import_chunk_time(f.mtime, i, count, options.newest_at_top);
                        p.outcome = m.outcomes[i];
                        const ChunkMatch& match = m.alignment.matches[i];
                        p.matched = match.kind == ChunkMatch::Kind::same || match.kind == ChunkMatch::Kind::paired;
                        // `stored` is an index into the stored chunks that is read only for a same
                        // or paired match, so `matched` has to be tested first.
                        p.matched_sealed = p.matched && state.stored[match.stored].sealed;
                        p.note_bytes = import_note_bytes(text);
                        // Moved last, because the hash, the detection and the size above all read
                        // the text.
                        p.text = std::move(text);
                        sink.chunk(std::move(p));
                        ++i;
                      }));
  // i != count catches a file that became shorter, whose chunks so far all agreed. file_end comes
  // only after this test, so a sink may treat it as the word that the file is whole.
  if (!same || i != count || again != encoding || !source.unchanged()) return fail(file_changed());
  sink.file_end();
  // Added on success only, so the secrets found in a file that failed halfway do not reach the
  // totals.
  secret_like += secrets;
  return static_cast<std::uint32_t>(count);
}

// Gathers a streamed preview whole.
class GatheringSink final : public ImportPreviewSink {
 public:
  explicit GatheringSink(ImportPreview& out) : out_(out) {}
  void file_begin(const PreviewFile& header) override {
    out_.files.push_back(header);
    open_ = true;
  }
  void chunk(PreviewChunk&& chunk) override { out_.files.back().chunks.push_back(std::move(chunk)); }
  void file_end() override { open_ = false; }
  void file_failed(const PreviewFile& file) override {
    // Only a file that had begun has an entry to take back. Without the flag, a file failing
    // before file_begin would remove the finished file before it.
    if (open_) out_.files.pop_back();
    open_ = false;
    out_.files.push_back(file);
  }

 private:
  ImportPreview& out_;
  bool open_ = false;
};

}  // namespace

std::vector<NewChunk> import_new_chunks(const PlannedFile& file) {
  std::vector<NewChunk> out;
  out.reserve(file.chunks.size());
  // The values are given by position, so their order has to follow the fields of NewChunk.
  for (const PlannedChunk& c : file.chunks) out.push_back(NewChunk{c.text, c.skip, c.vault, c.import_anyway});
  return out;
}

ImportPreviewTotals import_preview_stream(const Store& store, const std::vector<std::string>& paths,
                                          const SplitOptions& options, const VaultSession* session,
                                          const ImportProgressSink& progress, ImportPreviewSink& sink,
                                          std::span<const std::filesystem::path> open_at,
                                          const ImportPreviewLimits& limits) {
  // The path is a reference into `paths`, which the caller keeps alive for the whole call.
  struct File {
    const std::string& path;
    std::filesystem::path open;
    std::string key;
  };
  std::vector<File> files;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string key = file_path_key(paths[i]);
    if (!seen.insert(key).second) continue;
    // Indexed by the place in `paths` and not in `files`, so the two lists stay in step when a
    // repeat is dropped: with a, a again and b, b becomes files[1] but is opened at open_at[2].
    files.push_back(File{paths[i], i < open_at.size() ? open_at[i] : std::filesystem::path(paths[i]), std::move(key)});
  }
  ImportPreviewTotals out;
  ImportPreviewLimits room = limits;
  const auto count = static_cast<std::uint32_t>(files.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& [path, open, key] = files[i];
    if (progress) progress(ImportProgress{i, count, path, 0, 0});
    std::uint32_t secret_like = 0;
    std::uint32_t n = 0;
    if (auto done = preview_one(store, path, open, key, options, session, sink, secret_like, room)) {
      n = *done;
      out.total_chunks += n;
      out.secret_like += secret_like;
    } else {
      sink.file_failed(failed_file(path, key, done.error()));
    }
    // Sent for a failed file as well, with 0 chunks, so each file closes with an event.
    if (progress) progress(ImportProgress{i, count, path, n, n});
  }
  return out;
}

ImportPreview import_preview_files(const Store& store, const std::vector<std::string>& paths,
                                   const SplitOptions& options, const VaultSession* session,
                                   const ImportProgressSink& progress, const ImportPreviewLimits& limits) {
  ImportPreview out;
  GatheringSink sink(out);
  const ImportPreviewTotals totals = import_preview_stream(store, paths, options, session, progress, sink, {}, limits);
  out.total_chunks = totals.total_chunks;
  out.secret_like = totals.secret_like;
  return out;
}

Result<std::vector<std::string>> import_validate_plan(const ImportPlan& plan) {
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const PlannedFile& f : plan.files) {
    std::string key = file_path_key(f.path);
    if (!seen.insert(key).second) return fail(CoreError::invalid_input(f.path + " is in this plan twice"));
    // Equal has_value() results mean both are set or neither is, so one test covers both mistakes.
    if (f.stack_id.has_value() == f.new_stack.has_value()) {
      return fail(CoreError::invalid_input(f.path + " has to name one stack, an existing one or a new one"));
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

Result<ImportCheck> import_check_plan(const Store& store, const ImportPlan& plan, const VaultSession* session) {
  QUILLORY_TRY_ASSIGN(const std::vector<std::string> keys, import_validate_plan(plan));
  ImportCheck out;
  const DateTime now = time_now_local();
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    const PlannedFile& file = plan.files[i];
    // Here the stack named in the plan is passed along, unlike in the preview; it is empty when
    // the file names a new stack.
    QUILLORY_TRY_ASSIGN(const FileImportState state, store_read(store, [&](Connection& c) {
                          return import_match_file_chunks(c, keys[i], file.stack_id);
                        }));
    const std::vector<NewChunk> fresh = import_new_chunks(file);
    QUILLORY_TRY_ASSIGN(const ChunkMatching m, import_match_chunks(state.stored, fresh, session));
    CheckFile f;
    f.path = file.path;
    f.key = keys[i];
    if (state.remembered) {
      f.stack_id = state.remembered->id;
      f.stack_archived = state.remembered->archived;
    }
    // The refusal is noted and the work goes on, so the user still sees the counts and chunks of a
    // file whose stack has to be changed.
    if (auto choice = import_check_stack_choice(file, state); !choice) {
      f.refusal = core_error_code_and_message(choice.error());
    }
    f.counts = import_summarize_file(m.actions, m.alignment);
    const std::vector<Timestamp> times = import_chunk_times(file.mtime, fresh.size(), file.newest_at_top);
    // One index serves for the planned chunks, their times, outcomes and matches, which are all in
    // plan order. Skipped chunks are listed too, so ordinals agree with the plan.
    for (std::size_t j = 0; j < fresh.size(); ++j) {
      CheckChunk c;
      c.ordinal = static_cast<std::uint32_t>(j);
      c.created_at = times[j];
      c.outcome = m.outcomes[j];
      c.detection = detect_for_note(fresh[j].text, {}, state.detection, now);
      c.secret_like = c.detection.hints.secretLike;
      const ChunkMatch& match = m.alignment.matches[j];
      c.matched = match.kind == ChunkMatch::Kind::same || match.kind == ChunkMatch::Kind::paired;
      c.matched_sealed = c.matched && state.stored[match.stored].sealed;
      c.note_bytes = import_note_bytes(fresh[j].text);
      f.chunks.push_back(std::move(c));
    }
    out.files.push_back(std::move(f));
  }
  return out;
}

}  // namespace quillory
