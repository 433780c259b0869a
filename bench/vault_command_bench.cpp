// The Vault's commands against the work they wrap, in the same run:
//   - vault_reveal through the whole command path (headless shell invoke,
//     arguments, the guard's hop to the blocking pool, the live-session check
//     and extension, the store slot, the after-check, the answer's JSON
//     string) vs vault_reveal_text called directly (target: at most 2x);
//   - hello_unlock through the command path against a real Secret Service on
//     a private bus (gnome-keyring-daemon) with a verifier that always agrees
//     vs the same libsecret lookup, HMAC-SHA-256, SHA-256 and AES-256-GCM open
//     done bare (target: at most 1.5x).
// The ratios are printed after the table. Without dbus-daemon or
// gnome-keyring-daemon the Hello pair is skipped.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <future>
#include <memory>
#include <string>

#include "core/crypto/sha256.h"
#include "core/store/query.h"
#include "core/vault/vault_cheap_header_testing.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_hello.h"
#include "core/vault/vault_open.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/commands/command_table.h"
#include "desktop/hello/hello_host.h"
#include "desktop/native/hello/hello_native.h"
#include "desktop/native/hello/private_session_test_support.h"
#include "desktop/native/hello/secret_service.h"
#include "desktop/platform/headless/headless_shell.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

// Times Vault commands sent through a headless shell against direct calls that do the same work,
// in one process. VaultPath wires up the session bus, thread pool, app state, command handler and
// a Hello host, then makes a Vault with one sealed note. The benchmarks share that one instance,
// which is built when the first of them asks for it. The reveal pair needs only the unlocked
// Vault, while the Hello pair also needs the keyring and skips itself when that didn't start.
constexpr const char* kStack = "01HBENCHSTACK0000000000000";
// set_up_vault writes the header under this passphrase, and the JSON bodies of vault_unlock and
// hello_enable repeat it as text. Change all three together.
constexpr const char* kPassphrase = "correct horse battery";

// Agrees at once, so the Hello figures contain no wait for a person.
struct AlwaysYes final : native::UserVerifier {
  bool action_known() override { return true; }
  Verdict verify(const void*) override { return Verdict::authorized; }
};

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench set-up failed: %s\n", what);
    std::abort();
  }
}

struct VaultPath {
  native::testing::PrivateSession bus;  // first: the session bus address is set before anything uses it
  // Runs as soon as the bus is up, before the runtime and shell exist. When false, the constructor
  // leaves out hello_enable and the reveal pair still runs.
  bool keyring = bus.start_keyring();
  TempDir dir;
  Runtime runtime{2, 4};
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppState> app;
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>(runtime);
  AlwaysYes verifier;
  // Only its address is used, as the window handle the Hello host gives out. The host's lambdas
  // reach this and the verifier through `this`, so a VaultPath must stay where it was built.
  int window = 0;
  std::string note_id;

  VaultPath() {
    // The store that creates the file and its stack is a temporary in the braced statement below,
    // gone before the app state opens the same file.
    const auto db = dir.path() / "Quillory" / "quillory.db";
    { (void)quillory::bench::open_store_with_stack(db, kStack); }
    app = app_state_new(runtime, db, std::make_shared<EventSink>(shell), MachineIdentity{});
    ctx->set_app(app);
    auto host = std::make_shared<HelloHost>();
    host->native = [this](std::int32_t op, const void* w, const char16_t* n, const std::uint8_t* c, std::uint8_t* o) {
      return native::hello_native_with(verifier, op, w, n, c, o);
    };
    host->window = [this](std::string_view) -> std::optional<HelloWindow> { return HelloWindow{true, &window}; };
    ctx->set_hello_host(host);
    shell->set_handler(make_invoke_handler(ctx));
    // Each step needs the one before: the unlock needs the header written here, and sealing a note
    // needs the unlocked key.
    set_up_vault();
    must(ok("vault_unlock", R"({"passphrase":"correct horse battery","minutes":60})"), "unlock");
    const nlohmann::json args = {{"stackId", kStack},
                                 {"new", {{"html", quillory::bench::note_html(1)}, {"hashtags", false}}}};
    auto made = shell->invoke("main", "note_create_vaulted", args.dump());
    must(made.kind == platform::Answer::Kind::value, "sealed note");
    note_id = nlohmann::json::parse(made.text)["id"].get<std::string>();
    if (keyring) must(ok("hello_enable", R"({"passphrase":"correct horse battery"})"), "hello_enable");
  }
  // Members declared after the runtime, such as the app state and the command context, are
  // destroyed before it. Stopping it first keeps pool threads from running tasks that still use
  // them.
  ~VaultPath() { runtime.stop(); }

  bool ok(const char* command, const std::string& body) {
    return shell->invoke("main", command, body).kind == platform::Answer::Kind::value;
  }

  template <class F>
  auto run_on_pool(F f) {
    // The packaged task carries the result, or an exception, back to the caller through the
    // future. The caller blocks meanwhile, so calling this from a pool thread would hold that
    // thread while the task waits for another.
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto fut = task.get_future();
    asio::post(runtime.pool(), [&task] { task(); });
    return fut.get();
  }

