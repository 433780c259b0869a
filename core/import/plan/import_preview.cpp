#include "core/import/plan/import_preview.h"

#include <set>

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

struct FileChunks {
  std::vector<SplitChunk> chunks;
  std::optional<std::string> warning;
};

Result<FileChunks> split_file(const Store& store, const std::filesystem::path& path, const std::string& key,
                              const std::string& text, Timestamp mtime, bool newest_at_top) {
  FileChunks out;
  if (auto notes = export_companion_split(path, text)) {
    const std::vector<Timestamp> times = import_chunk_times(mtime, notes->size(), newest_at_top);
    for (std::uint32_t i = 0; i < notes->size(); ++i) {
      std::string hash = import_plain_chunk_hash((*notes)[i]);
      out.chunks.push_back(SplitChunk{std::move((*notes)[i]), std::move(hash), times[i], i});
    }
    return out;
  }
  std::error_code ec;
  bool warn = std::filesystem::exists(std::filesystem::symlink_status(export_companion_path(path), ec));
  if (!warn) {
    QUILLORY_TRY_ASSIGN(warn, store_read(store, [&](Connection& c) {
                          return core_result(query_row(c, "SELECT EXISTS(SELECT 1 FROM export_files WHERE path = ?1)",
                                                       {key}, rows::bool0));
                        }));
  }
  if (warn) out.warning = std::string(kCompanionWarning);
  out.chunks = notepad_split(text, mtime, newest_at_top);
  return out;
}

PreviewFile failed_file(const std::string& path, const std::string& key, const CoreError& e) {
  PreviewFile f;
  f.path = path;
  f.key = key;
  f.mtime = time_now_ms();
  f.error = core_error_code_and_message(e);
  return f;
}

Result<PreviewFile> preview_one(const Store& store, const std::string& path_text, const std::string& key,
                                const SplitOptions& options, const VaultSession* session,
                                std::uint32_t& secret_like) {
  const std::filesystem::path path(path_text);
  QUILLORY_TRY_ASSIGN(const OpenedTextFile opened, import_open_text_file(path));
  QUILLORY_TRY_ASSIGN(DecodedText decoded, import_read_file_text(path));
  QUILLORY_TRY_ASSIGN(FileChunks split, split_file(store, path, key, decoded.text, opened.mtime, options.newest_at_top));
  decoded.text.clear();
  QUILLORY_TRY_ASSIGN(const FileImportState state, store_read(store, [&](Connection& c) {
                        return import_match_file_chunks(c, key, std::nullopt);
                      }));
  std::vector<NewChunk> fresh;
  fresh.reserve(split.chunks.size());
  for (const SplitChunk& c : split.chunks) fresh.push_back(NewChunk{c.text});
  QUILLORY_TRY_ASSIGN(const ChunkMatching m, import_match_chunks(state.stored, fresh, session));
  const ImportCounts counts = import_summarize_file(m.actions, m.alignment);

  PreviewFile f;
  f.companion_warning = std::move(split.warning);
  f.path = path_text;
  f.key = key;
  if (state.remembered) {
    f.stack_id = state.remembered->id;
    f.stack_archived = state.remembered->archived;
  }
  f.mtime = opened.mtime;
  f.size = opened.size;
  f.encoding = std::string(decoded.encoding);
  f.unlinked = counts.unlinked;
  f.held_file = counts.held_file;
  const DateTime now = time_now_local();
  for (std::size_t i = 0; i < split.chunks.size(); ++i) {
    SplitChunk& c = split.chunks[i];
    PreviewChunk p;
    p.ordinal = c.ordinal;
    p.detection = detect_for_note(c.text, {}, state.detection, now);
    p.secret_like = p.detection.hints.secretLike;
    secret_like += static_cast<std::uint32_t>(p.secret_like.size());
    p.hash = std::move(c.hash);
    p.created_at = c.created_at;
    p.outcome = m.outcomes[i];
    const ChunkMatch& match = m.alignment.matches[i];
    p.matched = match.kind == ChunkMatch::Kind::same || match.kind == ChunkMatch::Kind::paired;
    p.matched_sealed = p.matched && state.stored[match.stored].sealed;
    p.note_bytes = import_note_bytes(c.text);
    p.text = std::move(c.text);
    f.chunks.push_back(std::move(p));
  }
  return f;
}

}  // namespace

std::vector<NewChunk> import_new_chunks(const PlannedFile& file) {
  std::vector<NewChunk> out;
  out.reserve(file.chunks.size());
  for (const PlannedChunk& c : file.chunks) out.push_back(NewChunk{c.text, c.skip, c.vault, c.import_anyway});
  return out;
}

ImportPreview import_preview_files(const Store& store, const std::vector<std::string>& paths,
                                   const SplitOptions& options, const VaultSession* session,
                                   const ImportProgressSink& progress) {
  std::vector<std::pair<std::string, std::string>> files;  // path, key
  std::set<std::string> seen;
  for (const std::string& p : paths) {
    std::string key = file_path_key(p);
    if (seen.insert(key).second) files.emplace_back(p, std::move(key));
  }
  ImportPreview out;
  const auto count = static_cast<std::uint32_t>(files.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& [path, key] = files[i];
    if (progress) progress(ImportProgress{i, count, path, 0, 0});
    std::uint32_t secret_like = 0;
    auto file = preview_one(store, path, key, options, session, secret_like);
    PreviewFile f = file ? std::move(*file) : failed_file(path, key, file.error());
    const auto n = static_cast<std::uint32_t>(f.chunks.size());
    out.total_chunks += n;
    out.secret_like += secret_like;
    out.files.push_back(std::move(f));
    if (progress) progress(ImportProgress{i, count, path, n, n});
  }
  return out;
}

Result<std::vector<std::string>> import_validate_plan(const ImportPlan& plan) {
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const PlannedFile& f : plan.files) {
    std::string key = file_path_key(f.path);
    if (!seen.insert(key).second) return fail(CoreError::invalid_input(f.path + " is in this plan twice"));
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
    if (auto choice = import_check_stack_choice(file, state); !choice) {
      f.refusal = core_error_code_and_message(choice.error());
    }
    f.counts = import_summarize_file(m.actions, m.alignment);
    const std::vector<Timestamp> times = import_chunk_times(file.mtime, fresh.size(), file.newest_at_top);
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
