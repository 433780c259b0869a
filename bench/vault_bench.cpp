// The Vault's three figures, each against the bare library work it is built
// on: an unlock of a store with 1,000 sealed entries (labels reconciled)
// against one bare Argon2id derivation at the same costs; a sealed-body
// search over 2,000 notes of about 2 KB that matches nothing against bare
// AES-256-GCM opens of the same ciphertexts plus one memmem each; and the
// re-seal of 1,000 entries under a retired key against bare opens and seals
// with the same UPDATEs, one transaction per 64.
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include "core/search/vault/vault_search.h"
#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "core/vault/vault_batch.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_keys.h"
#include "core/vault/vault_reseal.h"
#include "core/vault/vault_rotation.h"
#include "core/vault/vault_setup.h"
#include "core/vault/vault_unlock.h"

namespace {

using namespace quillory;

// Sets Vault operations of the library beside the same cryptography done straight through argon2
// and EVP, so that their ratios can be printed at the end. SealedStore builds a temporary store of
// sealed notes and keeps its session. The three store functions each build one on first use and
// hold it until the process ends, so benchmarks that share a store work on the same rows. The
// re-seal pair changes those rows, and so puts them back from a snapshot before each iteration.
// Set-up and timed calls check their results and end the process on a wrong one.
constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";
constexpr const char* kPass = "bench passphrase one";
constexpr const char* kPass2 = "bench passphrase two";

// Being noreturn, this lets the callers use a result straight after the check without a second
// branch.
[[noreturn]] void die(const char* what, const CoreError& e) {
  std::fprintf(stderr, "%s: %s\n", what, e.display().c_str());
  std::exit(1);
}

// Takes the result by value and moves the content out, so it also serves types that can't be
// copied. Timed calls go through it too: a failed operation ends the run and never counts as a
// quick sample.
template <class T>
T must(Result<T> r, const char* what) {
  if (!r) die(what, r.error());
  return std::move(*r);
}

void must(Status s, const char* what) {
  if (!s) die(what, s.error());
}

// A Vault whose notes (each about `bytes` of html) are sealed under its key.
struct SealedStore {
  // Declared before the store so that it is destroyed after it: the folder outlives the open
  // database inside it.
  TempDir dir;
  // Optional because the store can only be opened in the constructor's body, once the folder
  // exists.
  std::optional<Store> store;
  std::shared_ptr<VaultSession> session;

  SealedStore(int notes, std::size_t bytes) {
    store.emplace(bench::open_store_with_stack(dir.path() / "quillory.db", kStack));
    session = must(core_vault_create(*store, kPass, 60), "create");
    std::vector<std::string> ids;
    for (int i = 0; i < notes; ++i) {
      NewNote n;
      // `bytes` is a lower bound. Paragraphs of up to 200 characters plus 7 of tags are added
      // until the size reaches it, so for 2,048 a body of 2,047 bytes gets one more and ends at
      // 2,254 at most. A body that is already long enough stays as it is.
      n.html = bench::note_html(i);
      while (n.html.size() < bytes) n.html += "<p>" + bench::note_html(i).substr(0, 200) + "</p>";
      ids.push_back(must(note_create_accessor(*store, kStack, n), "note").id);
    }
    // The run goes on after scrub_failed and stops at any other error. Whether the notes really
    // were sealed shows later, where the benchmarks compare their counts with 1,000 or 2,000.
    auto sealed = vault_seal_notes(*store, *session, ids);
    if (!sealed && sealed.error().code() != ErrorCode::scrub_failed) die("seal", sealed.error());
  }

