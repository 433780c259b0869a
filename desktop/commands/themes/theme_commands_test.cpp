// The theme commands end to end through the headless shell, over a real
// store and a real themes folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/zip/theme_zip_build.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/platform/headless/headless_file_handover.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/platform/headless/headless_windows.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::package;
using theme_ops_fixtures::write_file;

// Plays whole theme sessions through the shell: a scripted dialog answer leads to a ticket, and
// the ticket to an install, a cancel or a saved edit. The fixture keeps its own pointers to the
// windows, file handover and session objects it registers, so a test can hide the window or read
// what was opened while the commands use the same objects. Tests check the folder on disk and the
// event order besides the answers. The data folder is Quillory inside the temporary folder, and
// picked packages lie outside it.
struct ThemeCommandsTest : ::testing::Test, CommandFixture {
  std::shared_ptr<platform::HeadlessWindows> windows = std::make_shared<platform::HeadlessWindows>();
  std::shared_ptr<platform::HeadlessFileHandover> reveal = std::make_shared<platform::HeadlessFileHandover>();
  std::shared_ptr<ThemeImports> imports = std::make_shared<ThemeImports>();
  std::shared_ptr<ThemeEdits> edits = std::make_shared<ThemeEdits>();

  ThemeCommandsTest() {
    auto handle = ctx->handle();
    // Registered under the interface types, because the commands look them up by those and not by
    // the headless classes.
    handle->manage<platform::WindowShell>(windows);
    handle->manage<platform::FileHandover>(reveal);
    handle->manage(imports);
    handle->manage(edits);
    // Importing and editing are refused while the main window is hidden, so each test starts with
    // it shown.
    platform::WindowLook main;
    main.label = "main";
    (void)windows->create(main);
    (void)windows->show("main");
  }
  fs::path themes() const { return dir.path() / "Quillory" / "themes"; }
  // Packs the package into a ZIP in the picked folder and gives the path that a dialog would
  // return.
  fs::path zip_of(const ThemePackage& p, const std::string& name) {
    const fs::path path = dir.path() / "picked" / name;
    write_file(path, *theme_zip_build(p));
    return path;
  }
  // An answer that is no error gives an empty string, so a comparison with a code fails plainly
  // and does not throw.
  std::string error_code(const platform::Answer& a) {
    return a.kind == platform::Answer::Kind::error ? nlohmann::json::parse(a.text).at("code").get<std::string>() : "";
  }
  // Gives the sentence of a failed command, or an empty string if it succeeded. It also checks on
  // each failure that the error names no path.
  std::string error_message(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    auto a = call(std::move(command), args);
    if (a.kind != platform::Answer::Kind::error) return "";
    const auto j = nlohmann::json::parse(a.text);
    EXPECT_TRUE(j.at("path").is_null());
    return j.at("message").get<std::string>();
  }
  // Lists the main window's events in order, with each data-changed replaced by its area, so a
  // theme change reads as "appearance", "themes-changed".
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& e : shell->events("main")) {
      out.push_back(e.name == "data-changed" ? nlohmann::json::parse(e.payload)["area"].get<std::string>() : e.name);
    }
    return out;
  }
};

