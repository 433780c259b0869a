// Theme answers: exact texts and key orders, with the absent values written as
// null and a theme author's absent e-mail left out.
#include "desktop/payloads/answers/theme_answers.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;

// Shared by the cases that nest a manifest, and must stay in step with kManifestText.
// `description` and the dark tokens are left unset here, and the text expects them as "" and {},
// not as null or missing keys.
ThemeManifest manifest() {
  ThemeManifest m;
  m.schema_version = 1;
  m.id = "dusk";
  m.name = "Dusk";
  m.version = "1.0";
  m.author = ThemeAuthor{"Ann", std::nullopt, "https://a.example"};
  m.date = "2024-01-02";
  m.license = "MIT";
  // Given with `--paper` first, while the expected text has `--ground` first: tokens are written
  // in key order, not in the order they were listed.
  m.tokens.light = {{"--paper", "#fff"}, {"--ground", "#eee"}};
  return m;
}
// Being a plain character pointer, this cannot be joined to a raw literal with +, which is why the
// cases below wrap the literal before it in std::string.
constexpr const char* kManifestText =
    R"({"schemaVersion":1,"id":"dusk","name":"Dusk","version":"1.0",)"
    R"("author":{"name":"Ann","website":"https://a.example"},"date":"2024-01-02","description":"",)"
    R"("license":"MIT","tokens":{"light":{"--ground":"#eee","--paper":"#fff"},"dark":{}}})";

// Compares whole texts, so a moved, renamed or dropped key fails the case.
TEST(ThemeAnswers, CatalogTicketsReferencesAndShelf) {
  ThemeEntry bare{.id = "basic", .name = "Basic", .css = ".a{}", .ground = {}, .metadata = std::nullopt, .legacy = true};
  // Has only a light ground value, so the two halves of `ground` are shown to be independent:
  // "#eee" beside null.
  ThemeEntry dressed{.id = "dusk", .name = "Dusk", .css = "", .ground = {"#eee", std::nullopt},
                     .metadata = manifest(), .legacy = false};
  // Kept apart because it is used twice: as an answer of its own and as the element of `themes` in
  // the installed list, which must read the same.
  const std::string bare_text =
      R"({"id":"basic","name":"Basic","css":".a{}","ground":{"light":null,"dark":null},"metadata":null,"legacy":true})";

  expect_cases({
      {"entry without manifest or ground values", json_to_string(bare), bare_text},
      {"entry with its manifest", json_to_string(dressed),
       std::string(R"({"id":"dusk","name":"Dusk","css":"","ground":{"light":"#eee","dark":null},"metadata":)") +
           kManifestText + R"(,"legacy":false})"},
      {"installed themes", json_to_string(InstalledThemes{{bare}, {SkippedTheme{"bad", "no theme.json"}}, {"dusk"}}),
       R"({"themes":[)" + bare_text + R"(],"skipped":[{"id":"bad","problem":"no theme.json"}],"added":["dusk"]})"},
      {"shelf ticket", json_to_string(ThemeShelfTicket{"t1", ThemePreview{manifest(), true, false}}),
       std::string(R"({"ticket":"t1","preview":{"manifest":)") + kManifestText + R"(,"collision":true,"builtIn":false}})"},
      {"nothing picked to import", json_to_string(std::optional<ThemeShelfTicket>{}), "null"},
      {"edit ticket", json_to_string(ThemeEditTicket{"e1", manifest(), "b{}"}),
       std::string(R"({"ticket":"e1","manifest":)") + kManifestText + R"(,"css":"b{}"})"},
      {"edit preview has the single key css", json_to_string(ThemeCss{".x{color:red}"}), R"({"css":".x{color:red}"})"},
      {"references", json_to_string(ThemeReferences{true, {ThemeStackRef{"01S", "Work", true}}}),
       R"({"app":true,"stacks":[{"id":"01S","name":"Work","archived":true}]})"},
      {"shelf entry", json_to_string(ThemeShelfEntry{"sea", "Sea", "calm", 12345, ShelfEntryState::built_in, true}),
       R"({"id":"sea","name":"Sea","feel":"calm","bytes":12345,"state":"builtIn","catalog":true})"},
  });
}

}  // namespace
}  // namespace quillory
