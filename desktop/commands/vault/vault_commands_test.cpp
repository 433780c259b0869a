/*
 * Runs the vault's commands through the shell and checks their answers, error codes and events,
 * with the store and a test clipboard behind them. Most tests set up a vault, seal a note in an
 * unlocked session and then see what a lock, a session that ran out or a new key does to it.
 * Sessions of a chosen age are put in place directly, so running out is mostly tested without
 * waiting. Events are usually cleared once the set-up is done, because the expected lists name
 * what was sent since then, in order.
 */
#include <future>

#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/vault/vault_remote.h"
#include "desktop/clipboard/clipboard_secret.h"
#include "desktop/commands/vault/vault_commands_test_support.h"
#include "desktop/app/vault_session_frame.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using Kind = platform::Answer::Kind;

class VaultCommands : public ::testing::Test, public VaultCommandFixture {};

// Another PC's record of a fresh key wrapped under `passphrase`.
VaultKeyRecord drive_key_record(std::string_view passphrase) {
  // The key is random on each call, so it differs from the one the test's vault already has and
  // adopting it is a real change of key.
  SecretBytes drive(kVaultKeySize);
  EXPECT_TRUE(vault_random_bytes(drive.span()));
  return vault_cheap_key_record(passphrase, drive, 2);
}

// Needs the status of an unlocked vault: a locked one has no expiresAt, and the result is used
// without a check.
Timestamp stamp_of(const nlohmann::json& status) { return *time_stamp_from_text(status["expiresAt"].get<std::string>()); }

TEST_F(VaultCommands, CreateLockAndUnlockAnswerTheStateWithTheirEvents) {
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "notSetUp"}}));
  EXPECT_EQ(error_code("vault_reveal", {{"noteId", "x"}}), "vault_not_set_up");
  // Seven characters are too few for a passphrase.
  EXPECT_EQ(error_code("vault_create", {{"passphrase", "1234567"}, {"minutes", 15}}), "invalid_input");

  const auto before = time_now_ms();
  auto created = ok("vault_create", {{"passphrase", kTestPassphrase}, {"minutes", 0}});
  EXPECT_EQ(created["state"], "unlocked");
  // The time is bounded from both sides: no earlier than five minutes after the call began and no
  // later than five minutes after it ended.
  EXPECT_GE(stamp_of(created), before + minutes(5)) << "minutes 0 reads as 5";
  EXPECT_LE(stamp_of(created), time_now_ms() + minutes(5));
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"unlocked", "vault"}));
  EXPECT_EQ(error_code("vault_create", {{"passphrase", kTestPassphrase}, {"minutes", 15}}), "vault_already_set_up");
  // The whole answer is compared, expiresAt included, so a status call that extended the session
  // would fail here.
  EXPECT_EQ(ok("vault_status"), created) << "status looks without extending";

  shell->clear_events();
  EXPECT_EQ(ok("vault_lock"), nullptr);
  EXPECT_EQ(ok("vault_lock"), nullptr);
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"locked:manual"})) << "a second lock sends nothing";
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));

  EXPECT_EQ(error_code("vault_unlock", {{"passphrase", "not it at all"}, {"minutes", 15}}), "wrong_passphrase");
  auto unlocked = unlock(1000);
  EXPECT_GE(stamp_of(unlocked), before + minutes(60)) << "1000 minutes are cut to an hour";
  // The cut to an hour is applied to the expiry, not to the stored minutes: 1000 stays 1000 in the
  // slot while the session gets 60.
  EXPECT_EQ(vault_slot_current(*app).unlock_minutes, 1000u) << "the minutes are kept as received";
}

