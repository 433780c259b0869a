// The candidates of a Vault search: every sealed note outside the Trash that
// carries the query's tags, newest first (ties by note id, descending), each
// with its sealed body and the key it was sealed under. They are read under
// the connection lock (the stacks once, then the candidates in one statement)
// and copied once into blocks the list owns, so the rows cost no allocation
// of their own and the bodies can be opened after the lock is released.
//
// Threads: built on the thread that holds the connection; once built, the
// list is only read, and any number of threads may read it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/search/search.h"
#include "core/search/search_query.h"
#include "core/store/connection.h"
#include "core/time/time.h"
#include "core/vault/vault_session.h"

namespace quillory {

// One candidate. Its texts and bytes live in the VaultSearchRead it came from.
struct VaultSearchCandidate {
  std::string_view note_id, stack_id, label;
  std::span<const std::uint8_t> nonce, ciphertext;
  Kind kind = Kind::note;
  Timestamp created_at{};
  bool stack_archived = false;
  std::uint32_t key = 0;  // index into VaultSearchRead::keys

  // The search hit this candidate makes: vaulted, with its label, no snippet.
  [[nodiscard]] SearchHit hit() const;
};

// Storage for the candidates' texts and bytes: large blocks, never moved, so
// views into them stay valid while the read is moved around. Blocks of the
// usual size go back to a small shared stock when the arena goes, and the
// next search takes them from there: fresh ones would have every page faulted
// in again, which costs a large share of the whole read. What they hold is
// what the store holds too (sealed bodies, labels, ids), never opened text.
class VaultSearchArena {
 public:
  VaultSearchArena() = default;
  VaultSearchArena(VaultSearchArena&&) noexcept = default;
  VaultSearchArena& operator=(VaultSearchArena&&) = delete;
  ~VaultSearchArena();

  [[nodiscard]] std::span<const std::uint8_t> keep(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::string_view keep(std::string_view text);

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };
  std::vector<Block> blocks_;
  std::size_t used_ = 0, room_ = 0;  // of the last block
};

struct VaultSearchRead {
  std::string needle;  // the word text, A to Z lower-cased; empty: nothing can match
  // The keys candidates name: [0] the current key, [1] an unknown one, then
  // each retired key met, once.
  std::vector<VaultKeyRef> keys;
  std::vector<VaultSearchCandidate> candidates;  // newest first
  VaultSearchArena arena;
};

// The needle and every candidate; `vault_locked` unless the session holds the
// Vault's current key. A tags-only query or a tag term naming no tag reads no
// candidate.
[[nodiscard]] Result<VaultSearchRead> store_read_vault_search(Connection& conn, const SearchTerms& terms,
                                                             const VaultSession& session);

}  // namespace quillory
