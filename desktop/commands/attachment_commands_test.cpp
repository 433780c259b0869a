// The picture commands and the picture scheme over a real store: bytes from
// the page, files from the (scripted) chooser, and what the scheme shows.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "desktop/app/attachment_scheme.h"
#include "desktop/commands/vault/vault_commands_test_support.h"

namespace quillory::desktop {
namespace {

namespace fs = std::filesystem;
using Kind = platform::Answer::Kind;

// Equal to 25 × 1024 × 1024 and to the size the command still accepts. The tests stand on both
// sides of it, kLimit and kLimit + 1, so it has to move together with kAttachmentMaxBytes.
constexpr std::size_t kLimit = 26'214'400;

// Only the eight signature bytes are real; the rest is fill, which is enough for the store to take
// it as image/png. A size under 8 would cut the signature. A different size or fill gives
// different bytes, and so a separate stored picture.
std::string png(std::size_t size, char fill = 'p') {
  std::string b = std::string("\x89PNG\r\n\x1a\n", 8);
  b.resize(size, fill);
  return b;
}

// gtest builds a new object for each test, so each one starts with its own store and the file
// counts below are absolute.
class PictureCommands : public ::testing::Test, public VaultCommandFixture {
 protected:
  platform::Answer add(std::string bytes) { return shell->invoke_raw("main", "attachment_add", std::move(bytes)); }
  // The answer is scripted before the call because the handler asks the chooser while the call
  // runs. nullopt stands for a user who cancels.
  platform::Answer pick(std::optional<std::string> answer) {
    dialogs->script(std::move(answer));
    return call("attachment_pick_image");
  }
  // An answer that is no error comes back as a text no code can equal, so a failed comparison
  // prints what was answered instead.
  static std::string code_of(const platform::Answer& a) {
    return a.kind == Kind::error ? nlohmann::json::parse(a.text).value("code", "") : "not an error: " + a.text;
  }
  // Every picture file the store keeps.
  std::size_t stored_files() {
    // Pictures lie one level down, in folders named by the first two characters of their hash. A
    // missing root counts as zero, and anything else directly under it is skipped.
    const fs::path root = dir.path() / "Quillory" / "attachments";
    std::size_t n = 0;
    if (!fs::exists(root)) return 0;
    for (const auto& shard : fs::directory_iterator(root)) {
      if (!shard.is_directory() || shard.path().filename().string().size() != 2) continue;
      for (const auto& f : fs::directory_iterator(shard.path())) n += f.is_regular_file() ? 1 : 0;
    }
    return n;
  }
  // Writes into a folder beside the store's, so stored_files() doesn't count it. The temporary
  // stream closes at the end of its statement, which puts the bytes on disk before the path is
  // used.
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path p = dir.path() / "chosen" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  platform::SchemeAnswer scheme(const std::string& uri, std::string method = "GET") {
    return blocking([&] { return attachment_scheme_answer(app.get(), {std::move(method), uri, std::nullopt}); });
  }
};

TEST_F(PictureCommands, AddStoresRawBytesOnceAndAnnouncesNothing) {
  // Drops what the setup announced, so the empty list checked below speaks for the adds alone.
  shell->clear_events();
  const platform::Answer first = add(png(100));
  ASSERT_EQ(first.kind, Kind::value) << first.text;
  const auto record = nlohmann::json::parse(first.text);
  EXPECT_EQ(record["hash"].get<std::string>().size(), 64u);
  EXPECT_EQ(record["mime"], "image/png");
  EXPECT_EQ(record["bytes"], 100);
  EXPECT_TRUE(record["createdAt"].is_string());
  std::vector<std::string> keys;
  // Plain nlohmann::json sorts its keys; only ordered_json keeps the order of the text, which is
  // what is compared here.
  const auto ordered = nlohmann::ordered_json::parse(first.text);
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"hash", "mime", "bytes", "createdAt"}));

  // Lets the clock move on: a record made anew would then show a later createdAt and differ from
  // the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(nlohmann::json::parse(add(png(100)).text), record) << "the same picture answers its first record";
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(wakes.load(), 0);
  EXPECT_EQ(stored_files(), 1u);

  const platform::Answer largest = add(png(kLimit));
  EXPECT_EQ(largest.kind, Kind::value) << "exactly 26,214,400 bytes are kept";
}