TEST_F(VaultCommands, SealRevealSearchRelabelAndUnseal) {
  set_up_vault();
  const std::string id = make_note("<p>Bank PIN Secretword 4821</p>");
  EXPECT_EQ(ok("vault_suggest_label", {{"noteId", id}}).is_string(), true) << "works while locked";
  // Suggesting a label works on a locked vault, but sealing needs an open session.
  EXPECT_EQ(error_code("vault_note", {{"noteId", id}, {"label", "Bank"}}), "vault_locked");
  unlock();
  shell->clear_events();

  // The spaces around the label are trimmed before it is stored; the label of spaces further down
  // is empty after that and is refused.
  auto sealed = ok("vault_note", {{"noteId", id}, {"label", "  Bank  "}});
  EXPECT_EQ(sealed["note"]["vaultLabel"], "Bank");
  EXPECT_EQ(sealed["backupNotRefreshed"], false);
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"vault", "notes", "backups"}));
  EXPECT_EQ(error_code("vault_suggest_label", {{"noteId", id}}), "already_vaulted");
  EXPECT_EQ(error_code("vault_relabel", {{"noteId", id}, {"label", "   "}}), "invalid_input");

  EXPECT_EQ(ok("vault_reveal", {{"noteId", id}}), "Bank PIN Secretword 4821");
  // The answer with the note's text is marked secret; the status answer, which holds no note text,
  // is not.
  EXPECT_TRUE(call("vault_reveal", {{"noteId", id}}).secret) << "zeroed once sent";
  EXPECT_FALSE(call("vault_status").secret);
  // The search ignores case, and a limit of 0 still gives the hit.
  auto hits = ok("search_vault", {{"query", {{"text", "secretWORD"}, {"limit", 0}}}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["noteId"], id);
  // A hit in the vault names the note but shows none of its text.
  EXPECT_EQ(hits[0]["snippet"], "");
  // An empty search text finds nothing, instead of matching every sealed note.
  EXPECT_EQ(ok("search_vault", {{"query", {{"text", ""}}}}), nlohmann::json::array());

  EXPECT_EQ(ok("vault_relabel", {{"noteId", id}, {"label", "Card"}})["vaultLabel"], "Card");
  auto plain = ok("unvault_note", {{"noteId", id}});
  EXPECT_EQ(plain["picturesDropped"], 0);
  // After unsealing, both revealing and unsealing again are refused, so a repeated unseal can't
  // pass for a success.
  EXPECT_EQ(error_code("vault_reveal", {{"noteId", id}}), "not_vaulted");
  EXPECT_EQ(error_code("unvault_note", {{"noteId", id}}), "not_vaulted");

  const std::string a = make_note("<p>one</p>"), b = make_note("<p>two</p>");
  // The same id twice refuses the whole list. Note a stays unsealed, which the count of 2 in the
  // next call confirms.
  EXPECT_EQ(error_code("vault_notes", {{"ids", {a, a}}}), "invalid_input");
  EXPECT_EQ(ok("vault_notes", {{"ids", {a, b}}})["count"], 2);
  // Made sealed from the start, with no plain note to seal afterwards. Revealing gives the text
  // without its tags.
  auto made = ok("note_create_vaulted", {{"stackId", first_stack()}, {"new", new_note("<p>hidden</p>")}});
  EXPECT_EQ(ok("vault_reveal", {{"noteId", made["id"]}}), "hidden");
}

TEST_F(VaultCommands, ACommandThatFindsTheSessionRunOutLocksOnce) {
  set_up_vault();
  const std::string id = make_note("<p>x</p>");
  unlock();
  ok("vault_note", {{"noteId", id}, {"label", "x"}});
  install_session(minutes(10), 5);  // ran out five minutes ago
  shell->clear_events();

  // The first call finds the session run out, locks the vault and sends the event. The calls after
  // it find no session, so they answer the same code and send nothing.
  EXPECT_EQ(error_code("vault_reveal", {{"noteId", id}}), "vault_locked");
  EXPECT_EQ(error_code("vault_reveal", {{"noteId", id}}), "vault_locked");
  EXPECT_EQ(error_code("vault_relabel", {{"noteId", id}, {"label", "y"}}), "vault_locked");
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"locked:timer"}));

  // The same again with vault_status as the first to look: asking for the state is enough to lock
  // a session that ran out.
  install_session(minutes(10), 5);
  shell->clear_events();
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"locked:timer"}));
}

