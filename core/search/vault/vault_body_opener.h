// Opens the sealed bodies of a Vault search's candidates, one at a time, for
// one thread. Each key the candidates name is set into its own cipher context
// once (a retired key is unwrapped once), so a body costs only its nonce and
// its bytes; and the opened html lands in one buffer reused for every body.
//
// Every open still runs under the session's key lock with its entry test
// (vault_session_with_key): a locked or expired session answers `locked`,
// and a lock waits for an open under way, as with vault_session_open.
//
// Wiping: the buffer is zeroed after each body (wipe(), the next open, or
// destruction) and on every failed open; the contexts' key schedules are
// cleansed when the opener is destroyed, at the end of the search.
//
// Threads: one opener per thread; it only reads the session and the list.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/search/vault/vault_candidates.h"
#include "core/vault/vault_session.h"

namespace quillory {

class VaultBodyOpener {
 public:
  enum class Opened : std::uint8_t {
    body,     // body() holds the html
    skipped,  // this key ring cannot open the entry (unknown or damaged key, failed tag)
    locked,   // the session is locked or has run out
  };

  VaultBodyOpener(const VaultSession& session, const VaultSearchRead& read);
  ~VaultBodyOpener();
  VaultBodyOpener(const VaultBodyOpener&) = delete;
  VaultBodyOpener& operator=(const VaultBodyOpener&) = delete;

  // Wipes the last body, then opens `c`'s.
  [[nodiscard]] Opened open(const VaultSearchCandidate& c);
  // The body the last open gave, until the next open or wipe().
  [[nodiscard]] std::string_view body() const;
  void wipe();

 private:
  struct Keyed;  // one key's cipher context, set up on first use

  [[nodiscard]] bool decrypt(Keyed& keyed, std::span<const std::uint8_t> session_key, const VaultSearchCandidate& c);

  const VaultSession& session_;
  const VaultSearchRead& read_;
  std::vector<std::unique_ptr<Keyed>> keyed_;  // by VaultSearchRead::keys index
  SecretBytes buffer_;
  std::size_t used_ = 0;  // bytes of buffer_ that hold (or may hold) opened text
};

}  // namespace quillory
