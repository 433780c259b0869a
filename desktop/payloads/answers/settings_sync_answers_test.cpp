// Settings, organisation, Vault, sync and single feature answers: exact texts
// and key orders; absent values stay as null keys except where a record leaves
// its key out; tagged answers lead with `state`.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"
#include "desktop/payloads/answers/feature_answers.h"
#include "desktop/payloads/answers/settings_answers.h"
#include "desktop/payloads/answers/sync_answers.h"
#include "desktop/payloads/answers/vault_answers.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;

// Settings and organisation in one table. Where a record is nested in another, as GeneralSettings
// under `settings` or a hint inside `hints`, the expected text spells out the inner object too, so
// a change to the inner writer fails the outer case as well.
TEST(SettingsAnswers, SettingsRecordsAndOrganisation) {
  // Only the stack is set, so popHotkey Ctrl+Shift+P, notices manual and the other values of the
  // first case are the struct's own defaults; changing a default in the core means changing this
  // text.
  GeneralSettings general;
  general.current_stack = "01S";
  KindSwitches switches;
  switches.link = false;
  // Written as `long`; the underscore only keeps the member's name clear of the C++ keyword.
  switches.long_ = false;

  // Each value of the saved case differs from the first case, so a writer that put out a constant
  // in place of a member would fail one of the two. The five organisation switches alternate
  // between true and false, so swapping two neighbours changes the text.
  expect_cases({
      {"general settings at their defaults, on a stack", json_to_string(general),
       R"({"kindLabel":"topLeft","editClick":"double","dateFormat":"written","popHotkey":"Ctrl+Shift+P",)"
       R"("pasteHotkey":null,"closeToTray":true,"launchAtLogin":false,"keepPopWarm":false,"currentStack":"01S",)"
       R"("enterPops":false,"trashRetention":"days30","notices":"manual","claudeConnection":false})"},
      {"saved general settings",
       json_to_string(GeneralSettingsSaved{GeneralSettings{.current_stack = std::nullopt,
                                                           .pop_hotkey = std::nullopt,
                                                           .paste_hotkey = "Ctrl+Alt+V",
                                                           .close_to_tray = false,
                                                           .launch_at_login = true,
                                                           .keep_pop_warm = true,
                                                           .enter_pops = true,
                                                           .kind_label = KindLabel::bottom_right,
                                                           .edit_click = EditClick::single,
                                                           .date_format = NoteDateFormat::short_,
                                                           .trash_retention = TrashRetention::immediate,
                                                           .notices = NoticeTime::seconds15,
                                                           .claude_connection = true},
                                           true}),
       R"({"settings":{"kindLabel":"bottomRight","editClick":"single","dateFormat":"short",)"
       R"("popHotkey":null,"pasteHotkey":"Ctrl+Alt+V","closeToTray":false,"launchAtLogin":true,)"
       R"("keepPopWarm":true,"currentStack":null,"enterPops":true,"trashRetention":"immediate",)"
       R"("notices":"seconds15","claudeConnection":true},"loginItemNotUpdated":true})"},
      {"appearance without default paper",
       json_to_string(AppearanceSettings{"admiral", ThemeMode::dark, true, Density::compact, false, std::nullopt}),
       R"({"theme":"admiral","mode":"dark","themePerStack":true,"density":"compact","motion":false,"defaultPaper":null})"},
      {"editor preferences", json_to_string(EditorPreferences{"Inter, sans-serif", 16, {"table", "code"}, true, false}),
       R"({"fontFace":"Inter, sans-serif","fontSize":16,"hiddenTools":["table","code"],"spellCheck":true,)"
       R"("smartTypography":false})"},
      {"vault settings", json_to_string(VaultSettings{15}), R"({"unlockMinutes":15})"},
      {"detection settings: all nine switches in order", json_to_string(DetectionSettings{switches, true}),
       R"({"enabled":{"code":true,"todo":true,"link":false,"secret":true,"phone":true,"color":true,"part":true,)"
       R"("prompt":true,"long":false},"reminders":true})"},
      {"organisation without a tend time", json_to_string(OrganizationSettings{true, false, true, false, true, std::nullopt}),
       R"({"tags":true,"stacks":false,"duplicates":true,"archive":false,"tend":true,"tendAfter":null})"},
      {"organisation hints",
       json_to_string(OrganizationHints{{OrganizationHint{"01N", "buy milk", OrganizationKind::duplicate, "01M", "Same as"}}, true}),
       R"({"hints":[{"noteId":"01N","excerpt":"buy milk","kind":"duplicate","target":"01M","label":"Same as"}],"tendDue":true})"},
      {"link title off", json_to_string(LinkTitleAnswer{false, std::nullopt}), R"({"enabled":false,"title":null})"},
  });
}