TEST_F(ThemeCommandsTest, PickPreviewInstallWithEachPolicyAndEvents) {
  // The scripted path is what the next dialog returns; a dialog with nothing scripted counts as
  // cancelled, which later tests use.
  dialogs->script(zip_of(package(), "night.zip").string());
  const auto pick = ok("theme_pick_import", {{"folder", false}});
  EXPECT_EQ(pick["preview"]["manifest"]["id"], "night");
  EXPECT_EQ(pick["preview"]["collision"], false);
  EXPECT_EQ(pick["preview"]["builtIn"], false);
  ASSERT_EQ(dialogs->requests().size(), 1u);
  EXPECT_EQ(dialogs->requests()[0].title, "Import a theme");
  EXPECT_EQ(dialogs->requests()[0].filter_name, "Theme ZIP");

  const auto entry = ok("theme_install", {{"ticket", pick["ticket"]}, {"policy", "reject"}});
  EXPECT_EQ(entry["id"], "night");
  // The file on disk shows that the install wrote the package and did not just answer with an
  // entry.
  EXPECT_TRUE(fs::exists(themes() / "night" / "theme.css"));
  EXPECT_EQ(event_names(), (std::vector<std::string>{"appearance", "themes-changed"}));
  // The ticket is spent, whatever happened.
  EXPECT_EQ(error_message("theme_install", {{"ticket", pick["ticket"]}, {"policy", "reject"}}),
            "This import preview expired. Choose the theme again.");

  dialogs->script(zip_of(package(), "night.zip").string());
  auto again = ok("theme_pick_import", {{"folder", false}});
  // The same package now collides, since the preview looks at the themes folder anew on each pick.
  EXPECT_EQ(again["preview"]["collision"], true);
  EXPECT_EQ(error_message("theme_install", {{"ticket", again["ticket"]}, {"policy", "reject"}}),
            "A theme with this id already exists. Choose Replace or Keep both.");
  // The refused install spent its ticket too, so the theme has to be picked again before another
  // policy can be tried.
  dialogs->script(zip_of(package(), "night.zip").string());
  again = ok("theme_pick_import", {{"folder", false}});
  // The id night is taken, so the second copy becomes night-2.
  EXPECT_EQ(ok("theme_install", {{"ticket", again["ticket"]}, {"policy", "keepBoth"}})["id"], "night-2");
  // An unknown policy fails while the arguments are read, so the call is rejected before the
  // ticket is looked at.
  EXPECT_NE(rejection("theme_install", {{"ticket", "x"}, {"policy", "merge"}}), "");

  const auto list = ok("installed_themes");
  ASSERT_EQ(list["themes"].size(), 2u);
  EXPECT_EQ(list["themes"][1]["id"], "night-2");
  // Keeping both gives the copy its own id; the name stays the manifest's.
  EXPECT_EQ(list["themes"][1]["name"], package().manifest.name);
  EXPECT_EQ(list["themes"][0]["name"], package().manifest.name);
}

TEST_F(ThemeCommandsTest, PickRefusalsAndCancel) {
  (void)windows->hide("main");
  EXPECT_EQ(error_message("theme_pick_import", {{"folder", true}}), "Open Quillory before importing a theme.");
  // The refusal came before any dialog was asked for.
  EXPECT_TRUE(dialogs->requests().empty());
  (void)windows->show("main");
  EXPECT_TRUE(call("theme_pick_import", {{"folder", true}}).text == "null");  // cancelled
  // A relative path is not accepted as a local choice, so nothing is opened.
  dialogs->script("relative/path.zip");
  EXPECT_EQ(error_message("theme_pick_import", {{"folder", false}}), "Choose a local theme folder or ZIP file.");
  // Two bytes are enough to be taken for a ZIP by name, but hold no end record.
  write_file(dir.path() / "picked" / "bad.zip", "PK");
  dialogs->script((dir.path() / "picked" / "bad.zip").string());
  EXPECT_EQ(error_message("theme_pick_import", {{"folder", false}}), "The theme ZIP has no valid end record.");

  // A link picked in the dialog is no package, whatever it leads to.
  ASSERT_TRUE(core_theme_install(dir.path() / "kept", package(), ThemeCollisionPolicy::reject));
  // One link leads to a real theme folder and one to a real ZIP, so only being a link can be the
  // reason for the refusal.
  fs::create_directory_symlink(dir.path() / "kept" / "night", dir.path() / "picked" / "night-folder");
  fs::create_symlink(zip_of(package(), "night.zip"), dir.path() / "picked" / "night-link.zip");
  // The form with a slash at the end matters, because the system would follow such a path to the
  // folder behind the link.
  for (const auto& [link, folder] : {std::pair{"night-folder", true}, {"night-folder/", true}, {"night-link.zip", false}}) {
    dialogs->script((dir.path() / "picked").string() + "/" + link);
    EXPECT_EQ(error_message("theme_pick_import", {{"folder", folder}}), "Theme packages cannot contain reparse points.")
        << link;
  }
  // The folder behind the link is accepted when it is picked directly.
  dialogs->script((dir.path() / "kept" / "night").string());
  EXPECT_EQ(ok("theme_pick_import", {{"folder", true}})["preview"]["manifest"]["id"], "night");

  dialogs->script(zip_of(package(), "night.zip").string());
  const auto pick = ok("theme_pick_import", {{"folder", false}});
  // Cancelling with a foreign ticket answers null just like the right one, so the page cannot tell
  // them apart.
  EXPECT_EQ(call("theme_cancel_import", {{"ticket", "other"}}).text, "null");
  EXPECT_EQ(call("theme_cancel_import", {{"ticket", pick["ticket"]}}).text, "null");
  EXPECT_EQ(error_message("theme_install", {{"ticket", pick["ticket"]}, {"policy", "replace"}}),
            "This import preview expired. Choose the theme again.");

  // Closing to the tray drops the session.
  dialogs->script(zip_of(package(), "night.zip").string());
  const auto dropped = ok("theme_pick_import", {{"folder", false}});
  // Called here directly in place of closing the window; the ticket handed out before it must stop
  // working.
  theme_sessions_clear(*ctx->handle());
  EXPECT_EQ(error_message("theme_install", {{"ticket", dropped["ticket"]}, {"policy", "replace"}}),
            "This import preview expired. Choose the theme again.");
  // None of the refused, cancelled or dropped imports in this test left a folder behind.
  EXPECT_FALSE(fs::exists(themes() / "night"));
}

