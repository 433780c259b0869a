#include "core/import/plan/import_commit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <sys/stat.h>

#include "core/attachments/attachment_files.h"
#include "core/attachments/picture_write.h"
#include "core/backup/snapshot_taking.h"
#include "core/body/plain_text.h"
#include "core/ids/ulid.h"
#include "core/import/chunk_text.h"
#include "core/import/matching.h"
#include "core/import/plan/file_import_state.h"
#include "core/notes/import_pending_discard.h"
#include "core/notes/note_create.h"
#include "core/notes/note_update.h"
#include "core/notes/prepared_body.h"
#include "core/settings/settings_reads.h"
#include "core/store/notes/import_file_rows.h"
#include "core/store/notes/import_pending_rows.h"
#include "core/store/notes/note_stamps.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/tags/note_tag_links.h"
#include "core/text/unicode.h"
#include "core/vault/labels/vault_label_suggest.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_seal.h"

namespace quillory {

namespace {

constexpr std::uint32_t kProgressEvery = 50;
constexpr auto kProgressAtLeast = std::chrono::milliseconds(200);
// The write lock a batch of notes written ahead aims to hold, well under what
// a user saving a note meanwhile would notice, and the fewest notes a batch
// holds (so a slow first batch cannot shrink them to nothing).
constexpr auto kBatchLock = std::chrono::milliseconds(100);
constexpr std::size_t kBatchFewest = 32;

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

// Progress within one file: every 50 chunks written, or sooner when 200 ms
// pass without an event (slow chunks, hashing before the first write). While
// notes are written ahead, a keeper thread repeats the last event when the
// writing thread sits in one long statement or COMMIT (a full-text merge, a
// checkpoint) that no event can leave; sends are serialised.
class ProgressPacer {
 public:
  using Clock = std::chrono::steady_clock;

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
    std::lock_guard lock(mutex_);
    send(done);
  }

  // Repeats the last event from the keeper thread, when one is due.
  void repeat_if_quiet() {
    if (!sink_) return;
    std::lock_guard lock(mutex_);
    if (due()) send(done_);
  }

  [[nodiscard]] bool sends() const { return static_cast<bool>(sink_); }

 private:
  void send(std::uint32_t done) {
    sink_(ImportProgress{file_index_, file_count_, path_, done, total_});
    done_ = done;
    last_ = Clock::now().time_since_epoch().count();
  }
  bool due() const { return Clock::now().time_since_epoch().count() - last_ >= kProgressAtLeastTicks; }

  static constexpr Clock::rep kProgressAtLeastTicks =
      std::chrono::duration_cast<Clock::duration>(kProgressAtLeast).count();