TEST_F(PictureCommands, AddRefusesWhatIsNotAPictureAndStoresNothing) {
  // The calls run while the array is built. The two JSON forms spell the start of a PNG signature,
  // yet are refused for not being raw, and the oversized one for its length. The other three pass
  // both checks in the handler and are refused by the store.
  const struct {
    platform::Answer answer;
    const char* why;
  } cases[] = {
      {call("attachment_add", {{"bytes", {137, 80, 78, 71}}}), "a JSON body"},
      {shell->invoke("main", "attachment_add", "[137,80,78,71]"), "a JSON array"},
      {add(""), "no bytes"},
      {add(png(kLimit + 1)), "one byte over"},
      {add("GIF8 not quite"), "not a picture"},
      {add("<svg xmlns='http://www.w3.org/2000/svg'/>"), "a drawing"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(c.answer), "invalid_input") << c.why;
  EXPECT_EQ(stored_files(), 0u);
}

TEST_F(PictureCommands, PickShowsThePictureChooserAndStoresTheChoice) {
  EXPECT_EQ(pick(std::nullopt).text, "null") << "cancelled";
  const auto asked = dialogs->requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].window, "main");
  EXPECT_EQ(asked[0].title, "Add a picture");
  EXPECT_EQ(asked[0].filter_name, "Pictures");
  EXPECT_EQ(asked[0].extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "gif", "webp"}));
  EXPECT_EQ(stored_files(), 0u);

  const fs::path photo = file("photo.png", png(300));
  const platform::Answer by_path = pick(photo.string());
  ASSERT_EQ(by_path.kind, Kind::value) << by_path.text;
  EXPECT_EQ(nlohmann::json::parse(by_path.text)["bytes"], 300);

  // In the URL %20 is the space and %25 the percent sign, so the file is found only if the path is
  // decoded. Its 301 bytes differ from the 300 before, which makes it a second stored file.
  const fs::path spaced = file("a b%.png", png(301));
  const platform::Answer by_url = pick("file://" + fs::path(dir.path() / "chosen" / "a%20b%25.png").string());
  ASSERT_EQ(by_url.kind, Kind::value) << by_url.text;
  EXPECT_EQ(nlohmann::json::parse(by_url.text)["bytes"], 301);
  EXPECT_EQ(stored_files(), 2u);
}