TEST_F(ThemeCommandsTest, AnUnchangedCatalogueCopyIsAddedNotInstalled) {
  // The package is packed exactly as it is built in, which is what makes the import recognise it
  // as a catalogue theme.
  dialogs->script(zip_of(*builtin_theme_package("terminal"), "terminal.zip").string());
  const auto pick = ok("theme_pick_import", {{"folder", false}});
  EXPECT_EQ(pick["preview"]["collision"], false);
  EXPECT_EQ(pick["preview"]["builtIn"], false);
  const auto entry = ok("theme_install", {{"ticket", pick["ticket"]}, {"policy", "reject"}});
  EXPECT_EQ(entry["id"], "terminal");
  // The empty css and null metadata mark an entry that was added by id, with no files of its own.
  EXPECT_EQ(entry["css"], "");
  EXPECT_TRUE(entry["metadata"].is_null());
  EXPECT_FALSE(fs::exists(themes() / "terminal"));
  EXPECT_EQ(ok("installed_themes")["added"], nlohmann::json::array({"terminal"}));

  // Removing it twice: the second answers that it is no longer added, after
  // a "data-changed" and without "themes-changed".
  shell->clear_events();
  EXPECT_EQ(ok("theme_remove", {{"id", "terminal"}})["added"], nlohmann::json::array());
  EXPECT_EQ(error_message("theme_remove", {{"id", "terminal"}}), "That theme is no longer added.");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"appearance", "themes-changed", "appearance"}));
  // These ids get a different refusal from the one for a theme that is no longer added.
  EXPECT_EQ(error_message("theme_remove", {{"id", "polaroid"}}), "Choose an installed, user-owned theme.");
  EXPECT_EQ(error_message("theme_remove", {{"id", "basic"}}), "Choose an installed, user-owned theme.");
}

