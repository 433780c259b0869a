#include "core/import/plan/import_commit.h"

#include <chrono>
#include <map>
#include <sys/stat.h>

#include "core/attachments/attachment_files.h"
#include "core/backup/snapshot_taking.h"
#include "core/body/plain_text.h"
#include "core/import/chunk_text.h"
#include "core/import/matching.h"
#include "core/import/plan/file_import_state.h"
#include "core/notes/note_create.h"
#include "core/notes/note_update.h"
#include "core/settings/settings_reads.h"
#include "core/store/notes/import_file_rows.h"
#include "core/store/stacks/stack_writes.h"
#include "core/text/unicode.h"
#include "core/vault/labels/vault_label_suggest.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_seal.h"

namespace quillory {

namespace {

constexpr std::uint32_t kProgressEvery = 50;
constexpr auto kProgressAtLeast = std::chrono::milliseconds(250);

using NewStacks = std::map<std::string, std::string>;  // trimmed name -> id made by this commit

struct FileOutcome {
  ImportFileResult result;
  std::uint32_t sealed_existing = 0;
  std::optional<std::string> created_stack;
};

// A file's chunks as hashed from the source, and whether any is to be sealed.
struct FileDigest {
  HashedChunks hashed;
  bool seal = false;
  [[nodiscard]] std::uint32_t count() const { return static_cast<std::uint32_t>(hashed.chunks.size()); }
};

Result<FileDigest> digest_of(const ImportChunkSource& source, std::size_t file, const VaultSession* session,
                             const ChunkHashedSink& hashed) {
  FileDigest d;
  QUILLORY_TRY(source.walk(file, [&](const PlannedChunk& c) -> Status {
    d.hashed.add(NewChunk{c.text, c.skip, c.vault, c.import_anyway}, session);
    d.seal = d.seal || (!c.skip && c.vault);
    if (hashed) hashed(d.count());
    return {};
  }));
  return d;
}

// A plan's own chunks as a source.
class PlanChunks final : public ImportChunkSource {
 public:
  explicit PlanChunks(const ImportPlan& plan) : plan_(plan) {}
  Status walk(std::size_t file, const Visit& visit) const override {
    for (const PlannedChunk& c : plan_.files[file].chunks) QUILLORY_TRY(visit(c));
    return {};
  }

 private:
  const ImportPlan& plan_;
};

// The Vault must be set up and unlocked with its current key.
Status vault_gate(const Store& store, const VaultSession* session) {
  if (session != nullptr) {
    return store_read(store, [&](Connection& c) { return vault_current_key_id(c, *session); });
  }
  QUILLORY_TRY_ASSIGN(const bool set_up, store_read(store, [](Connection& c) { return vault_header_exists(c); }));
  return fail(CoreError(set_up ? ErrorCode::vault_locked : ErrorCode::vault_not_set_up));
}

// Hashed again rather than kept from the matching: holding every chunk's
// hashes through the write would cost more memory than hashing costs time.
Result<std::string> hash_for(const PlannedChunk& chunk, const VaultSession* session) {
  if (!chunk.vault) return import_plain_chunk_hash(chunk.text);
  if (session == nullptr) return fail(CoreError(ErrorCode::vault_locked));
  return import_keyed_chunk_hash(*session, chunk.text);
}

// Progress within one file: every 50 chunks written, or sooner when 250 ms
// pass without an event (slow chunks, hashing before the first write).
class ProgressPacer {
 public:
  ProgressPacer(const ImportProgressSink& sink, std::uint32_t file_index, std::uint32_t file_count,
                const std::string& path, std::uint32_t total)
      : sink_(sink), file_index_(file_index), file_count_(file_count), path_(path), total_(total) {}

  ChunkHashedSink while_hashing() {
    if (!sink_) return {};
    return [this](std::uint32_t) { if_quiet(0); };
  }

  void written(std::uint32_t done) {
    if (sink_ && (done % kProgressEvery == 0 || due())) now(done);
  }

  void if_quiet(std::uint32_t done) {
    if (sink_ && due()) now(done);
  }