  // Reads the header afresh on each call, so `pass` must be the passphrase in force at that
  // moment: ResealStore calls this with kPass before the change and with kPass2 after it.
  SecretBytes unwrap(const char* pass) {
    auto h = must(store_read(*store, [](Connection& c) { return vault_header_read(c); }), "header");
    return must(vault_unwrap_master_key(*h, pass), "unwrap");
  }
};

// The library may call a benchmark function several times to settle its iteration count. The
// static keeps the store across those calls, and fetching it before the loop keeps the sealing out
// of the timing.
SealedStore& unlock_store() {
  static SealedStore* s = new SealedStore(1000, 1024);
  return *s;
}

void BM_VaultUnlock(benchmark::State& state) {
  SealedStore& s = unlock_store();
  for (auto _ : state) benchmark::DoNotOptimize(must(vault_unlock_with_passphrase(*s.store, kPass, 15), "unlock"));
}
BENCHMARK(BM_VaultUnlock)->Unit(benchmark::kMillisecond);

void BM_BareArgon2id(benchmark::State& state) {
  std::vector<std::uint8_t> salt(16, 7);
  std::uint8_t out[32];
  for (auto _ : state) {
    // Three passes over 65,536 KiB (64 MiB) in one lane, for a 32-byte key. These must equal the
    // costs the Vault's header uses, or the ratio compares different work. The fixed salt does no
    // harm, as the cost doesn't depend on its value.
    if (argon2id_hash_raw(3, 65536, 1, kPass, strlen(kPass), salt.data(), salt.size(), out, 32) != ARGON2_OK) {
      std::abort();
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BareArgon2id)->Unit(benchmark::kMillisecond);

// AES-256-GCM open of one sealed value into `out`, as bare as EVP allows.
bool bare_open(EVP_CIPHER_CTX* ctx, const std::uint8_t* key, std::string_view ad, const std::vector<std::uint8_t>& nonce,
               const std::vector<std::uint8_t>& ct, std::vector<std::uint8_t>& out) {
  // A sealed value is the ciphertext with its 16-byte tag at the end, so 2,064 bytes hold 2,048 of
  // text. It must be at least 16 bytes long.
  const int len = static_cast<int>(ct.size()) - 16;
  out.resize(static_cast<std::size_t>(len));
  int n = 0;
  // The order is GCM's: key and nonce, then the associated data (null output), then the
  // ciphertext, then the tag. The nonce must be 12 bytes, the default length, since no other is
  // set. `out` is filled before the tag is checked, so its content counts only when this returns
  // true. The context can be used again, as each call starts with a new init.
  return EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce.data()) == 1 &&
         EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ad.data()),
                           static_cast<int>(ad.size())) == 1 &&
         EVP_DecryptUpdate(ctx, out.data(), &n, ct.data(), len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(ct.data() + len)) == 1 &&
         EVP_DecryptFinal_ex(ctx, out.data() + len, &n) == 1;
}

bool bare_seal(EVP_CIPHER_CTX* ctx, const std::uint8_t* key, std::string_view ad, const std::vector<std::uint8_t>& pt,
               std::vector<std::uint8_t>& nonce, std::vector<std::uint8_t>& out) {
  // Each seal draws a new nonce, because using one twice under the same key breaks GCM.
  nonce.resize(12);
  if (!vault_random_bytes(nonce)) return false;
  out.resize(pt.size() + 16);
  int n = 0;
  // Writes the layout bare_open reads, ciphertext then tag. The tag can be fetched only after the
  // final call.
  return EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce.data()) == 1 &&
         EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ad.data()),
                           static_cast<int>(ad.size())) == 1 &&
         EVP_EncryptUpdate(ctx, out.data(), &n, pt.data(), static_cast<int>(pt.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx, out.data() + pt.size(), &n) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + pt.size()) == 1;
}

// A row copied out of the database, so the cryptography runs without holding the connection. The
// fields stand in the order of the SELECT's columns in read_entries, which fills them by position;
// change both together.
struct Entry {
  std::string note_id, key_id, label;
  std::vector<std::uint8_t> nonce, ct, label_nonce, label_ct;
};

std::vector<Entry> read_entries(const Store& store) {
  return must(store_read(store, [](Connection& c) {
                // key_id may be NULL and is then read as an empty string. The other columns are
                // dereferenced as they come, so every row must have them.
                return core_result(query_rows(
                    c, "SELECT note_id, coalesce(key_id, ''), label, nonce, ciphertext, label_nonce, label_ct "
                       "FROM vault_entries ORDER BY note_id",
                    {}, [](const Row& r) -> SqlResult<Entry> {
                      return Entry{*r.text(0), *r.text(1), *r.text(2), *r.bytes(3), *r.bytes(4), *r.bytes(5),
                                   *r.bytes(6)};
                    }));
              }),
              "entries");
}

