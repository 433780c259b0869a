// Searching the bodies of sealed notes while the Vault is unlocked. The full
// text index never sees them, so each candidate (a sealed note outside the
// Trash that carries the query's tags, newest first) is opened and its html
// scanned for the query's words, one note at a time, until the limit is
// reached. Hits carry the entry's label and no snippet; no opened text
// leaves this module, and each is wiped as soon as it has been scanned.
//
// Blocking-pool work: the candidates are read under the connection lock, the
// decryption and scan run after it is released.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/search/search.h"
#include "core/search/search_query.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

// Whether `needle` (already lower-cased in A-Z) occurs in one text run of the
// html: tags, comments and entities break runs and are never matched; A-Z
// fold to lower case, every other byte compares exactly. An empty needle
// never matches.
[[nodiscard]] bool vault_search_html_contains(std::string_view html, std::string_view needle);

struct VaultSearchCandidate {
  SearchHit hit;  // vaulted, with its label, empty snippet
  std::vector<std::uint8_t> nonce, ciphertext;
  VaultKeyRef key;
};

struct VaultSearchRead {
  std::string needle;
  std::vector<VaultSearchCandidate> candidates;
};

// The needle and every candidate; `vault_locked` without the current key.
[[nodiscard]] Result<VaultSearchRead> store_read_vault_search(Connection& conn, const SearchTerms& terms,
                                                             const VaultSession& session);

// The sealed notes whose body holds the query's words, newest first, at most
// the limit (0 means 50, more than 200 means 200). Entries that do not open
// are left out; `vault_locked` when the session is or becomes locked.
[[nodiscard]] Result<std::vector<SearchHit>> store_search_vault(const Store& store, const VaultSession& session,
                                                                const SearchQuery& query);

}  // namespace quillory
