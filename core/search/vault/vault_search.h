// Searching the bodies of sealed notes while the Vault is unlocked. The full
// text index never sees them, so each candidate (vault_candidates.h) is
// opened and its html scanned for the query's words (vault_html_scan.h) until
// the limit is reached. Hits carry the entry's label and no snippet; no
// opened text leaves this module, and each is wiped as soon as it has been
// scanned.
//
// Blocking-pool work: the candidates are read under the connection lock; the
// bodies are opened and scanned after it is released, by the calling thread
// and, for a long list, the helper threads of the module's pool
// (vault_search_pool.h), all of them done before it answers. The answer never
// depends on how many threads took part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/errors/errors.h"
#include "core/search/search.h"
#include "core/search/search_query.h"
#include "core/search/vault/vault_candidates.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

// The sealed notes whose body holds the query's words, newest first, at most
// the limit (0 means 50, more than 200 means 200). Entries that do not open
// are left out; `vault_locked` when the session is or becomes locked.
[[nodiscard]] Result<std::vector<SearchHit>> store_search_vault(const Store& store, const VaultSession& session,
                                                                const SearchQuery& query);

struct VaultSearchOpened {
  std::vector<SearchHit> hits;  // the first `limit` hits, in candidate order
  std::size_t opened = 0;       // candidates opened: a prefix of the list
};

// Opens and scans `read`'s candidates in order with up to `workers` threads
// (the caller's among them; fewer when the pool has fewer free) and answers
// the first `limit` hits. Once the hits number the limit no further
// candidate is opened, however many threads took part: the candidates opened
// end with the limit's last hit (or are all of them). `vault_locked` when an
// open met a locked session.
[[nodiscard]] Result<VaultSearchOpened> vault_search_open_candidates(const VaultSession& session,
                                                                     const VaultSearchRead& read, std::uint32_t limit,
                                                                     unsigned workers);

}  // namespace quillory