// The three records below go into a single SyncStatus, so one text covers the writer of each
// level: status, stack row, drive listing and the stacks inside a listing.
TEST(SyncAnswers, StatusWaitingHeldOptionsAndAccounts) {
  // A stack that does not sync, which is what an absent drive means. Its five absent values must
  // come out as null keys, while the counts are plain numbers, so conflicts is written as 0 and
  // not left out.
  StackSyncRow unsynced{.stack_id = "01S", .name = "Work", .color = std::nullopt, .drive = std::nullopt,
                        .state = std::nullopt, .last_synced = std::nullopt, .notes = 3, .conflicts = 0,
                        .added_from = std::nullopt};
  // The opposite row, with each optional filled. notes 1 and conflicts 2 differ so that exchanged
  // counts would show, sign_in has to become `signIn`, and the timestamp has to come back with its
  // milliseconds and Z.
  StackSyncRow synced{.stack_id = "01T", .name = "Home", .color = PaperColor::blue, .drive = Drive::onedrive,
                      .state = SyncState::sign_in, .last_synced = at("2024-03-01T10:20:30.456Z"), .notes = 1,
                      .conflicts = 2, .added_from = "Laptop"};
  // looking and failed are set together: the record allows both, and the writer passes them on
  // without choosing one. The colour of the inner stack is absent, so null is checked one level
  // further down, and `from` keeps the order Laptop, Desk.
  DriveListing listing{Drive::drive, true, {DriveStack{"01U", "Shared", std::nullopt, {"Laptop", "Desk"}, 9}},
                       SyncState::too_new};

  // The two waiting rows mirror each other: the first has held 1, asked 0, not answered but
  // pending, the second held 0, asked 2, answered and not pending, so swapped members show. A
  // missing device name stays in the list as null, which keeps one entry per device. The account
  // list names one drive twice; the entries are written as given, in order and without merging.
  expect_cases({
      {"status", json_to_string(SyncStatus{true, {unsynced, synced}, {listing}, false}),
       R"({"running":true,"stacks":[)"
       R"({"stackId":"01S","name":"Work","color":null,"drive":null,"state":null,"lastSynced":null,"notes":3,)"
       R"("conflicts":0,"addedFrom":null},)"
       R"({"stackId":"01T","name":"Home","color":"blue","drive":"onedrive","state":"signIn",)"
       R"("lastSynced":"2024-03-01T10:20:30.456Z","notes":1,"conflicts":2,"addedFrom":"Laptop"}],)"
       R"("onDrive":[{"drive":"drive","looking":true,"stacks":[{"stackId":"01U","name":"Shared","color":null,)"
       R"("from":["Laptop","Desk"],"notes":9}],"failed":"tooNew"}],"recycled":false})"},
      {"waiting stacks: with and without deletions, a device without a name",
       json_to_string(std::vector<WaitingRow>{
           WaitingRow{"01S", std::nullopt, 1, 0, false, true},
           WaitingRow{"01T", HeldDeletes{4, {std::string("Laptop"), std::nullopt}}, 0, 2, true, false}}),
       R"([{"stackId":"01S","deletes":null,"held":1,"asked":0,"answered":false,"pending":true},)"
       R"({"stackId":"01T","deletes":{"notes":4,"devices":["Laptop",null]},"held":0,"asked":2,"answered":true,)"
       R"("pending":false}])"},
      {"held notes", json_to_string(std::vector<HeldNoteRow>{HeldNoteRow{"01N", "01S", "Bank", std::nullopt, true}}),
       R"([{"noteId":"01N","stackId":"01S","title":"Bank","sealedBy":null,"copy":true}])"},
      {"no held notes", json_to_string(std::vector<HeldNoteRow>{}), "[]"},
      {"sync options", json_to_string(SyncOptions{true, false}), R"({"vault":true,"attachments":false})"},
      {"held answer", json_to_string(HeldAnswerResult{false, true}), R"({"backupNotRefreshed":false,"tidyLater":true})"},
      {"accounts in each state",
       json_to_string(std::vector<AccountEntry>{AccountEntry{Drive::drive, AccountNotConnected{}},
                                                AccountEntry{Drive::onedrive, AccountWaiting{}},
                                                AccountEntry{Drive::drive, AccountConnected{"ann@example.com"}}}),
       R"([{"drive":"drive","status":{"state":"notConnected"}},{"drive":"onedrive","status":{"state":"waiting"}},)"
       R"({"drive":"drive","status":{"state":"connected","account":"ann@example.com"}}])"},
  });
}