TEST_F(ThemeCommandsTest, RemoveReferencesAndOpenFolder) {
  dialogs->script(zip_of(package(), "night.zip").string());
  (void)ok("theme_install", {{"ticket", ok("theme_pick_import", {{"folder", false}})["ticket"]}, {"policy", "reject"}});
  const std::string stack = first_stack();
  (void)ok("stack_update", {{"id", stack}, {"patch", {{"theme", {{"op", "set"}, {"value", "night"}}}}}});
  // The stack was given the theme just above, so it is the one reference; the app itself does not
  // wear night.
  const auto refs = ok("theme_references", {{"id", "night"}});
  EXPECT_EQ(refs["app"], false);
  ASSERT_EQ(refs["stacks"].size(), 1u);
  EXPECT_EQ(refs["stacks"][0]["id"], stack);
  EXPECT_EQ(refs["stacks"][0]["archived"], false);
  // An id that nobody wears, or that does not exist, gives an empty list and no error.
  EXPECT_EQ(ok("theme_references", {{"id", "nothing"}})["stacks"], nlohmann::json::array());

  EXPECT_EQ(call("theme_open_folder", {{"id", "night"}}).text, "null");
  // The command hands over the resolved folder, so the expected path is made canonical as well.
  EXPECT_EQ(reveal->folders_opened(), std::vector<fs::path>{fs::canonical(themes() / "night")});
  EXPECT_EQ(error_message("theme_open_folder", {{"id", "basic"}}), "Save a new theme before opening its folder.");
  // The folder keeps the name night while its manifest now says other. The count of opened folders
  // below stays at one, so the refusal came before the handover.
  write_file(themes() / "night" / "theme.json", theme_manifest_write_json(package("other").manifest));
  EXPECT_EQ(error_message("theme_open_folder", {{"id", "night"}}), "theme.json id does not match its folder.");
  EXPECT_EQ(reveal->folders_opened().size(), 1u);

  // Removal goes by the folder's id, so the changed manifest does not stop it, and neither does
  // the stack that still wears the theme.
  EXPECT_EQ(ok("theme_remove", {{"id", "night"}})["themes"], nlohmann::json::array());
  EXPECT_FALSE(fs::exists(themes() / "night"));
  EXPECT_EQ(error_message("theme_remove", {{"id", "night"}}), "That theme is no longer installed.");
}

TEST_F(ThemeCommandsTest, ExportWritesTheZipAndShowsIt) {
  const fs::path out = dir.path() / "exports";
  fs::create_directories(out);
  // An id with a capital letter is not valid, and is refused before a dialog request is made.
  EXPECT_EQ(error_message("theme_export", {{"id", "Bad"}}), "Choose an installed theme.");
  EXPECT_EQ(call("theme_export", {{"id", "basic"}}).text, "false");  // cancelled
  EXPECT_EQ(dialogs->requests().back().suggested_name, "basic.zip");
  // The extension check ignores case, and the file is written under the name as typed.
  dialogs->script((out / "basic.ZIP").string());
  // A null preview counts as none.
  EXPECT_EQ(call("theme_export", {{"id", "basic"}, {"previewPng", nullptr}}).text, "true");
  EXPECT_TRUE(fs::is_regular_file(out / "basic.ZIP"));
  EXPECT_EQ(reveal->revealed(), std::vector<fs::path>{out / "basic.ZIP"});
  // Only the last extension counts, so .zip in the middle of the name does not help.
  dialogs->script((out / "basic.zip.txt").string());
  EXPECT_EQ(error_message("theme_export", {{"id", "basic"}}), "Choose a local .zip file.");
  // The target lies in the data folder. That refusal comes from the store's export check, so it
  // carries invalid_input and not the code of the theme errors.
  dialogs->script((dir.path() / "Quillory" / "basic.zip").string());
  auto inside = call("theme_export", {{"id", "basic"}});
  EXPECT_EQ(error_code(inside), "invalid_input");
  EXPECT_FALSE(fs::exists(dir.path() / "Quillory" / "basic.zip"));
  // A theme that cannot be exported is refused before the save dialog.
  const std::size_t asked = dialogs->requests().size();
  // Three loose bytes are not a PNG, so packing fails. The request count below shows that no save
  // dialog came up for this or for a theme that is not installed.
  EXPECT_EQ(error_message("theme_export", {{"id", "basic"}, {"previewPng", {1, 2, 3}}}),
            "preview.png is not the image type its name claims.");
  EXPECT_FALSE(error_message("theme_export", {{"id", "night"}}).empty());
  EXPECT_EQ(dialogs->requests().size(), asked);
  // Only showing the file fails here; the ZIP has been written by then and must still be there.
  reveal->fail_next("no file manager");
  dialogs->script((out / "again.zip").string());
  EXPECT_EQ(error_message("theme_export", {{"id", "basic"}}),
            "The theme was exported, but its folder could not be opened.");
  EXPECT_TRUE(fs::exists(out / "again.zip"));
}