TEST_F(PictureCommands, PickRefusesWhatIsNotAPlainPictureFile) {
  const fs::path real = file("real.png", png(50));
  // The link's target is a valid picture, so being a link is the only ground for refusal.
  const fs::path link = dir.path() / "chosen" / "link.png";
  fs::create_symlink(real, link);
  // Nothing writes to this pipe: a plain blocking open for reading would wait forever and hang the
  // test.
  const fs::path fifo = dir.path() / "chosen" / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = file("big.png", png(kLimit + 1));
  const fs::path text = file("note.png", "just some text");

  const struct {
    std::string answer;
    const char* code;
  } cases[] = {
      {(dir.path() / "chosen").string(), "invalid_input"},  // a folder
      {link.string(), "invalid_input"},                     // a link to a picture
      {fifo.string(), "invalid_input"},                     // never opened for a blocking read
      {big.string(), "invalid_input"},                      // over the limit
      {text.string(), "invalid_input"},                     // the store judges the bytes
      {"real.png", "invalid_input"},                        // relative
      {"/proc/self/status", "invalid_input"},
      {"/dev/zero", "invalid_input"},
      {"https://example.com/real.png", "invalid_input"},
      {"file://server/share/real.png", "invalid_input"},
      {(dir.path() / "chosen" / "missing.png").string(), "invalid_input"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(pick(c.answer)), c.code) << c.answer;
  EXPECT_EQ(stored_files(), 0u);
}

// The fixture is built without AppState. The handler looks for it before its body runs, so the
// scripted path is never asked for.
TEST(PictureCommandsWithoutState, PickAnswersNoStoreWithoutShowingTheChooser) {
  CommandFixture f(false);
  f.dialogs->script("/tmp/x.png");
  const auto a = f.call("attachment_pick_image");
  ASSERT_EQ(a.kind, Kind::error);
  EXPECT_EQ(nlohmann::json::parse(a.text)["code"], "no_store");
  EXPECT_TRUE(f.dialogs->requests().empty());
}

TEST_F(PictureCommands, SchemeShowsOnlyWhatTheStoreAllows) {
  // Four sizes and fills give four hashes, one for each case: linked from a plain note, linked
  // only from a sealed one, linked from none, and linked but with its file deleted.
  const std::string shown = nlohmann::json::parse(add(png(120, 'a')).text)["hash"];
  const std::string sealed = nlohmann::json::parse(add(png(121, 'b')).text)["hash"];
  const std::string loose = nlohmann::json::parse(add(png(122, 'c')).text)["hash"];
  const std::string broken = nlohmann::json::parse(add(png(123, 'd')).text)["hash"];
  make_note("<p>plain</p><img src=\"attachment://" + shown + "\">");
  make_note("<p>broken</p><img src=\"attachment://" + broken + "\">");
  set_up_vault();
  unlock();
  const std::string secret = make_note("<p>secret</p><img src=\"attachment://" + sealed + "\">");
  // Sealing needs the vault set up and unlocked first. Were it to fail unnoticed, the picture
  // would still hang on a plain note and the sealed case would test nothing.
  ASSERT_EQ(call("vault_note", {{"noteId", secret}, {"label", "Private"}}).kind, Kind::value);
  // Takes away the file alone, behind the store's back; its record and the note's link stay.
  fs::remove(dir.path() / "Quillory" / "attachments" / broken.substr(0, 2) / broken);

  const platform::SchemeAnswer ok = scheme("attachment://localhost/" + shown);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.headers, (std::vector<std::pair<std::string, std::string>>{
                            {"Content-Type", "image/png"}, {"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}}));
  EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), png(120, 'a'));
  EXPECT_EQ(scheme("attachment://localhost/" + loose).status, 200) << "unlinked and never sealed";

  std::string upper = shown;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Most of these vary the address or method that has just answered 200, so the one change is what
  // gets them refused.
  const struct {
    platform::SchemeAnswer answer;
    const char* why;
  } refused[] = {
      {scheme("attachment://localhost/" + sealed), "only a sealed note holds it"},
      {scheme("attachment://localhost/" + broken), "its file is gone"},
      {scheme("attachment://localhost/" + std::string(64, 'e')), "no such picture"},
      {scheme("attachment://localhost/" + upper), "upper case"},
      {scheme("attachment://localhost/" + shown.substr(1)), "63 digits"},
      {scheme("attachment://localhost/" + shown + "/x"), "a second segment"},
      {scheme("attachment://localhost/" + shown + "?v=1"), "a query"},
      {scheme("attachment://localhost/" + shown + "#top"), "a fragment"},
      {scheme("attachment://localhost:80/" + shown), "a port"},
      {scheme("attachment://evil/" + shown), "another authority"},
      {scheme("attachment://user@localhost/" + shown), "a user part"},
      {scheme("theme://localhost/" + shown), "another scheme"},
      {scheme("attachment://localhost/%61" + shown.substr(1)), "a percent escape"},
      {scheme("attachment://localhost/" + shown, "HEAD"), "HEAD"},
      {scheme("attachment://localhost/" + shown, "POST"), "POST"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(c.answer.status, 404) << c.why;
    EXPECT_TRUE(c.answer.body.empty()) << c.why;
    // The whole header list is compared, so a refusal names no content type, and a sealed picture
    // answers exactly like one that doesn't exist.
    EXPECT_EQ(c.answer.headers, (std::vector<std::pair<std::string, std::string>>{
                                    {"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}}))
        << c.why;
  }
  EXPECT_EQ(attachment_scheme_answer(nullptr, {"GET", "attachment://localhost/" + shown, std::nullopt}).status, 404)
      << "before the state exists";
}

}  // namespace
}  // namespace quillory::desktop
