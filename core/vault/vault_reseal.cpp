/*
 * Moves sealed notes from retired keys to the session's current key, page by page. For each page
 * vault_reseal_step reads the candidates, decrypts and seals them again outside any store call,
 * then writes the results in one write transaction. A note can change between the read and the
 * write, so each plan carries the old values and the write touches only rows that still hold them.
 * Entries that cannot be opened keep their old key and do not stop the run, while a locked session
 * does.
 */
#include "core/vault/vault_reseal.h"

#include <utility>

#include "core/body/plain_text.h"
#include "core/store/clock.h"
#include "core/store/notes/import_chunk_hash_swap.h"
#include "core/store/notes/note_stamps.h"
#include "core/store/query.h"
#include "core/sync/sync_note_files.h"
#include "core/sync/sync_vault_setting.h"
#include "core/text/unicode.h"
#include "core/vault/labels/vault_label.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"

namespace quillory {

namespace {

// A locked session would fail for every entry, so it ends the run; other failures to open
// something concern one entry or chunk and are passed over.
bool locked(const CoreError& e) { return e.code() == ErrorCode::vault_locked; }

// Columns are read by position, in the order vault_rekey_candidates selects them. The key
// reference and the keyed chunks are not part of the row and are filled in there afterwards.
SqlResult<ResealCandidate> candidate_of(const Row& r) {
  ResealCandidate c;
  QUILLORY_TRY_ASSIGN(auto id, r.text(0));
  QUILLORY_TRY_ASSIGN(auto key, r.text(1));
  QUILLORY_TRY_ASSIGN(auto nonce, r.bytes(2));
  QUILLORY_TRY_ASSIGN(auto ct, r.bytes(3));
  QUILLORY_TRY_ASSIGN(auto label, r.text(4));
  QUILLORY_TRY_ASSIGN(auto label_nonce, r.opt_bytes(5));
  QUILLORY_TRY_ASSIGN(auto label_ct, r.opt_bytes(6));
  c.note_id = std::move(id);
  c.key_id = std::move(key);
  c.nonce = std::move(nonce);
  c.ciphertext = std::move(ct);
  c.label = std::move(label);
  c.label_nonce = std::move(label_nonce);
  c.label_ct = std::move(label_ct);
  return c;
}

// The label to re-seal: the sealed one when it opens to a valid label, else
// the plain column. `vault_locked` stops the run.
Result<std::string> label_text(const VaultSession& session, const ResealCandidate& c) {
  // Nonce and ciphertext are useful only as a pair. If either is missing, the plain column is the
  // only label there is.
  if (!c.label_nonce || !c.label_ct) return c.label;
  // The label is bound to associated data made for labels, while the body is bound to the bare
  // note id. Each must be opened with what it was sealed with.
  auto opened = vault_session_open(session, c.key, vault_label_associated_data(c.note_id), *c.label_nonce, *c.label_ct);
  if (!opened) {
    if (locked(opened.error())) return fail(std::move(opened.error()));
    return c.label;
  }
  if (!text_utf8_valid(opened->view())) return c.label;
  auto checked = vault_label_check(opened->view());
  return checked ? std::move(*checked) : c.label;
}

}  // namespace

// There are three outcomes: an error stops the run, an empty result leaves the entry under its old
// key, and a plan holds everything the write needs. The database is not touched here.
Result<std::optional<ResealPlan>> vault_reseal_plan(const VaultSession& session, const ResealCandidate& c) {
  auto body = vault_session_open(session, c.key, c.note_id, c.nonce, c.ciphertext);
  if (!body) {
    if (locked(body.error())) return fail(std::move(body.error()));
    return std::optional<ResealPlan>();
  }
  QUILLORY_TRY_ASSIGN(auto label, label_text(session, c));

  ResealPlan plan;
  // These old values are what vault_reseal_apply compares with the row, to notice a change made
  // after the page was read.
  plan.note_id = c.note_id;
  plan.old_key_id = c.key_id;
  plan.old_nonce = c.nonce;
  plan.old_label_nonce = c.label_nonce;
  plan.old_label_ct = c.label_ct;
  QUILLORY_TRY_ASSIGN(plan.body, vault_session_seal(session, c.note_id, body->view()));
  QUILLORY_TRY_ASSIGN(plan.label, vault_session_seal_label(session, c.note_id, label));

  // The plain text is a second readable copy of the body, so it is made only when a chunk needs
  // it, and each way out of this block wipes it.
  if (!c.keyed_chunks.empty()) {
    std::string plain;
    if (text_utf8_valid(body->view())) plain = fragment_plain_text(body->view());
    for (const auto& [chunk_id, stored] : c.keyed_chunks) {
      // Hashing the text under the old key shows whether the chunk still belongs to it. Only on a
      // match does the chunk get a hash under the current key.
      auto old_hash = vault_session_keyed_hash(session, c.key, plain);
      if (!old_hash) {
        if (locked(old_hash.error())) {
          secret_wipe(plain);
          return fail(std::move(old_hash.error()));
        }
        // The chunk keeps its stored hash, and the note itself is still sealed again.
        continue;
      }
      if (*old_hash != stored) continue;  // the chunk no longer matches this text
      auto new_hash = vault_keyed_chunk_hash(session, plain);
      if (!new_hash) {
        secret_wipe(plain);
        return fail(std::move(new_hash.error()));
      }
      plan.chunks.push_back({chunk_id, stored, std::move(*new_hash)});
    }
    secret_wipe(plain);
  }
  // Normally the sealed label and the plain column agree and no change is recorded. When they
  // differ the sealed one wins, and the plain column is corrected with it.
  if (label != c.label) plan.label_change = std::move(label);
  return std::optional<ResealPlan>(std::move(plan));
}

namespace {

Status touch_for_sync(Connection& conn, std::string_view device_id, std::string_view note_id) {
  QUILLORY_TRY_ASSIGN(auto sync_on, sync_vault_enabled(conn));
  if (!sync_on) return {};
  QUILLORY_TRY_ASSIGN(auto stamp, note_body_stamp(conn, note_id));
  // Only a note whose body stamp belongs to this device is touched. For any other the re-seal
  // stays local and is not announced as this device's edit.
  if (!stamp || !sync_vault_body_is_own(*stamp, device_id)) return {};
  return sync_vault_note_touch(conn, device_id, note_id);
}

}  // namespace

// The join limits the page to entries whose key is in vault_keys, so one sealed under a key this
// PC does not hold is not offered. Ordering by note id is what lets the cursor continue after the
// last note.
Result<std::vector<ResealCandidate>> vault_rekey_candidates(Connection& conn, const VaultSession& session,
                                                            std::string_view cursor) {
  QUILLORY_TRY_ASSIGN(auto ctx, vault_key_context(conn, session));
  QUILLORY_TRY_ASSIGN(
      auto rows,
      core_result(query_rows(
          conn,
          "SELECT v.note_id, v.key_id, v.nonce, v.ciphertext, v.label, v.label_nonce, v.label_ct FROM vault_entries v "
          "JOIN vault_keys k ON k.key_id = v.key_id WHERE v.key_id <> ?1 AND v.note_id > ?2 "
          "ORDER BY v.note_id LIMIT ?3",
          {ctx.current_key_id, cursor, static_cast<std::int64_t>(kResealPageEntries)}, candidate_of)));
  std::vector<ResealCandidate> page;
  std::uint64_t bytes = 0;
  for (ResealCandidate& c : rows) {
    bytes += c.ciphertext.size();
    // The first entry is taken whatever its size. Otherwise a note larger than the byte limit
    // would give an empty page, which the caller takes for the end of the work.
    if (!page.empty() && bytes > kResealPageBytes) break;  // it leads the next page
    c.key = vault_key_ref(ctx, c.key_id);
    page.push_back(std::move(c));
  }
  // Chunks are looked up after the page has been cut, so entries left for the next page cost no
  // queries. The k1: prefix selects keyed hashes only, as ordinary ones do not depend on the key.
  for (ResealCandidate& c : page) {
    auto chunks = core_result(query_rows(conn, "SELECT id, chunk_hash FROM import_chunks WHERE note_id = ?1 AND chunk_hash LIKE ?2",
                                         {c.note_id, "k1:%"}, [](const Row& r) -> SqlResult<std::pair<std::int64_t, std::string>> {
                                           QUILLORY_TRY_ASSIGN(auto id, r.i64(0));
                                           QUILLORY_TRY_ASSIGN(auto hash, r.text(1));
                                           return std::pair{id, std::move(hash)};
                                         }));
    if (!chunks) return fail(std::move(chunks.error()));
    c.keyed_chunks = std::move(*chunks);
  }
  return page;
}

Result<std::uint32_t> vault_reseal_apply(Connection& conn, const VaultSession& session, std::string_view device_id,
                                         const std::vector<ResealPlan>& plans) {
  // The key can change after the plans were made. Checking inside the write transaction keeps
  // notes from being moved to a key that is no longer current.
  QUILLORY_TRY(vault_current_key_id(conn, session));
  const std::string& key_id = *vault_session_key_id(session);
  std::uint32_t count = 0;
  // The two label columns can be NULL, hence IS in the comparison below: with = a NULL would match
  // nothing and such notes would never be moved.
  for (const ResealPlan& p : plans) {
    // The sealed label is compared too, so a relabel made since the page was
    // read is not overwritten with the older label.
    QUILLORY_TRY_ASSIGN(auto changed,
                        execute(conn,
                                "UPDATE vault_entries SET key_id = ?1, nonce = ?2, ciphertext = ?3, label_nonce = ?4, "
                                "label_ct = ?5 WHERE note_id = ?6 AND key_id = ?7 AND nonce = ?8 "
                                "AND label_nonce IS ?9 AND label_ct IS ?10",
                                {key_id, std::span<const std::uint8_t>(p.body.nonce), p.body.ciphertext,
                                 std::span<const std::uint8_t>(p.label.nonce), p.label.ciphertext, p.note_id,
                                 p.old_key_id, p.old_nonce, p.old_label_nonce, p.old_label_ct}));
    // The row no longer matches, for example because the note was unsealed or relabelled since the
    // page was read. Its label, chunks and sync state must then stay untouched as well.
    if (changed == 0) continue;
    if (p.label_change) {
      QUILLORY_TRY(
          execute(conn, "UPDATE vault_entries SET label = ?1 WHERE note_id = ?2", {*p.label_change, p.note_id}));
    }
    for (const ResealChunkChange& ch : p.chunks) {
      // The old hash is passed along with the new one, so the swap names the value it expects to
      // replace.
      QUILLORY_TRY(import_chunk_hash_swap(conn, ch.id, ch.old_hash, ch.new_hash));
    }
    QUILLORY_TRY(sync_note_files_on_vault(conn, p.note_id));
    QUILLORY_TRY(touch_for_sync(conn, device_id, p.note_id));
    ++count;
  }
  return count;
}

// Each page is written in its own transaction, so pages finished before an error stay done. A
// later run picks up the rest, because the query selects only entries not yet under the current
// key.
Result<std::uint64_t> vault_reseal_step(const Store& store, const VaultSession& session) {
  QUILLORY_TRY(vault_require_unlocked(session));
  std::uint64_t total = 0;
  std::string cursor;
  for (;;) {
    QUILLORY_TRY_ASSIGN(
        auto page, store_read(store, [&](Connection& conn) { return vault_rekey_candidates(conn, session, cursor); }));
    if (page.empty()) return total;
    // The cursor moves even when no entry of the page could be planned or written. Without that
    // the same unreadable notes would come back each time and the loop would never end.
    cursor = page.back().note_id;
    std::vector<ResealPlan> plans;
    for (const ResealCandidate& c : page) {
      QUILLORY_TRY_ASSIGN(auto plan, vault_reseal_plan(session, c));
      if (plan) plans.push_back(std::move(*plan));
    }
    // With nothing to write, no write transaction is opened and the next page is read straight
    // away.
    if (plans.empty()) continue;
    auto written = store_write(store, [&](Connection& conn) {
      return vault_reseal_apply(conn, session, store.device_id(), plans);
    });
    if (!written) return fail(std::move(written.error()));
    total += *written;
  }
}

}  // namespace quillory