TEST_F(ThemeCommandsTest, EditorSessionsPreviewAndSaveUnderANewId) {
  (void)windows->hide("main");
  EXPECT_EQ(error_message("theme_edit_begin", {{"id", "basic"}}), "Open Quillory before editing a theme.");
  (void)windows->show("main");
  // The id is judged letter for letter: basic can be edited, Basic is not a valid id.
  EXPECT_EQ(error_message("theme_edit_begin", {{"id", "Basic"}}), "Choose a valid theme id.");
  const auto begun = ok("theme_edit_begin", {{"id", "basic"}});
  EXPECT_EQ(begun["manifest"]["id"], "basic");
  EXPECT_FALSE(begun["css"].get<std::string>().empty());
  nlohmann::json manifest = begun["manifest"];
  manifest["name"] = "My basic";
  EXPECT_FALSE(ok("theme_edit_preview", {{"ticket", begun["ticket"]}, {"manifest", manifest}})["css"]
                   .get<std::string>()
                   .empty());
  // During a preview the manifest must keep the id the edit began with; a new one is given only
  // when saving.
  nlohmann::json moved = manifest;
  moved["id"] = "other";
  EXPECT_EQ(error_message("theme_edit_preview", {{"ticket", begun["ticket"]}, {"manifest", moved}}),
            "Keep the source id while editing. Choose a new id when saving.");
  // The save further down uses the same ticket, which proves that this refusal did not end the
  // session.
  EXPECT_EQ(error_message("theme_edit_save", {{"ticket", begun["ticket"]}, {"manifest", manifest}, {"newId", "Bad"}}),
            "Choose a valid theme id.");
  // A failed save keeps the session; a name that is taken gets a number.
  const auto saved = ok("theme_edit_save", {{"ticket", begun["ticket"]}, {"manifest", manifest}, {"newId", "basic"}});
  // The id basic belongs to a built-in theme, so the saved copy gets the next free number,
  // basic-2.
  EXPECT_EQ(saved["id"], "basic-2");
  EXPECT_EQ(saved["name"], "My basic");
  EXPECT_TRUE(fs::exists(themes() / "basic-2" / "theme.json"));
  // A successful save ends the session, so its ticket no longer gives a preview.
  EXPECT_EQ(error_message("theme_edit_preview", {{"ticket", begun["ticket"]}, {"manifest", manifest}}),
            "This theme edit expired. Open the editor again.");
  // A saved edit keeps the name typed, even one another theme shows.
  const auto named = ok("theme_edit_begin", {{"id", "basic"}});
  const auto same_name =
      ok("theme_edit_save", {{"ticket", named["ticket"]}, {"manifest", named["manifest"]}, {"newId", "plain"}});
  // Nothing else is called plain, so this id is kept without a number.
  EXPECT_EQ(same_name["id"], "plain");
  EXPECT_EQ(same_name["name"], named["manifest"]["name"]);

  // Closing to the tray ends an open edit; cancel ends one too.
  const auto again = ok("theme_edit_begin", {{"id", "basic-2"}});
  theme_sessions_clear(*ctx->handle());
  EXPECT_EQ(error_message("theme_edit_preview", {{"ticket", again["ticket"]}, {"manifest", again["manifest"]}}),
            "This theme edit expired. Open the editor again.");
  // This needs the basic-2 saved earlier in the test. A new edit can begin at once after the
  // sessions were cleared.
  const auto third = ok("theme_edit_begin", {{"id", "basic-2"}});
  EXPECT_EQ(call("theme_edit_cancel", {{"ticket", third["ticket"]}}).text, "null");
  EXPECT_EQ(error_message("theme_edit_save", {{"ticket", third["ticket"]}, {"manifest", third["manifest"]},
                                              {"newId", "x"}}),
            "This theme edit expired. Open the editor again.");
}

}  // namespace
}  // namespace quillory::desktop
