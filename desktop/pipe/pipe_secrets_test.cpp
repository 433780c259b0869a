// Sealed and hidden text never leaves through the socket: with the Vault
// open, notes sealed, a Secret note and notes holding secret-like text,
// every tool is called through the real socket and no answer frame carries
// any of the hidden words.
#include <gtest/gtest.h>

#include <thread>

#include "desktop/commands/vault/vault_commands_test_support.h"
#include "desktop/pipe/pipe_test_fixture.h"

namespace quillory::desktop {
namespace {

const std::vector<std::string> kHidden = {"zebracrypt", "vaultonly", "mysecondlinesecret", "Tr0ub4dorXyzzy",
                                          "9931", "promptpassw0rdQ"};

TEST(PipeSecrets, NoSealedOrHiddenTextInAnyAnswerFrame) {
  PipeFixtureOf<VaultCommandFixture> f;
  f.claude_connection(true);
  f.set_up_vault();
  f.unlock();
  const std::string work = f.claude_stack("Work");
  const std::string sealed = f.note(work, "<p>vaultonly zebracrypt</p>");
  f.ok("vault_note", {{"noteId", sealed}, {"label", "Bank"}});
  const std::string secret =
      f.ok("note_create", {{"stackId", work},
                           {"new", {{"html", "<p>Gmail pin 9931</p><p>mysecondlinesecret</p>"}, {"kind", "secret"}}}})["id"]
          .get<std::string>();
  const std::string secret_like = f.note(work, "<p>deploy password=Tr0ub4dorXyzzy now</p>");
  f.ok("note_create", {{"stackId", work},
                       {"new", {{"html", "<p>Login helper</p><p>use token=promptpassw0rdQ for {{site}}</p>"},
                                {"kind", "prompt"}}}});

  std::string seen;
  auto ask = [&](const std::string& payload) {
    auto answer = f.ask(payload);
    if (answer) seen += *answer + "\n";
    return answer;
  };
  const std::vector<std::string> ids = {sealed, secret, secret_like};
  ask(request("list_stacks"));
  auto prompts = ok_of(ask(request("list_prompts")));
  for (const auto& p : prompts["prompts"]) ask(request("get_prompt", {{"name", p["name"]}, {"arguments", {{"site", "x"}}}}));
  ask(request("get_notes", {{"ids", ids}}));
  for (const char* words : {"", "zebracrypt", "Tr0ub4dorXyzzy", "9931", "deploy", "password"}) {
    ask(request("search_notes", {{"text", words}, {"archived", true}}));
  }
  for (const auto& id : ids) {
    ask(request("open_note", {{"id", id}}));
    ask(request("suggest_tags", {{"id", id}, {"tags", {"x"}}}));
    for (const char* old : {"zebracrypt", "9931", "Tr0ub4dorXyzzy", "deploy", "••••"}) {
      ask(request("suggest_edit", {{"id", id}, {"old", old}, {"new", "y"}}));
    }
  }
  ask(request("pop_note", {{"stack", "Work"}, {"text", "new note"}}));
  // get_selection of a selection that covers the hidden value.
  auto page = f.answer_selection(secret_like, "<p>\uFDD0deploy password=Tr0ub4dorXyzzy now\uFDD1</p>");
  auto selected = ok_of(ask(request("get_selection")));
  page.join();
  EXPECT_TRUE(selected.contains("why")) << selected.dump();

  // The suggestions the tools left hold nothing hidden either.
  for (const auto& id : ids) seen += f.ok("claude_suggestions", {{"noteId", id}}).dump() + "\n";
  for (const auto& word : kHidden) EXPECT_EQ(seen.find(word), std::string::npos) << word;
  // The answers did reach the notes Claude may see.
  EXPECT_NE(seen.find("deploy"), std::string::npos);
  EXPECT_NE(seen.find("••••"), std::string::npos);
}

}  // namespace
}  // namespace quillory::desktop
