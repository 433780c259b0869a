#include "core/search/vault/vault_search.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "core/search/vault/vault_body_opener.h"
#include "core/search/vault/vault_html_scan.h"
#include "core/search/vault/vault_search_pool.h"

namespace quillory {

namespace {

constexpr std::uint32_t kDefaultLimit = 50, kMaxLimit = 200;

// Helpers only pay for themselves on long lists: waking one and sharing the
// list's counter with it costs about as much as opening a few dozen bodies.
constexpr unsigned kMaxWorkers = 4;
constexpr std::size_t kCandidatesPerWorker = 128;

enum class Outcome : std::uint8_t { miss, hit, locked };

unsigned workers_for(std::size_t candidates) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = (candidates + kCandidatesPerWorker - 1) / kCandidatesPerWorker;
  return static_cast<unsigned>(std::clamp<std::size_t>(wanted, 1, std::min(cores, kMaxWorkers)));
}

Outcome open_and_scan(VaultBodyOpener& opener, const std::string& needle, const VaultSearchCandidate& c) {
  switch (opener.open(c)) {
    case VaultBodyOpener::Opened::body: {
      const bool found = vault_search_html_contains(opener.body(), needle);
      opener.wipe();
      return found ? Outcome::hit : Outcome::miss;
    }
    case VaultBodyOpener::Opened::locked:
      return Outcome::locked;
    case VaultBodyOpener::Opened::skipped:
      break;
  }
  return Outcome::miss;  // an entry this key ring cannot open is simply not found
}

}  // namespace

Result<VaultSearchOpened> vault_search_open_candidates(const VaultSession& session, const VaultSearchRead& read,
                                                      std::uint32_t limit, unsigned workers) {
  const std::vector<VaultSearchCandidate>& candidates = read.candidates;
  std::vector<Outcome> outcomes(candidates.size(), Outcome::miss);
  std::mutex mutex;
  std::size_t next = 0;
  std::uint32_t found = 0, under_way = 0;
  bool locked = false;
  // Every thread takes the next candidate in order, and only while the hits
  // found plus the opens under way stay below the limit. The candidates before
  // the one taken then hold fewer hits than the limit, so the answer may need
  // it, and no entry past the limit's last hit is ever opened. A thread that
  // may not take one returns; one still under way takes the next when it has
  // finished, if the answer may still need more.
  const auto work = [&] {
    VaultBodyOpener opener(session, read);
    while (true) {
      std::size_t i = 0;
      {
        const std::lock_guard lock(mutex);
        if (locked || next >= candidates.size() || found + under_way >= limit) return;
        i = next++;
        ++under_way;
      }
      const Outcome o = open_and_scan(opener, read.needle, candidates[i]);
      const std::lock_guard lock(mutex);
      outcomes[i] = o;
      --under_way;
      if (o == Outcome::hit) ++found;
      if (o == Outcome::locked) locked = true;
    }
  };
  // The helpers that took part have returned when run() does.
  (void)VaultSearchPool::shared().run(workers > 0 ? workers - 1 : 0, work);

  VaultSearchOpened out;
  out.opened = next;
  for (std::size_t i = 0; i < next; ++i) {
    if (outcomes[i] == Outcome::locked) return fail(CoreError(ErrorCode::vault_locked));
    if (outcomes[i] == Outcome::hit) out.hits.push_back(candidates[i].hit());
  }
  return out;
}

Result<std::vector<SearchHit>> store_search_vault(const Store& store, const VaultSession& session,
                                                  const SearchQuery& query) {
  QUILLORY_TRY(vault_require_unlocked(session));
  const SearchTerms terms = search_parse_query(query.text);
  if (terms.empty()) return std::vector<SearchHit>();
  const std::uint32_t limit = query.limit == 0 ? kDefaultLimit : std::min(query.limit, kMaxLimit);
  QUILLORY_TRY_ASSIGN(
      auto read, store_read(store, [&](Connection& conn) { return store_read_vault_search(conn, terms, session); }));
  QUILLORY_TRY_ASSIGN(auto opened,
                      vault_search_open_candidates(session, read, limit, workers_for(read.candidates.size())));
  return std::move(opened.hits);
}

}  // namespace quillory