TEST_F(VaultCommands, UseExtendsTheSessionButNeverPastAnHour) {
  set_up_vault();
  const std::string id = make_note("<p>x</p>");
  unlock(5);
  ok("vault_note", {{"noteId", id}, {"label", "x"}});
  // Unlocked 10 minutes ago for 15. The reveal moves the end to 15 minutes from now, 25 after the
  // unlock and well inside the hour.
  auto recent = install_session(minutes(10), 15);  // runs out in 5 minutes
  const auto before = time_now_ms();
  ASSERT_EQ(ok("vault_reveal", {{"noteId", id}}), "x");
  EXPECT_GE(vault_session_expiry(*recent), before + minutes(15));
  // Unlocked 58 minutes ago for 60. A full extension would end 118 minutes after the unlock, so it
  // is cut to 60, counted from the unlock and not from the last use.
  auto early = install_session(minutes(58), 60);  // runs out in 2 minutes
  ASSERT_EQ(ok("vault_reveal", {{"noteId", id}}), "x");
  EXPECT_EQ(vault_session_expiry(*early), vault_session_unlocked_at(*early) + minutes(60));
}

TEST_F(VaultCommands, AReadWhoseSessionRunsOutMeanwhileAnswersLockedAndWipes) {
  set_up_vault();
  // Unlocked 59:59.7 ago: whatever the extension, it runs out 300 ms from now.
  auto session = install_session(minutes(60) - milliseconds(300), 60);
  shell->clear_events();
  std::string seen;
  auto r = blocking([&] {
    // The session is still good when the read starts and is checked again when the read is done;
    // text that comes too late goes to the second function and not to the caller.
    return vault_session_read(
        *app,
        [](const Store&, const VaultSession&) -> Result<std::string> {
          // 600 ms is longer than the 300 ms the session has left, so it ends during the read.
          std::this_thread::sleep_for(milliseconds(600));
          return std::string("revealed");
        },
        [&](std::string& text) {
          // Copied before the wipe; afterwards there would be nothing left to compare.
          seen = text;
          secret_wipe(text);
        });
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "vault_locked");
  EXPECT_EQ(seen, "revealed") << "the discarded text went through the wipe";
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"locked:timer"}));
}

TEST_F(VaultCommands, ALockDuringASlowUnlockWins) {
  ok("vault_create", {{"passphrase", kTestPassphrase}, {"minutes", 15}});  // the real Argon2id costs
  ok("vault_lock");
  shell->clear_events();
  // Sent without waiting, so that the lock below can arrive while the passphrase is still being
  // worked on.
  auto pending = shell->invoke_async("main", "vault_unlock",
                                     nlohmann::json{{"passphrase", kTestPassphrase}, {"minutes", 15}}.dump());
  std::this_thread::sleep_for(milliseconds(60));  // the unlock has read the lock count and is deriving
  ok("vault_lock");
  auto answer = pending.get();
  ASSERT_EQ(answer.kind, Kind::error) << answer.text;
  // The passphrase was right, so this code comes from the lock that came in meanwhile, and the
  // finished unlock must not install its session.
  EXPECT_EQ(nlohmann::json::parse(answer.text)["code"], "vault_locked");
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
  EXPECT_EQ(vault_events(), std::vector<std::string>{}) << "no vault-unlocked, and the lock found no session";
}

TEST_F(VaultCommands, AReSealThatStopsLogsItsErrorCodeUnlessTheVaultLocked) {
  set_up_vault();
  const std::string stopped = "The re-seal after an unlock stopped: ";
  struct Case {
    const char* what;
    milliseconds unlocked_ago;
    bool break_keys;
    std::vector<std::string> logged;
  };
  // A failure of the database is logged with its code. A session unlocked two hours ago for 15
  // minutes has run out, which is an ordinary end and logs nothing.
  const std::vector<Case> cases{
      {"a database failure", milliseconds(0), true,
       {stopped + "db"}},
      {"a session that ran out", std::chrono::hours(2), false, {}},
  };
  for (const auto& c : cases) {
    install_session(c.unlocked_ago, 15);
    if (c.break_keys) {
      // The session is installed before the table goes, so the re-seal starts with an open vault
      // and fails on the database. The table stays dropped for the second case.
      auto dropped = blocking([&] {
        return app_read(*app, [](const Store& s) {
          return store_write(s, [](Connection& conn) { return exec(conn, "DROP TABLE vault_keys", {}); });
        });
      });
      ASSERT_TRUE(dropped) << dropped.error().code;
    }
    // Starts after the table was dropped, so it catches only lines logged from the re-seal on.
    LogCapture log;
    blocking([&] {
      vault_reseal_after_unlock(*app);
      return 0;
    });
    std::vector<std::string> logged;
    for (const auto& line : log.lines()) {
      // Keeps the line from the message on, so whatever the log puts before it doesn't matter.
      if (auto at = line.find(stopped); at != std::string::npos) logged.push_back(line.substr(at));
    }
    EXPECT_EQ(logged, c.logged) << c.what;
  }
}

