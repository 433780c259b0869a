// Sealing one note in a store of 1,000 and of 10,000 notes of about 1 KB:
// the seal's write and the scrub after it (full-text optimize, the log
// checkpoint, and the zeroing of the file's unused space). Beside the time,
// the counters give the memory the seal took: SQLite's own peak above what it
// held before (sqlite_MB) and the process's peak resident size above its size
// before (rss_MB). The 10,000-note seal is printed beside the 1,000-note one.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include "core/crypto/secret_bytes.h"
#include "core/notes/note_accessors.h"
#include "core/notes/note_create.h"
#include "core/time/time.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_sealing.h"
#include "core/vault/vault_session.h"
#include "core/vault/vault_unlock.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";
constexpr const char* kPassphrase = "correct horse battery";
constexpr int kRounds = 3;

template <class R>
void must(const R& r, const char* what) {
  if (r) return;
  std::fprintf(stderr, "%s: %s\n", what, r.error().display().c_str());
  std::exit(1);
}

// A kernel figure of this process from /proc/self/status, in kB.
long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size() + 1);
  }
  return 0;
}

// Starts the peak resident size again from the current size.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct VaultStore {
  TempDir dir;
  std::optional<Store> store;
  std::shared_ptr<VaultSession> session;

  explicit VaultStore(int notes) {
    store.emplace(bench::open_store_with_stack(dir.path() / "quillory.db", kStack));
    auto made = store_write(*store, [&](Connection& c) -> Status {
      for (int i = 0; i < notes; ++i) {
        NewNote n;
        n.html = bench::note_html(i);
        QUILLORY_TRY(store_note_insert(c, store->device_id(), kStack, n, tag_resolver_ensure_by_name()));
      }
      return {};
    });
    must(made, "notes");
    // The smallest Argon2id costs the Vault accepts: the unlock is not what
    // is measured.
    SecretBytes master(kVaultKeySize);
    std::vector<std::uint8_t> salt(16);
    if (!vault_random_bytes(master.span()) || !vault_random_bytes(salt)) std::exit(1);
    auto kek = vault_kdf_argon2id(kPassphrase, salt, 8, 1, 1);
    must(kek, "kdf");
    auto wrapped = vault_aead_seal(kek->span(), vault_bytes(kVaultWrapLabel), master.span());
    auto kcv = vault_aead_seal(master.span(), kVaultKeyCheckLabel, kVaultKeyCheckMarker);
    auto key_id = vault_new_key_id();
    must(key_id, "key id");
    must(store_write(*store,
                     [&](Connection& c) {
                       return core_result(execute(
                           c,
                           "INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, "
                           "created_at, changed_at, key_id, generation) VALUES (1, ?1, 8, 1, 1, ?2, ?3, ?4, ?4, ?5, 0)",
                           {salt, vault_join_sealed(*wrapped), vault_join_sealed(*kcv),
                            time_format_stamp(time_now_ms()), *key_id}));
                     }),
         "vault header");
    auto unlocked = vault_unlock_with_passphrase(*store, kPassphrase, 3600);
    must(unlocked, "unlock");
    session = unlocked->session;
    must(store_optimize_and_checkpoint(*store), "first scrub");
  }
};

std::map<int, std::unique_ptr<VaultStore>>& stores() {
  static std::map<int, std::unique_ptr<VaultStore>> s;
  return s;
}
VaultStore& store_of(int notes) {
  auto& slot = stores()[notes];
  if (!slot) slot = std::make_unique<VaultStore>(notes);
  return *slot;
}

void BM_SealOneNote(benchmark::State& state) {
  VaultStore& v = store_of(static_cast<int>(state.range(0)));
  double sqlite_mb = 0;
  double rss_mb = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NewNote n;
    n.html = "<p>alarm code " + std::to_string(1000 + round++) + " for the back door</p>";
    auto plain = note_create_accessor(*v.store, kStack, n);
    must(plain, "note to seal");
    const double sqlite_before = static_cast<double>(sqlite3_memory_used());
    sqlite3_memory_highwater(1);
    const long rss_before = status_kb("VmRSS:");
    reset_peak_rss();
    state.ResumeTiming();
    auto sealed = vault_seal_note(*v.store, *v.session, plain->id, "Alarm");
    state.PauseTiming();
    if (!sealed) state.SkipWithError(sealed.error().display().c_str());
    sqlite_mb = std::max(sqlite_mb, (static_cast<double>(sqlite3_memory_highwater(0)) - sqlite_before) / 1e6);
    rss_mb = std::max(rss_mb, static_cast<double>(status_kb("VmHWM:") - rss_before) / 1e3);
    state.ResumeTiming();
  }
  state.counters["sqlite_MB"] = sqlite_mb;
  state.counters["rss_MB"] = rss_mb;
}
BENCHMARK(BM_SealOneNote)->Arg(1'000)->Arg(10'000)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    const std::string iterations = "/iterations:" + std::to_string(kRounds);
    reporter.print_beside("seal one note among 10,000 notes", "BM_SealOneNote/10000" + iterations,
                          "among 1,000", "BM_SealOneNote/1000" + iterations);
  });
}