  void now(std::uint32_t done) {
    if (!sink_) return;
    sink_(ImportProgress{file_index_, file_count_, path_, done, total_});
    last_ = std::chrono::steady_clock::now();
  }

 private:
  bool due() const { return std::chrono::steady_clock::now() - last_ >= kProgressAtLeast; }

  const ImportProgressSink& sink_;
  std::uint32_t file_index_;
  std::uint32_t file_count_;
  const std::string& path_;
  std::uint32_t total_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

struct FileWriter {
  Connection& conn;
  const Store& store;
  const VaultSession* session;
  const std::string& key;
  const PlannedFile& file;
  const FileImportState& state;
  PictureFileWork& pictures;

  Status seal(std::string_view note_id, const PlannedChunk& chunk, Timestamp created_at) {
    if (session == nullptr) return fail(CoreError(ErrorCode::vault_locked));
    std::string label;
    if (chunk.vault_label && !text_trim_white_space(*chunk.vault_label).empty()) {
      label = *chunk.vault_label;
    } else {
      label = vault_label_suggest(chunk.text, created_at);
    }
    QUILLORY_TRY(vault_note_into_vault(conn, *session, store.device_id(), store.data_dir(), note_id, label, false,
                                       pictures));
    return {};
  }

  // A stored chunk's row taken again at `pos`; a sealed note keeps its keyed hash.
  Status reattach(const StoredChunk& s, std::optional<std::string> hash, std::uint32_t pos) {
    if (hash && !s.sealed) {
      if (*hash != s.chunk_hash || pos != s.ordinal || s.detached) return import_chunk_row_set(conn, s.id, *hash, pos);
      return {};
    }
    if (pos != s.ordinal || s.detached) return import_chunk_row_move(conn, s.id, pos);
    return {};
  }
};

Result<FileOutcome> commit_file(Connection& conn, const Store& store, const std::string& key, const PlannedFile& file,
                                const ImportChunkSource& source, std::size_t source_file, std::uint32_t total,
                                const VaultSession* session, const NewStacks& new_stacks, Timestamp mtime,
                                std::optional<std::int64_t> size, const ImportProgressSink& progress,
                                std::uint32_t file_index, std::uint32_t file_count, PictureFileWork& pictures) {
  using A = ChunkAction::Kind;
  // Hashing a large file takes seconds: the page still hears from it, at 0 written.
  ProgressPacer pacer{progress, file_index, file_count, file.path, total};
  QUILLORY_TRY_ASSIGN(const FileImportState state, import_match_file_chunks(conn, key, file.stack_id));
  QUILLORY_TRY_ASSIGN(FileDigest digest, digest_of(source, source_file, session, pacer.while_hashing()));
  if (digest.count() != total) return fail(CoreError::internal());
  QUILLORY_TRY_ASSIGN(const ChunkMatching m, import_match_hashed(state.stored, std::move(digest.hashed)));
  std::uint32_t creating = 0;
  for (const ChunkAction& a : m.actions) creating += a.kind == A::create ? 1 : 0;

  FileOutcome out;
  out.result.path = file.path;
  out.result.counts = import_summarize_file(m.actions, m.alignment);
  for (const ChunkAction& a : m.actions) {
    if (a.seal && (a.kind == A::keep || a.kind == A::update)) ++out.sealed_existing;
    if (a.kind == A::oversized && a.stored) ++out.sealed_existing;
  }

  // The target stack.
  QUILLORY_TRY(import_check_stack_choice(file, state));
  std::string stack_id;
  if (file.stack_id) {
    stack_id = *file.stack_id;
    if (state.requested && state.requested->archived) {
      QUILLORY_TRY(store_stack_unarchive(conn, stack_id));
      out.result.stack_unarchived = true;
    }
  } else {
    const std::string name(text_trim_white_space(file.new_stack->name));
    if (auto it = new_stacks.find(name); it != new_stacks.end()) {
      stack_id = it->second;
    } else if (creating > 0) {
      QUILLORY_TRY_ASSIGN(const Stack made, store_stack_insert(conn, store.device_id(), std::nullopt, *file.new_stack));
      stack_id = made.id;
      out.result.stack_created = true;
      out.created_stack = name;
    } else {
      return out;  // nothing to write anywhere
    }
  }
  out.result.stack_id = stack_id;

  const Timestamp now = time_now_ms();
  QUILLORY_TRY(import_file_upsert(conn, key, mtime, size, now, static_cast<std::int64_t>(total), stack_id));
  FileWriter w{conn, store, session, key, file, state, pictures};
  const TagResolver tags = tag_resolver_ensure_by_name();
  std::uint32_t pos = 0;
  QUILLORY_TRY(source.walk(source_file, [&](const PlannedChunk& chunk) -> Status {
    if (pos >= total) return fail(CoreError::internal());
    const Timestamp created_at = import_chunk_time(file.mtime, pos, total, file.newest_at_top);
    const ChunkAction& a = m.actions[pos];
    const StoredChunk* s = a.stored ? &state.stored[*a.stored] : nullptr;
    switch (a.kind) {
      case A::skip:
      case A::hold: break;
      case A::oversized:
        if (s != nullptr) QUILLORY_TRY(w.seal(s->note_id, chunk, created_at));
        break;
      case A::keep:
      case A::keep_trashed: {
        if (a.kind == A::keep && a.seal) QUILLORY_TRY(w.seal(s->note_id, chunk, created_at));
        std::optional<std::string> hash;
        if (chunk.vault || chunk.import_anyway) {
          QUILLORY_TRY_ASSIGN(hash, hash_for(chunk, session));
        }
        QUILLORY_TRY(w.reattach(*s, hash, pos));
        break;
      }
      case A::update: {
        NotePatch patch;
        patch.html = body_html_from_plain_text(chunk.text);
        QUILLORY_TRY(store_note_update(conn, store.device_id(), s->note_id, patch));
        if (a.seal) QUILLORY_TRY(w.seal(s->note_id, chunk, created_at));
        QUILLORY_TRY_ASSIGN(const std::string hash, hash_for(chunk, session));
        QUILLORY_TRY(w.reattach(*s, hash, pos));
        break;
      }
      case A::create: {
        NewNote note;
        note.html = body_html_from_plain_text(chunk.text);
        note.kind = chunk.kind;
        note.color = chunk.color;
        note.created_at = created_at;
        note.hashtags = true;
        QUILLORY_TRY_ASSIGN(const Note made, store_note_insert(conn, store.device_id(), stack_id, note, tags));
        if (a.seal) QUILLORY_TRY(w.seal(made.id, chunk, created_at));
        QUILLORY_TRY_ASSIGN(const std::string hash, hash_for(chunk, session));
        QUILLORY_TRY(import_chunk_insert(conn, key, hash, pos, made.id));
        break;
      }
    }
    pacer.written(++pos);
    return {};
  }));
  if (pos != total) return fail(CoreError::internal());
  for (const std::uint32_t orphan : m.alignment.orphans) {
    QUILLORY_TRY(import_chunk_detach(conn, state.stored[orphan].id, now));
  }
  pacer.if_quiet(total);  // all written; the file's transaction commits next
  return out;
}

void add(ImportReport& r, const ImportCounts& c) {
  r.created += c.created;
  r.updated += c.updated;
  r.unchanged += c.unchanged;
  r.skipped += c.skipped;
  r.vaulted += c.vaulted;
  r.held += c.held;
  r.held_files += c.held_file ? 1 : 0;
  r.twinned += c.twinned;
  r.trashed += c.trashed;
  r.oversized += c.oversized;
  r.unlinked += c.unlinked;
}

}  // namespace

Result<ImportReport> import_commit_stream(const Store& store, const ImportPlan& plan,
                                          const ImportChunkSource& source, const VaultSession* session,
                                          const ImportProgressSink& progress) {
  const auto file_count = static_cast<std::uint32_t>(plan.files.size());
  std::vector<std::uint32_t> totals;
  std::vector<bool> seals;
  bool sealing = false;
  for (std::uint32_t i = 0; i < file_count; ++i) {
    std::uint32_t n = 0;
    bool seal = false;
    QUILLORY_TRY(source.walk(i, [&](const PlannedChunk& c) -> Status {
      ++n;
      seal = seal || (!c.skip && c.vault);
      return {};
    }));
    totals.push_back(n);
    seals.push_back(seal);
    sealing = sealing || seal;
  }
  if (sealing) QUILLORY_TRY(vault_gate(store, session));
  QUILLORY_TRY_ASSIGN(const std::vector<std::string> keys, import_validate_plan(plan));

  std::uint32_t creating = 0;
  for (std::uint32_t i = 0; i < file_count; ++i) {
    QUILLORY_TRY_ASSIGN(const FileImportState state, store_read(store, [&](Connection& c) {
                          return import_match_file_chunks(c, keys[i], plan.files[i].stack_id);
                        }));
    ProgressPacer pacer{progress, i, file_count, plan.files[i].path, totals[i]};
    QUILLORY_TRY_ASSIGN(FileDigest digest, digest_of(source, i, session, pacer.while_hashing()));
    QUILLORY_TRY_ASSIGN(const ChunkMatching m, import_match_hashed(state.stored, std::move(digest.hashed)));
    for (const ChunkAction& a : m.actions) creating += a.kind == ChunkAction::Kind::create ? 1 : 0;
  }

  ImportReport report;
  if (creating > kImportSnapshotAbove) {
    if (auto settings = store_read_backup_settings(store)) {
      if (auto snap = backup_snapshot_take(store, *settings, "pre-import-")) report.snapshot = snap->id;
    }
  }

  NewStacks new_stacks;
  std::uint32_t sealed_existing = 0;
  for (std::uint32_t i = 0; i < file_count; ++i) {
    const PlannedFile& file = plan.files[i];
    const std::uint32_t chunks = totals[i];
    if (progress) progress(ImportProgress{i, file_count, file.path, 0, chunks});
    auto done = [&]() -> Result<FileOutcome> {
      if (seals[i]) QUILLORY_TRY(vault_gate(store, session));
      Timestamp mtime = file.mtime;
      std::optional<std::int64_t> size;
      struct stat st {};
      if (::stat(file.path.c_str(), &st) == 0) {
        mtime = Timestamp{std::chrono::floor<std::chrono::milliseconds>(std::chrono::seconds{st.st_mtim.tv_sec} +
                                                                         std::chrono::nanoseconds{st.st_mtim.tv_nsec})};
        size = static_cast<std::int64_t>(st.st_size);
      }
      PictureFileWork pictures;
      auto written = store_write(store, [&](Connection& c) {
        return commit_file(c, store, keys[i], file, source, i, chunks, session, new_stacks, mtime, size, progress, i,
                           file_count, pictures);
      });
      if (written) (void)picture_file_work_apply(pictures);
      return written;
    }();
    if (done) {
      add(report, done->result.counts);
      sealed_existing += done->sealed_existing;
      if (done->created_stack) new_stacks.emplace(*done->created_stack, *done->result.stack_id);
      report.files.push_back(std::move(done->result));
    } else {
      report.errors.push_back(ImportFileError{file.path, core_error_code_and_message(done.error()), chunks});
    }
    if (progress) progress(ImportProgress{i, file_count, file.path, chunks, chunks});
  }

  if (sealing) {
    if (auto scrub = store_optimize_and_checkpoint(store); !scrub) return fail(CoreError(ErrorCode::scrub_failed));
  }
  if (sealed_existing > 0) (void)backup_replace_recent(store);
  return report;
}

Result<ImportReport> import_commit_plan(const Store& store, const ImportPlan& plan, const VaultSession* session,
                                        const ImportProgressSink& progress) {
  const PlanChunks source(plan);
  return import_commit_stream(store, plan, source, session, progress);
}

}  // namespace quillory