TEST_F(VaultCommands, CopyPutsTheTextOnTheClipboardAndClearingTakesOnlyThatText) {
  set_up_vault();
  // The password holds an ampersand, written as an entity in the note's HTML.
  const std::string id = make_note("<p>Login password: Tr0ub4dor&amp;3x!</p>");
  const std::string dull = make_note("<p>just a note</p>");
  unlock();
  ok("vault_note", {{"noteId", id}, {"label", "Login"}});
  ok("vault_note", {{"noteId", dull}, {"label", "Dull"}});

  EXPECT_EQ(call("vault_copy", {{"noteId", id}}).kind, Kind::rejection) << "secretOnly is required";
  clipboard->set_text("before");
  // A copy that finds no secret must leave the clipboard as it was.
  EXPECT_EQ(error_code("vault_copy", {{"noteId", dull}, {"secretOnly", true}}), "no_secret_found");
  EXPECT_EQ(clipboard->text(), "before");

  const auto t0 = time_now_ms();
  EXPECT_EQ(ok("vault_copy", {{"noteId", dull}, {"secretOnly", false}}), nullptr);
  EXPECT_EQ(clipboard->text(), "just a note");
  EXPECT_TRUE(clipboard->excluded_from_history());
  // Each step is given the time to act as of and answers when to come back, or nothing once there
  // is nothing left to clear. The test passes times in, so it never waits out the minute.
  auto due = clipboard_clear_step(*app, *clipboard, t0);
  ASSERT_TRUE(due);
  EXPECT_GE(*due, t0 + std::chrono::seconds(60));
  EXPECT_EQ(clipboard->text(), "just a note") << "nothing before the due time";

  clipboard->set_held_elsewhere(true);
  // While another program holds the clipboard it can't be cleared, so the step asks to be called
  // again two seconds later and keeps its record.
  EXPECT_EQ(clipboard_clear_step(*app, *clipboard, *due), *due + std::chrono::seconds(2));
  clipboard->set_held_elsewhere(false);
  // Called at that later time, the step clears the text and has no further time to give.
  EXPECT_FALSE(clipboard_clear_step(*app, *clipboard, *due + std::chrono::seconds(2)));
  EXPECT_EQ(clipboard->text(), std::nullopt);

  ok("vault_copy", {{"noteId", id}, {"secretOnly", true}});
  ASSERT_TRUE(clipboard->text());
  EXPECT_NE(clipboard->text()->find("Tr0ub4dor"), std::string::npos);
  EXPECT_EQ(clipboard->text()->find("Login"), std::string::npos) << "only the secret";
  // The clipboard now holds something the vault didn't put there, so clearing at exit has to leave
  // it alone.
  clipboard->set_text("the user's own copy");
  clipboard_clear_at_exit(*app, *clipboard);
  EXPECT_EQ(clipboard->text(), "the user's own copy");
  // Two minutes on is past the due time, so a record that had been kept would show up here.
  EXPECT_FALSE(clipboard_clear_step(*app, *clipboard, time_now_ms() + minutes(2))) << "the record is gone";

  ok("vault_copy", {{"noteId", dull}, {"secretOnly", false}});
  clipboard_clear_at_exit(*app, *clipboard);
  EXPECT_EQ(clipboard->text(), std::nullopt) << "exit clears at once";

  ok("vault_lock");
  clipboard->set_text("kept");
  // A locked vault refuses the copy before it touches the clipboard.
  EXPECT_EQ(error_code("vault_copy", {{"noteId", dull}, {"secretOnly", false}}), "vault_locked");
  EXPECT_EQ(clipboard->text(), "kept");
}