SealedStore& search_store() {
  static SealedStore* s = new SealedStore(2000, 2048);
  return *s;
}

void BM_SearchVault(benchmark::State& state) {
  SealedStore& s = search_store();
  for (auto _ : state) {
    // With no match the limit of 50 is never reached, so the search can't end early on it. A hit
    // would mean a different amount of work, hence the abort.
    auto hits = must(store_search_vault(*s.store, *s.session, SearchQuery{"zqxj nowhere", 50}), "search");
    if (!hits.empty()) std::abort();
  }
}
BENCHMARK(BM_SearchVault)->Unit(benchmark::kMillisecond);

// The search's candidates, read under the connection lock as the search reads them.
VaultSearchRead read_candidates(SealedStore& s) {
  // Only the first call parses the query; later ones cost just the read.
  static const SearchTerms terms = search_parse_query("zqxj nowhere");
  return must(store_read(*s.store, [&](Connection& c) { return store_read_vault_search(c, terms, *s.session); }),
              "read");
}

// The same search with every body opened on the calling thread: what the
// helper threads save, and the work the search costs in all.
void BM_SearchVaultOneThread(benchmark::State& state) {
  SealedStore& s = search_store();
  for (auto _ : state) {
    // Reading and opening are separate steps: the lock is held for the first only. The last
    // argument of the open is the number of threads, and 50 is the same limit BM_SearchVault uses.
    const VaultSearchRead read = read_candidates(s);
    if (!must(vault_search_open_candidates(*s.session, read, 50, 1), "search").hits.empty()) std::abort();
  }
}
BENCHMARK(BM_SearchVaultOneThread)->Unit(benchmark::kMillisecond);

// The candidates' read alone: the share of the search that holds the
// connection lock.
void BM_SearchVaultRead(benchmark::State& state) {
  SealedStore& s = search_store();
  for (auto _ : state) {
    // The read can't rule out a sealed body, so all 2,000 notes must come back as candidates.
    if (read_candidates(s).candidates.size() != 2000) std::abort();
  }
}
BENCHMARK(BM_SearchVaultRead)->Unit(benchmark::kMillisecond);

void BM_BareOpenMemmem(benchmark::State& state) {
  SealedStore& s = search_store();
  static const std::vector<Entry> entries = read_entries(*s.store);
  // Key and rows are fetched before the loop, so it times only the opens and the scans.
  SecretBytes key = s.unwrap(kPass);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    for (const Entry& e : entries) {
      if (!bare_open(ctx, key.data(), e.note_id, e.nonce, e.ct, out)) std::abort();
      // 12 is the length of the search text. The scan compares plain bytes and runs over the whole
      // body, as nothing matches.
      if (memmem(out.data(), out.size(), "zqxj nowhere", 12) != nullptr) std::abort();
    }
  }
  EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_BareOpenMemmem)->Unit(benchmark::kMillisecond);

// 1,000 entries under the key a passphrase change retired; each iteration
// puts them back under it first (untimed).
struct ResealStore {
  SealedStore sealed{1000, 1024};
  SecretBytes old_key, new_key;
  std::shared_ptr<VaultSession> session;

  ResealStore() {
    // The order matters. The old key has to be unwrapped while kPass still opens the header, the
    // new key and the session come after the change, and the snapshot is taken while the rows are
    // still under the old key.
    old_key = sealed.unwrap(kPass);
    must(vault_change_passphrase_rotate(*sealed.store, kPass, kPass2), "rotate");
    new_key = sealed.unwrap(kPass2);
    session = must(vault_unlock_with_passphrase(*sealed.store, kPass2, 60), "unlock").session;
    must(store_read(*sealed.store, [](Connection& c) {
           return core_result(execute(c, "CREATE TABLE bench_entries AS SELECT * FROM vault_entries", {}));
         }),
         "snapshot");
  }

  // Puts back the key id and the sealed columns, matched by note_id. An entry that isn't in the
  // snapshot would get NULLs, so no notes may be added to this store.
  void restore() {
    must(store_read(*sealed.store, [](Connection& c) {
           return core_result(execute(
               c, "UPDATE vault_entries SET (key_id, nonce, ciphertext, label_nonce, label_ct) = (SELECT b.key_id, "
                  "b.nonce, b.ciphertext, b.label_nonce, b.label_ct FROM bench_entries b WHERE b.note_id = "
                  "vault_entries.note_id)",
               {}));
         }),
         "restore");
  }
};