// Three shapes beside the plain record: variants that lead with `state`, enums written as a bare
// quoted string, and a smart stack whose absent `tag` is left out, where other records here write
// null.
TEST(VaultAndFeatureAnswers, TaggedFormsBareStringsAndLeftOutKeys) {
  // Only the id is set; the accepted edit case takes the row's text from the Note writer itself,
  // so the other members can keep their defaults.
  Note edited;
  edited.id = "01N";
  // old and new are a and b, before and after x and y, so the four texts can be told apart. new_
  // has its underscore because `new` is a C++ keyword; the key is `new`.
  const EditUndo undo{.note_id = "01N", .id = "s1", .html = "<p>x</p>", .stamp = std::nullopt,
                      .old = "a", .new_ = "b", .before = "x", .after = "y"};
  // The accepted edit case builds its expected row with json_to_string(edited), so it checks the
  // wrapping and the undo, not the form of a note. In the suggestions the alternative decides both
  // `kind` and the keys after it, names for tags, old and new for an edit, with no object of their
  // own. An empty optional at the top gives the text null, an empty list gives []. An unlocked
  // vault adds expiresAt after its state, which the other two states do not have.
  expect_cases({
      {"vault never set up", json_to_string(VaultStatus{VaultNotSetUp{}}), R"({"state":"notSetUp"})"},
      {"vault locked", json_to_string(VaultStatus{VaultLocked{}}), R"({"state":"locked"})"},
      {"vault unlocked", json_to_string(VaultStatus{VaultUnlocked{at("2024-03-01T10:35:30.456Z")}}),
       R"({"state":"unlocked","expiresAt":"2024-03-01T10:35:30.456Z"})"},
      {"vault adopted while no lock time", json_to_string(VaultAdoptResult{std::nullopt, true, "tidy"}),
       R"({"expiresAt":null,"helloOff":true,"tidyUp":"tidy"})"},
      {"hello", json_to_string(HelloStatus{true, false}), R"({"supported":true,"enabled":false})"},
      {"trash", json_to_string(TrashResult{2, true}), R"({"count":2,"purged":true})"},
      {"claude extension opened", json_to_string(ClaudeDesktopResult::opened), R"("opened")"},
      {"claude extension shown", json_to_string(ClaudeDesktopResult::shown), R"("shown")"},
      {"copy formats", json_to_string(NoteFormats{"a", "**a**", "<note>a</note>", "<b>a</b>"}),
       R"({"plain":"a","markdown":"**a**","ai":"<note>a</note>","html":"<b>a</b>"})"},
      {"hotkeys without problems", json_to_string(HotkeyStatus{}), R"({"pop":null,"paste":null})"},
      {"hotkey taken", json_to_string(HotkeyStatus{HotkeyProblem{"Ctrl+Shift+P", HotkeyReason::taken}, std::nullopt}),
       R"({"pop":{"chord":"Ctrl+Shift+P","reason":"taken"},"paste":null})"},
      {"smart stack without a tag leaves the key out",
       json_to_string(SmartStack{"m1", "Recent", StreamFilter::todo, SmartPeriod::week, StreamSort::touched,
                                      StackView::grid, std::nullopt}),
       R"({"id":"m1","name":"Recent","filter":"todo","period":"week","sort":"touched","view":"grid"})"},
      {"smart stack with a tag",
       json_to_string(SmartStack{"m2", "Tagged", StreamFilter::all, SmartPeriod::anytime, StreamSort::newest,
                                      StackView::stream, "work"}),
       R"({"id":"m2","name":"Tagged","filter":"all","period":"anytime","sort":"newest","view":"stream","tag":"work"})"},
      {"no smart stacks", json_to_string(std::vector<SmartStack>{}), "[]"},
      {"suggestions: tags carry names, an edit old and new",
       json_to_string(std::vector<ClaudeSuggestion>{
           ClaudeSuggestion{"c1", "01N", at("2024-03-01T10:20:30.456Z"), SuggestedTags{{"home", "todo"}}},
           ClaudeSuggestion{"c2", "01N", at("2024-03-01T10:20:30.456Z"), SuggestedEdit{"teh", "the"}}}),
       R"([{"id":"c1","noteId":"01N","createdAt":"2024-03-01T10:20:30.456Z","kind":"tags","names":["home","todo"]},)"
       R"({"id":"c2","noteId":"01N","createdAt":"2024-03-01T10:20:30.456Z","kind":"edit","old":"teh","new":"the"}])"},
      {"accepted edit, undo without stamp", json_to_string(AcceptedEdit{edited, undo}),
       R"({"row":)" + json_to_string(edited) +
           R"(,"undo":{"noteId":"01N","id":"s1","html":"<p>x</p>","stamp":null,"old":"a","new":"b","before":"x","after":"y"}})"},
      {"rich export counts", json_to_string(RichExportCounts{3, 0}), R"({"exported":3,"omittedVault":0})"},
      {"rich export without counts", json_to_string(std::optional<RichExportCounts>{}), "null"},
  });
}

}  // namespace
}  // namespace quillory
