// The Vault under load: 8 threads reveal, seal and search while one thread
// locks and unlocks every 50 ms. QUILLORY_VAULT_LOAD_SECONDS sets the length
// (1 s by default; scripts/run-benchmarks runs 10 s).
#include <atomic>
#include <cstdlib>
#include <future>
#include <random>

#include "desktop/commands/vault/vault_commands_test_support.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;
using Kind = platform::Answer::Kind;

// The fixture joins gtest's Test to VaultCommandFixture, so the locker and the eight workers share
// one shell and one store.
class VaultLoad : public ::testing::Test, public VaultCommandFixture {};

// atoi gives 0 for text that is no number, and anything below 1 falls back to one second, so the
// run has a length: "10" gives 10 s, "abc" and "-3" give 1 s.
std::chrono::seconds load_length() {
  const char* s = std::getenv("QUILLORY_VAULT_LOAD_SECONDS");
  const int n = s != nullptr ? std::atoi(s) : 1;
  return std::chrono::seconds(n > 0 ? n : 1);
}

// The kind is tested first, so only an error's text is parsed for its code. Workers accept this
// error because the locker may have the Vault closed at that moment.
bool locked_error(const platform::Answer& a) {
  return a.kind == Kind::error && nlohmann::json::parse(a.text)["code"] == "vault_locked";
}

TEST_F(VaultLoad, ReadersAndSealersBesideALockerStayCorrect) {
  set_up_vault();
  std::vector<std::pair<std::string, std::string>> sealed;  // id, text
  // set_up_vault writes only the header; sealing the 20 notes below needs a session.
  unlock();
  for (int i = 0; i < 20; ++i) {
    const std::string text = "secret number " + std::to_string(i);
    const std::string id = make_note("<p>" + text + "</p>");
    ok("vault_note", {{"noteId", id}, {"label", "n" + std::to_string(i)}});
    sealed.emplace_back(id, text);
  }
  // Drops the unlock event of the setup, so the events counted at the end match locks and unlocks,
  // which start at zero.
  shell->clear_events();

  const auto end = std::chrono::steady_clock::now() + load_length();
  // Atomic because eight workers add to them at once.
  std::atomic<int> wrong{0}, answered{0};
  auto worker = [&](int seed) {
    std::mt19937 rng(seed);
    while (std::chrono::steady_clock::now() < end) {
      const int pick = static_cast<int>(rng() % 3);
      if (pick == 0) {
        // The list is only read once the workers run, so it needs no lock.
        const auto& [id, text] = sealed[rng() % sealed.size()];
        auto a = shell->invoke("main", "vault_reveal", nlohmann::json{{"noteId", id}}.dump());
        if (!(a.kind == Kind::value && nlohmann::json::parse(a.text) == text) && !locked_error(a)) ++wrong;
      } else if (pick == 1) {
        auto made = shell->invoke("main", "note_create",
                                  nlohmann::json{{"stackId", first_stack()}, {"new", new_note("<p>plain</p>")}}.dump());
        if (made.kind != Kind::value) {
          // Creating a plain note needs no session, so here even vault_locked counts as wrong. The
          // continue also leaves the round out of answered.
          ++wrong;
          continue;
        }
        const std::string id = nlohmann::json::parse(made.text)["id"];
        auto a = shell->invoke("main", "vault_note", nlohmann::json{{"noteId", id}, {"label", "x"}}.dump());
        if (a.kind != Kind::value && !locked_error(a)) ++wrong;
      } else {
        auto a = shell->invoke("main", "search_vault", R"({"query":{"text":"secret number 1"}})");
        // The query matches the texts of notes 1 and 10 to 19, so an open Vault must answer at
        // least one hit.
        if (!(a.kind == Kind::value && !nlohmann::json::parse(a.text).empty()) && !locked_error(a)) ++wrong;
      }
      ++answered;
    }
  };
  // Plain ints are enough: only the locker writes them, and the test reads them after its future
  // is ready.
  int locks = 0, unlocks = 0;
  auto locker = std::async(std::launch::async, [&] {
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
      if (shell->invoke("main", "vault_lock").kind == Kind::value) ++locks;
      if (shell->invoke("main", "vault_unlock", nlohmann::json{{"passphrase", kTestPassphrase}, {"minutes", 15}}.dump())
              .kind == Kind::value) {
        ++unlocks;
      }
    }
  });
  std::vector<std::future<void>> workers;
  for (int i = 0; i < 8; ++i) workers.push_back(std::async(std::launch::async, worker, i + 1));
  const auto deadline = end + 30s;  // a deadlock shows as a thread that never ends
  for (auto& w : workers) ASSERT_EQ(w.wait_until(deadline), std::future_status::ready) << "a worker is stuck";
  ASSERT_EQ(locker.wait_until(deadline), std::future_status::ready) << "the locker is stuck";

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(answered.load(), 0);
  int locked_events = 0, unlocked_events = 0;
  for (const auto& e : shell->events("main")) {
    locked_events += e.name == "vault-locked";
    unlocked_events += e.name == "vault-unlocked";
  }
  EXPECT_EQ(unlocked_events, unlocks);
  // Each round locks first and then unlocks, starting from the session of the setup. Had an unlock
  // failed, the next vault_lock would still answer a value but find no session, and locks would
  // exceed the events.
  EXPECT_EQ(locked_events, locks) << "every lock found the session the previous unlock installed";
  std::printf("vault load: %d answers, %d locks in %lld s\n", answered.load(), locks,
              static_cast<long long>(load_length().count()));
}

}  // namespace
}  // namespace quillory::desktop