  const ImportProgressSink& sink_;
  std::uint32_t file_index_;
  std::uint32_t file_count_;
  const std::string& path_;
  std::uint32_t total_;
  std::mutex mutex_;
  std::uint32_t done_ = 0;  // guarded by mutex_
  std::atomic<Clock::rep> last_ = Clock::now().time_since_epoch().count();
};

// The keeper thread of a pacer while it lives: it looks every 50 ms.
class ProgressKeeper {
 public:
  explicit ProgressKeeper(ProgressPacer& pacer) {
    if (!pacer.sends()) return;
    thread_ = std::jthread([&pacer, this](std::stop_token stop) {
      std::unique_lock lock(mutex_);
      while (!stop.stop_requested()) {
        wake_.wait_for(lock, stop, std::chrono::milliseconds(50), [] { return false; });
        if (!stop.stop_requested()) pacer.repeat_if_quiet();
      }
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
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

// The new notes written ahead of a file's last transaction, under its
// pending mark: every `create` not to be sealed (sealing needs the note
// whole, so those few wait for the last transaction with everything else).
bool written_ahead(const ChunkAction& a) { return a.kind == ChunkAction::Kind::create && !a.seal; }

// A note written ahead whose #hashtags are linked when the file settles: a
// tag made for a note nobody may see yet would show on its own.
struct TaggedAhead {
  std::string note_id;
  std::vector<std::string> names;
  Timestamp stamp;
};

// Writes a file's new notes ahead of its last transaction, in batches whose
// write lock is held for about kBatchLock: each note is finished (body
// sanitised with its Claude-visible text, kind detected, chunk hashed) on
// this thread before its batch takes the lock, and other writers get the
// lock between batches.
class AheadWriter {
 public:
  AheadWriter(const Store& store, const std::string& key, const std::string& stack_id, std::int64_t mark,
              const KindSwitches& switches, ProgressPacer& pacer)
      : store_(store), key_(key), stack_id_(stack_id), mark_(mark), switches_(switches), pacer_(pacer) {}

  Status add(const PlannedChunk& chunk, std::uint32_t pos, Timestamp created_at, const VaultSession* session) {
    if (batch_.empty()) now_ = time_now_local();
    QUILLORY_TRY_ASSIGN(PreparedBody body, body_prepare_plain_text(chunk.text));
    NewNote note;
    note.kind = chunk.kind;
    note.color = chunk.color;
    note.created_at = created_at;
    note.hashtags = true;
    QUILLORY_TRY_ASSIGN(FinishedNote finished, note_finish(note, std::move(body), switches_, now_));
    QUILLORY_TRY_ASSIGN(std::string hash, hash_for(chunk, session));
    batch_.push_back(Ahead{std::move(finished), std::move(hash), pos});
    pacer_.if_quiet(written_);
    if (batch_.size() >= size_) return flush();
    return {};
  }

  Status flush() {
    if (batch_.empty()) return {};
    Clock::duration held{};
    QUILLORY_TRY(store_write_unchecked(store_, [&](Connection& c) -> Status {
      const auto start = Clock::now();
      for (const Ahead& a : batch_) {
        QUILLORY_TRY_ASSIGN(const Timestamp stamp,
                            note_finished_insert(c, store_.device_id(), stack_id_, a.note, mark_));
        QUILLORY_TRY(import_chunk_insert(c, key_, a.hash, a.pos, a.note.id));
        if (!a.note.hashtags.empty()) tagged_.push_back(TaggedAhead{a.note.id, a.note.hashtags, stamp});
        pacer_.written(++written_);
      }
      held = Clock::now() - start;
      return {};
    }));
    size_ = next_size(held);
    batch_.clear();
    return {};
  }

  [[nodiscard]] std::uint32_t written() const { return written_; }
  [[nodiscard]] const std::vector<TaggedAhead>& tagged() const { return tagged_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Ahead {
    FinishedNote note;
    std::string hash;
    std::uint32_t pos;
  };

  // The next batch sized for kBatchLock by how long this one held the lock,
  // growing at most twofold so one quick batch cannot overshoot.
  [[nodiscard]] std::size_t next_size(Clock::duration held) const {
    const double per_note = std::chrono::duration<double>(held).count() / static_cast<double>(batch_.size());
    const double fits = per_note > 0 ? std::chrono::duration<double>(kBatchLock).count() / per_note : 2.0 * size_;
    return std::clamp<std::size_t>(static_cast<std::size_t>(fits), kBatchFewest, std::max(size_ * 2, kBatchFewest));
  }

  const Store& store_;
  const std::string& key_;
  const std::string& stack_id_;
  std::int64_t mark_;
  const KindSwitches& switches_;
  ProgressPacer& pacer_;
  DateTime now_{};
  std::vector<Ahead> batch_;
  std::size_t size_ = kBatchFewest;
  std::uint32_t written_ = 0;
  std::vector<TaggedAhead> tagged_;
};

// A file's work after matching, for its last transaction.
struct FileJob {
  const std::string& key;
  const PlannedFile& file;
  const ImportChunkSource& source;
  std::size_t source_file;
  std::uint32_t total;
  const VaultSession* session;
  Timestamp mtime;
  std::optional<std::int64_t> size;
  // When the named stack was archived as the import began; none when it was active.
  const std::optional<std::string>& archived_at;
};

// A file's counts and the existing notes it seals, from its matching.
void count_actions(FileOutcome& out, const ChunkMatching& m) {
  out.result.counts = import_summarize_file(m.actions, m.alignment);
  out.sealed_existing = 0;
  for (const ChunkAction& a : m.actions) {
    if (a.seal && (a.kind == ChunkAction::Kind::keep || a.kind == ChunkAction::Kind::update)) ++out.sealed_existing;
    if (a.kind == ChunkAction::Kind::oversized && a.stored) ++out.sealed_existing;
  }
}

// The file matched again inside its last transaction, when another writer
// changed the path's notes since the first matching (a note edited, trashed
// or removed meanwhile): the file is written as the store now stands. The
// hashes are those taken before the transaction, so the write lock is never
// held while a file is hashed. The notes written ahead stand only for chunks
// that are still new; should one not be (another import of the same path got
// in between), the file is busy.
struct Rematched {
  FileImportState state;
  ChunkMatching matching;
};

Result<std::optional<Rematched>> match_again(Connection& conn, const FileJob& job, const FileImportState& state,
                                             const HashedChunks& hashed, const ChunkMatching& m, bool wrote_ahead) {
  QUILLORY_TRY_ASSIGN(const bool holds, import_file_state_holds(conn, job.key, job.file.stack_id, state));
  if (holds) return std::optional<Rematched>();
  Rematched again;
  QUILLORY_TRY_ASSIGN(again.state, import_match_file_chunks(conn, job.key, job.file.stack_id));
  QUILLORY_TRY(import_check_stack_choice(job.file, again.state));
  QUILLORY_TRY_ASSIGN(again.matching, import_match_hashed(again.state.stored, hashed));
  for (std::size_t pos = 0; wrote_ahead && pos < m.actions.size(); ++pos) {
    if (written_ahead(m.actions[pos]) && !written_ahead(again.matching.actions[pos])) return fail(CoreError::busy());
  }
  return std::optional<Rematched>(std::move(again));
}

// The file's last transaction: the file matched again when the path's notes
// changed since its matching; then the stack, the file's row, every action
// not written ahead, the orphans, the tags of the notes written ahead, and
// last the pending mark's row, whose going shows those notes at once.
Result<FileOutcome> settle_file(Connection& conn, const Store& store, const FileJob& job,
                                const FileImportState& first_state, const HashedChunks& hashed,
                                const ChunkMatching& first, FileOutcome out, bool make_stack,
                                const std::optional<std::int64_t>& mark, const AheadWriter* ahead,
                                ProgressPacer& pacer, PictureFileWork& pictures) {
  using A = ChunkAction::Kind;
  QUILLORY_TRY_ASSIGN(const std::optional<Rematched> again,
                      match_again(conn, job, first_state, hashed, first, mark.has_value()));
  const FileImportState& state = again ? again->state : first_state;
  const ChunkMatching& m = again ? again->matching : first;
  if (again) {
    count_actions(out, m);
    const bool creates = std::any_of(m.actions.begin(), m.actions.end(),
                                     [](const ChunkAction& a) { return a.kind == A::create; });
    if (make_stack && !creates) {
      out.result.stack_id.reset();  // nothing new is left to make a stack for
      return out;
    }
  }
  const std::string& stack_id = *out.result.stack_id;
  if (job.file.stack_id && job.archived_at) {
    // Only the archiving the import found as it began is undone: a stack the
    // user archives while the import runs stays archived.
    QUILLORY_TRY_ASSIGN(const auto archived_at, import_stack_archived_at(conn, stack_id));
    if (archived_at == job.archived_at) {
      QUILLORY_TRY(store_stack_unarchive(conn, stack_id));
      out.result.stack_unarchived = true;
    }
  }
  if (make_stack) {
    QUILLORY_TRY(store_stack_insert(conn, store.device_id(), std::nullopt, *job.file.new_stack, stack_id));
    out.result.stack_created = true;
    out.created_stack = std::string(text_trim_white_space(job.file.new_stack->name));
  }

  const Timestamp at = time_now_ms();
  QUILLORY_TRY(
      import_file_upsert(conn, job.key, job.mtime, job.size, at, static_cast<std::int64_t>(job.total), stack_id));
  FileWriter w{conn, store, job.session, job.key, job.file, state, pictures};
  const TagResolver tags = tag_resolver_ensure_by_name();
  std::uint32_t pos = 0;
  std::uint32_t done = ahead != nullptr ? ahead->written() : 0;
  QUILLORY_TRY(job.source.walk(job.source_file, [&](const PlannedChunk& chunk) -> Status {
    if (pos >= job.total) return fail(CoreError::internal());
    const Timestamp created_at = import_chunk_time(job.file.mtime, pos, job.total, job.file.newest_at_top);
    const ChunkAction& a = m.actions[pos];
    const StoredChunk* s = a.stored ? &state.stored[*a.stored] : nullptr;
    if (mark && written_ahead(first.actions[pos])) {
      ++pos;
      return {};
    }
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
          QUILLORY_TRY_ASSIGN(hash, hash_for(chunk, job.session));
        }
        QUILLORY_TRY(w.reattach(*s, hash, pos));
        break;
      }
      case A::update: {
        NotePatch patch;
        patch.html = body_html_from_plain_text(chunk.text);
        // The file changed, not the user's dealing with the note: its place in
        // the last-touched order stays.
        QUILLORY_TRY(store_note_update(conn, store.device_id(), s->note_id, patch, NoteStamping::modified_only));
        if (a.seal) QUILLORY_TRY(w.seal(s->note_id, chunk, created_at));
        QUILLORY_TRY_ASSIGN(const std::string hash, hash_for(chunk, job.session));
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
        QUILLORY_TRY_ASSIGN(const std::string hash, hash_for(chunk, job.session));
        QUILLORY_TRY(import_chunk_insert(conn, job.key, hash, pos, made.id));
        break;
      }
    }
    ++pos;
    pacer.written(++done);
    return {};
  }));
  if (pos != job.total) return fail(CoreError::internal());
  for (const std::uint32_t orphan : m.alignment.orphans) {
    QUILLORY_TRY(import_chunk_detach(conn, state.stored[orphan].id, at));
  }
  if (mark) {
    // Every note written ahead is still there, in this stack (a stack or
    // note removed meanwhile fails the file rather than show part of it).
    QUILLORY_TRY_ASSIGN(const std::int64_t left, import_pending_note_count(conn, *mark, stack_id));
    if (ahead == nullptr || left != static_cast<std::int64_t>(ahead->written())) return fail(CoreError::busy());
    for (const TaggedAhead& t : ahead->tagged()) {
      QUILLORY_TRY_ASSIGN(auto made, tags(conn, t.names, t.stamp));
      QUILLORY_TRY(note_tags_link(conn, t.note_id, made));
    }
    QUILLORY_TRY(import_pending_settle(conn, *mark));
  }
  pacer.if_quiet(job.total);  // all written; the file's transaction commits next
  return out;
}

// One file: matched against what its path left before, its new notes written
// ahead under a pending mark in short batches, then settled in one short
// transaction. A failure anywhere discards what was written ahead, so nothing
// of the file shows; a process that stops midway leaves a mark that the next
// opening of the store discards.
Result<FileOutcome> commit_file(const Store& store, const FileJob& job, const NewStacks& new_stacks,
                                const ImportProgressSink& progress, std::uint32_t file_index,
                                std::uint32_t file_count) {
  // Hashing a large file takes seconds: the page still hears from it, at 0 written.
  ProgressPacer pacer{progress, file_index, file_count, job.file.path, job.total};
  QUILLORY_TRY_ASSIGN(const FileImportState state, store_read(store, [&](Connection& c) {
                        return import_match_file_chunks(c, job.key, job.file.stack_id);
                      }));
  // The hashes stay for a matching again in the file's last transaction.
  QUILLORY_TRY_ASSIGN(const FileDigest digest,
                      digest_of(job.source, job.source_file, job.session, pacer.while_hashing()));
  if (digest.count() != job.total) return fail(CoreError::internal());
  QUILLORY_TRY_ASSIGN(const ChunkMatching m, import_match_hashed(state.stored, digest.hashed));
  std::uint32_t creating = 0;
  std::uint32_t ahead_count = 0;
  for (const ChunkAction& a : m.actions) {
    creating += a.kind == ChunkAction::Kind::create ? 1 : 0;
    ahead_count += written_ahead(a) ? 1 : 0;
  }

  FileOutcome out;
  out.result.path = job.file.path;
  count_actions(out, m);

  // The target stack: named, made earlier in this commit, or made by the
  // file's last transaction under an id chosen now for the notes ahead of it.
  QUILLORY_TRY(import_check_stack_choice(job.file, state));
  bool make_stack = false;
  if (job.file.stack_id) {
    out.result.stack_id = *job.file.stack_id;
  } else if (auto it = new_stacks.find(std::string(text_trim_white_space(job.file.new_stack->name)));
             it != new_stacks.end()) {
    out.result.stack_id = it->second;
  } else if (creating > 0) {
    QUILLORY_TRY_ASSIGN(out.result.stack_id, new_ulid_at(time_now_ms()));
    make_stack = true;
  } else {
    return out;  // nothing to write anywhere
  }

  std::optional<std::int64_t> mark;
  std::optional<AheadWriter> ahead;
  if (ahead_count > 0) {
    QUILLORY_TRY_ASSIGN(mark, store_write(store, [&](Connection& c) {
                          return import_pending_begin(c, job.key, time_now_ms());
                        }));
    ahead.emplace(store, job.key, *out.result.stack_id, *mark, state.detection.switches, pacer);
    const ProgressKeeper keeper(pacer);
    std::uint32_t pos = 0;
    Status written = job.source.walk(job.source_file, [&](const PlannedChunk& chunk) -> Status {
      if (pos >= job.total) return fail(CoreError::internal());
      const std::uint32_t at = pos++;
      if (!written_ahead(m.actions[at])) return {};
      const Timestamp created_at = import_chunk_time(job.file.mtime, at, job.total, job.file.newest_at_top);
      return ahead->add(chunk, at, created_at, job.session);
    });
    if (written) written = ahead->flush();
    if (!written) {
      (void)import_pending_discard(store, *mark);
      return fail(std::move(written.error()));
    }
  }
  // The picture files a seal drops go before the connection lock does, so a
  // picture with the same bytes added meanwhile keeps its file.
  auto settled = picture_write(store, [&](Connection& c, PictureFileWork& pictures) {
    return settle_file(c, store, job, state, digest.hashed, m, out, make_stack, mark, ahead ? &*ahead : nullptr,
                       pacer, pictures);
  });
  if (!settled) {
    if (mark) (void)import_pending_discard(store, *mark);
    return fail(std::move(settled.error()));
  }
  return std::move(settled->value);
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
  std::vector<std::optional<std::string>> archived_at(file_count);
  for (std::uint32_t i = 0; i < file_count; ++i) {
    const std::optional<std::string>& stack_id = plan.files[i].stack_id;
    QUILLORY_TRY_ASSIGN(const FileImportState state, store_read(store, [&](Connection& c) -> Result<FileImportState> {
                          if (stack_id) {
                            QUILLORY_TRY_ASSIGN(archived_at[i], import_stack_archived_at(c, *stack_id));
                          }
                          return import_match_file_chunks(c, keys[i], stack_id);
                        }));
    ProgressPacer pacer{progress, i, file_count, plan.files[i].path, totals[i]};
    QUILLORY_TRY_ASSIGN(const FileDigest digest, digest_of(source, i, session, pacer.while_hashing()));
    QUILLORY_TRY_ASSIGN(const ChunkMatching m, import_match_hashed(state.stored, digest.hashed));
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
      // A file gone since its preview is written from the plan's texts: it
      // keeps the planned time, and a length of 0, as the file's row needs
      // one (nothing reads it back).
      Timestamp mtime = file.mtime;
      std::optional<std::int64_t> size = 0;
      struct stat st {};
      if (::stat(file.path.c_str(), &st) == 0) {
        mtime = Timestamp{std::chrono::floor<std::chrono::milliseconds>(std::chrono::seconds{st.st_mtim.tv_sec} +
                                                                         std::chrono::nanoseconds{st.st_mtim.tv_nsec})};
        size = static_cast<std::int64_t>(st.st_size);
      }
      const FileJob job{keys[i], file, source, i, chunks, session, mtime, size, archived_at[i]};
      return commit_file(store, job, new_stacks, progress, i, file_count);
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

  const Status scrub = sealing ? store_optimize_and_checkpoint(store) : Status{};
  // The notes are sealed whether or not the tidy-up worked, so the recent
  // backups that still hold their plain text go either way.
  if (sealed_existing > 0) (void)backup_replace_recent(store);
  if (!scrub) return fail(CoreError(ErrorCode::scrub_failed));
  return report;
}

Result<ImportReport> import_commit_plan(const Store& store, const ImportPlan& plan, const VaultSession* session,
                                        const ImportProgressSink& progress) {
  const PlanChunks source(plan);
  return import_commit_stream(store, plan, source, session, progress);
}

}  // namespace quillory