TEST_F(VaultCommands, PassphraseChangeLocksAndNeedsTheNewPassphrase) {
  set_up_vault();
  auto opened = unlock();
  EXPECT_EQ(error_code("vault_change_passphrase", {{"oldPassphrase", "wrong one!"}, {"newPassphrase", "new passphrase"}}),
            "wrong_passphrase");
  EXPECT_EQ(ok("vault_status"), opened) << "a failed change leaves the session";
  // The new passphrase has to meet the same length rule as at creation; this one has seven
  // characters.
  EXPECT_EQ(error_code("vault_change_passphrase", {{"oldPassphrase", kTestPassphrase}, {"newPassphrase", "7chars!"}}),
            "invalid_input");
  shell->clear_events();
  EXPECT_EQ(ok("vault_change_passphrase", {{"oldPassphrase", kTestPassphrase}, {"newPassphrase", "new passphrase"}}),
            nullptr);
  // The change closes the session itself, with the same reason as the vault_lock command.
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"vault", "locked:manual"}));
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
  // Both directions are checked: the old passphrase no longer opens the vault and the new one
  // does.
  EXPECT_EQ(error_code("vault_unlock", {{"passphrase", kTestPassphrase}, {"minutes", 5}}), "wrong_passphrase");
  EXPECT_EQ(ok("vault_unlock", {{"passphrase", "new passphrase"}, {"minutes", 5}})["state"], "unlocked");
}

TEST_F(VaultCommands, ADriveKeyIsKeptOrAdopted) {
  set_up_vault();
  const std::string id = make_note("<p>sealed here</p>");
  unlock();
  ok("vault_note", {{"noteId", id}, {"label", "Here"}});
  // Null while the drive has no key record to ask about.
  EXPECT_EQ(ok("vault_drive_key"), nullptr);

  // Another PC's key on the drive, under another passphrase.
  const VaultKeyRecord r = drive_key_record("the drive passphrase");
  // Stores the record as if the drive had brought it from the given device, so the test needs no
  // real drive.
  auto put = [&](const std::string& device) {
    return blocking([&] {
      return app_read(*app, [&](const Store& s) { return vault_remote_store(s, "drive", std::pair{device, r}); });
    });
  };
  ASSERT_TRUE(put("another-pc"));
  EXPECT_EQ(ok("vault_drive_key"),
            nlohmann::json({{"keyId", r.key_id}, {"hasVault", true}, {"own", false}, {"asks", true}}));
  EXPECT_EQ(error_code("vault_keep_own_key", {{"keyId", r.key_id}}), "not_found") << "not this PC's record";

  const std::string me = blocking([&] { return *app_read(*app, [](const Store& s) -> Result<std::string> { return s.device_id(); }); });
  // The same key again, now stored under this PC's own device id, which is what keeping the own
  // key looks for. After that the vault no longer asks.
  ASSERT_TRUE(put(me));
  EXPECT_EQ(ok("vault_keep_own_key", {{"keyId", r.key_id}}), nullptr);
  EXPECT_EQ(ok("vault_drive_key")["asks"], false);

  // The drive's passphrase is right, but this vault has another one, and it is needed to get at
  // the key the notes here are sealed with.
  EXPECT_EQ(error_code("vault_adopt", {{"passphrase", "the drive passphrase"}, {"keyId", r.key_id}}),
            "old_passphrase_needed");
  // The old passphrase is missing here too, yet the answer is wrong_passphrase: the drive's
  // passphrase is checked first.
  EXPECT_EQ(error_code("vault_adopt", {{"passphrase", "not the drive's"}, {"keyId", r.key_id}}), "wrong_passphrase");
  shell->clear_events();
  auto adopted = ok("vault_adopt", {{"passphrase", "the drive passphrase"},
                                    {"oldPassphrase", kTestPassphrase},
                                    {"keyId", r.key_id}});
  EXPECT_FALSE(adopted["expiresAt"].is_null());
  EXPECT_EQ(adopted["helloOff"], false);
  EXPECT_EQ(adopted["tidyUp"], nullptr);
  EXPECT_EQ(vault_events(), (std::vector<std::string>{"vault", "notes", "unlocked"}));
  EXPECT_EQ(ok("vault_drive_key"), nullptr);
  EXPECT_EQ(ok("vault_reveal", {{"noteId", id}}), "sealed here") << "the old key opens as a retired key";
  // The re-seal runs on after vault_adopt has answered, so the result is polled for and not read
  // once.
  EXPECT_TRUE(eventually([&] {
    return blocking([&] {
      return *app_read(*app, [](const Store& s) {
        return store_read(s, [](Connection& c) -> Result<bool> {
          // Counts the sealed notes whose key is not the one in the header. IS NOT also counts a
          // missing key id, which <> would pass over.
          auto left = query_row_count_no_params(c, "SELECT COUNT(*) FROM vault_entries v JOIN vault_header h ON h.id = 1 "
                                                   "WHERE v.key_id IS NOT h.key_id");
          // A failed query counts as not done yet, so the polling tries again.
          if (!left) return Result<bool>(false);
          return Result<bool>(*left == 0);
        });
      });
    });
  })) << "the re-seal moved the note to the adopted key";
}