// Shared by both re-seal benchmarks, which can run in either order since each restores the rows
// before it starts timing.
ResealStore& reseal_store() {
  static ResealStore* s = new ResealStore();
  return *s;
}

void BM_VaultReseal(benchmark::State& state) {
  ResealStore& s = reseal_store();
  for (auto _ : state) {
    state.PauseTiming();
    s.restore();
    state.ResumeTiming();
    // One call must re-seal all 1,000 entries. Without the restore, the second iteration would
    // find them already under the new key.
    if (must(vault_reseal_step(*s.sealed.store, *s.session), "reseal") != 1000) std::abort();
  }
}
BENCHMARK(BM_VaultReseal)->Unit(benchmark::kMillisecond);

void BM_BareReseal(benchmark::State& state) {
  ResealStore& s = reseal_store();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const std::string key_id = *vault_session_key_id(*s.session);
  for (auto _ : state) {
    state.PauseTiming();
    s.restore();
    const std::vector<Entry> entries = read_entries(*s.sealed.store);
    state.ResumeTiming();
    std::vector<std::uint8_t> body, label, nonce, ct, lnonce, lct;
    // 1,000 entries make 16 transactions: 15 pages of 64 and a last one of 40.
    for (std::size_t from = 0; from < entries.size(); from += 64) {
      struct Out {
        std::vector<std::uint8_t> nonce, ct, lnonce, lct;
      };
      std::vector<Out> page;
      for (std::size_t i = from; i < std::min(entries.size(), from + 64); ++i) {
        const Entry& e = entries[i];
        // A label is bound to the prefix plus the note's id, a body to the id alone, so neither
        // opens in the other's place.
        const std::string lad = std::string(kVaultLabelPrefix) + e.note_id;
        if (!bare_open(ctx, s.old_key.data(), e.note_id, e.nonce, e.ct, body) ||
            !bare_open(ctx, s.old_key.data(), lad, e.label_nonce, e.label_ct, label) ||
            !bare_seal(ctx, s.new_key.data(), e.note_id, body, nonce, ct) ||
            !bare_seal(ctx, s.new_key.data(), lad, label, lnonce, lct)) {
          std::abort();
        }
        page.push_back({nonce, ct, lnonce, lct});
      }
      // The page is opened and sealed before the transaction starts, which then holds only the
      // UPDATEs. Entry i of the page is entries[from + i]: on the second page, i = 3 is
      // entries[67].
      must(store_write(*s.sealed.store, [&](Connection& c) -> Status {
             for (std::size_t i = 0; i < page.size(); ++i) {
               const Entry& e = entries[from + i];
               // The old key id and nonces in the WHERE clause make the update apply only to the
               // row as it was read, and exactly one row must change. IS, unlike =, also matches
               // where both label values are NULL.
               auto r = execute(c,
                                "UPDATE vault_entries SET key_id = ?1, nonce = ?2, ciphertext = ?3, label_nonce = ?4, "
                                "label_ct = ?5 WHERE note_id = ?6 AND key_id = ?7 AND nonce = ?8 "
                                "AND label_nonce IS ?9 AND label_ct IS ?10",
                                {key_id, page[i].nonce, page[i].ct, page[i].lnonce, page[i].lct, e.note_id, e.key_id,
                                 e.nonce, e.label_nonce, e.label_ct});
               if (!r || *r != 1) std::abort();
             }
             return {};
           }),
           "bare write");
    }
  }
  EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_BareReseal)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    // The names must be those of the registered functions, and the last number is the target
    // ratio. The one-thread and read-only searches appear in the table alone.
    r.print_ratio("vault unlock (1,000 entries) vs bare Argon2id", "BM_VaultUnlock", "BM_BareArgon2id", 1.1);
    r.print_ratio("vault search (2,000 x 2 KB, no match) vs bare opens", "BM_SearchVault", "BM_BareOpenMemmem", 1.5);
    r.print_ratio("vault re-seal (1,000 entries) vs bare", "BM_VaultReseal", "BM_BareReseal", 2.0);
  });
}