  // The cheapest Argon2id costs, so the set-up is quick.
  void set_up_vault() {
    // The random master key isn't kept after this function; vault_unlock gets it back from the
    // header with the passphrase.
    SecretBytes master(kVaultKeySize);
    must(vault_random_bytes(master.span()).has_value(), "random");
    const std::string key_id = *vault_new_key_id();
    auto done = run_on_pool([&] {
      return app_read(*app, [&](const Store& s) { return vault_write_cheap_header(s, kPassphrase, master, key_id); });
    });
    must(done.has_value(), "vault header");
  }
};

// Callers fetch this before their timed loop, so the set-up isn't measured. Being a static object
// and not a pointer, it is destroyed at exit, which stops the runtime.
VaultPath& path() {
  static VaultPath p;
  return p;
}

void BM_VaultRevealCommand(benchmark::State& state) {
  auto& p = path();
  // The id goes in without escaping, which holds as long as it has no quotes or backslashes.
  const std::string body = R"({"noteId":")" + p.note_id + R"("})";
  for (auto _ : state) {
    auto a = p.shell->invoke("main", "vault_reveal", body);
    // Without this check an error answer would be timed as if it were a reveal.
    if (a.kind != platform::Answer::Kind::value) state.SkipWithError("vault_reveal failed");
    benchmark::DoNotOptimize(a);
  }
}
// Real time, because the command's work runs on the pool and the calling thread's CPU time would
// miss it.
BENCHMARK(BM_VaultRevealCommand)->UseRealTime();

void BM_VaultRevealDirect(benchmark::State& state) {
  auto& p = path();
  auto session = vault_slot_current(*p.app).session;
  p.run_on_pool([&] {
    // The whole loop is one pool task with one read slot, so neither the hop nor getting the slot
    // is paid per iteration. The command pays both each time, and that is part of what the ratio
    // shows.
    auto read = p.app->store.read_blocking();
    for (auto _ : state) {
      auto text = vault_reveal_text(*read.store(), *session, p.note_id);
      if (!text) state.SkipWithError("vault_reveal_text failed");
      secret_wipe(*text);
    }
    return 0;
  });
}
BENCHMARK(BM_VaultRevealDirect)->UseRealTime();

void BM_HelloUnlockCommand(benchmark::State& state) {
  auto& p = path();
  if (!p.keyring) {
    state.SkipWithError("no Secret Service on a private bus");
    return;
  }
  for (auto _ : state) {
    auto a = p.shell->invoke("main", "hello_unlock", R"({"minutes":60})");
    if (a.kind != platform::Answer::Kind::value) state.SkipWithError("hello_unlock failed");
  }
}
BENCHMARK(BM_HelloUnlockCommand)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareHelloOpen(benchmark::State& state) {
  auto& p = path();
  if (!p.keyring) {
    state.SkipWithError("no Secret Service on a private bus");
    return;
  }
  // Read once, outside the timing. `e` refers into `record`, which must therefore outlive the
  // loop.
  auto record = p.run_on_pool([&] { return app_read(*p.app, [](const Store& s) { return hello_record_read_shim(s); }); });
  must(record && *record, "record");
  const Enrollment& e = **record;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    auto secret = native::secret_service_lookup(e.credential);
    auto* bytes = std::get_if<SecretBytes>(&secret);
    if (bytes == nullptr) {
      state.SkipWithError("lookup failed");
      break;
    }
    unsigned char sign[32];
    unsigned int n = 0;
    // The stored secret is the HMAC key and the record's challenge the message; the SHA-256 of the
    // 32-byte result is the AES key.
    HMAC(EVP_sha256(), bytes->data(), 32, e.challenge.data(), 32, sign, &n);
    auto key = sha256_digest(std::span<const std::uint8_t>(sign, 32));
    unsigned char master[32];
    int len = 0;
    // `wrapped` is 60 bytes: the nonce at 0 to 11, the sealed master key at 12 to 43 and the tag
    // from 44. The label is the associated data.
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), e.wrapped.data());
    EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kVaultHelloLabel.data()),
                      static_cast<int>(kVaultHelloLabel.size()));
    EVP_DecryptUpdate(ctx, master, &len, e.wrapped.data() + 12, 32);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(e.wrapped.data() + 44));
    // The tag check: a wrong secret, challenge or label shows up here.
    if (EVP_DecryptFinal_ex(ctx, master + len, &len) != 1) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(master);
    secret_wipe(master, sizeof master);
    secret_wipe(sign, sizeof sign);
  }
  EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_BareHelloOpen)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    // UseRealTime adds "/real_time" to the registered names, so the lookups here must carry it.
    r.print_ratio("vault_reveal command vs vault_reveal_text", "BM_VaultRevealCommand/real_time",
                  "BM_VaultRevealDirect/real_time", 2.0);
    r.print_ratio("hello_unlock command vs bare lookup + HMAC + SHA-256 + open", "BM_HelloUnlockCommand/real_time",
                  "BM_BareHelloOpen/real_time", 1.5);
  });
}