// Whatever a passphrase's characters, no copy of it is released unwiped by
// the commands that take one (Windows Hello's enable: its own tests).
TEST_F(VaultCommands, NoPassphraseIsLeftInFreedMemory) {
  if (!test::FreedMemoryWatch::available()) GTEST_SKIP() << "needs AddressSanitizer's free hook";
  platform::Answer answer;
  // The answer is taken as well as the count: a command that failed early could also leave 0
  // copies, so the success is checked separately.
  EXPECT_EQ(freed_copies_of_odd_passphrases("vault_create", {{"passphrase", kOddPassphrase}, {"minutes", 15}}, &answer),
            0u);
  EXPECT_EQ(answer.kind, Kind::value) << answer.text;
  ok("vault_lock");
  EXPECT_EQ(freed_copies_of_odd_passphrases("vault_unlock", {{"passphrase", kOddPassphrase}, {"minutes", 15}}, &answer),
            0u);
  EXPECT_EQ(answer.kind, Kind::value) << answer.text;
  // The vault was created with the other passphrase, so this unlock is refused; that path has to
  // wipe its copy as well.
  EXPECT_EQ(freed_copies_of_odd_passphrases("vault_unlock", {{"passphrase", kOtherOddPassphrase}, {"minutes", 15}}),
            0u)
      << "a refused passphrase";
  // From here on the vault's passphrase is kOtherOddPassphrase, which is why the adoption below
  // gives it as the old one.
  EXPECT_EQ(freed_copies_of_odd_passphrases(
                "vault_change_passphrase", {{"oldPassphrase", kOddPassphrase}, {"newPassphrase", kOtherOddPassphrase}},
                &answer),
            0u);
  EXPECT_EQ(answer.kind, Kind::value) << answer.text;

  // A drive's key under the first passphrase, adopted with both.
  const VaultKeyRecord r = drive_key_record(kOddPassphrase);
  ASSERT_TRUE(blocking([&] {
    return app_read(*app, [&](const Store& s) { return vault_remote_store(s, "drive", std::pair{std::string("another-pc"), r}); });
  }));
  EXPECT_EQ(freed_copies_of_odd_passphrases(
                "vault_adopt",
                {{"passphrase", kOddPassphrase}, {"oldPassphrase", kOtherOddPassphrase}, {"keyId", r.key_id}},
                &answer),
            0u);
  EXPECT_EQ(answer.kind, Kind::value) << answer.text;
}

TEST_F(VaultCommands, ArgumentsAreCheckedBeforeAnyWork) {
  set_up_vault();
  // Three ways to get an argument wrong, a number for text, a missing one and a null, all end in a
  // rejection. An error code is for values of the right type that the vault doesn't accept.
  EXPECT_EQ(call("vault_unlock", {{"passphrase", 12345678}, {"minutes", 5}}).kind, Kind::rejection);
  EXPECT_EQ(call("vault_unlock", {{"passphrase", kTestPassphrase}}).kind, Kind::rejection);
  EXPECT_EQ(call("vault_note", {{"noteId", "x"}, {"label", nullptr}}).kind, Kind::rejection);
  // 45 is a number, so the arguments are read, but it is not a length the settings allow; 30 is.
  EXPECT_EQ(error_code("set_vault_settings", {{"patch", {{"unlockMinutes", 45}}}}), "invalid_input");
  EXPECT_EQ(ok("set_vault_settings", {{"patch", {{"unlockMinutes", 30}}}}), nlohmann::json({{"unlockMinutes", 30}}));
  EXPECT_EQ(ok("vault_settings"), nlohmann::json({{"unlockMinutes", 30}}));
  // The vault was never unlocked in this test, so the settings can be read and changed while it is
  // locked, and doing so doesn't open it.
  EXPECT_EQ(ok("vault_status"), nlohmann::json({{"state", "locked"}}));
}

}  // namespace
}  // namespace quillory::desktop
