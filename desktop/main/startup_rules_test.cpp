#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/main/data_paths.h"
#include "desktop/main/event_sink.h"
#include "desktop/main/launch_args.h"

namespace quillory::desktop {
namespace {

TEST(DataPaths, UserFolderAndOverride) {
  EXPECT_EQ(user_data_folder("/x/data", "/home/u"), std::filesystem::path("/x/data"));
  EXPECT_EQ(user_data_folder("relative", "/home/u"), std::filesystem::path("/home/u/.local/share"));
  EXPECT_EQ(user_data_folder(nullptr, nullptr), std::nullopt);

  const auto user = std::optional<std::filesystem::path>("/home/u/.local/share");
  const auto plain = data_dir_and_db_path(user, "/tmp/elsewhere", false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->data_dir, "/home/u/.local/share/Quillory");
  EXPECT_EQ(plain->db_path, "/home/u/.local/share/Quillory/quillory.db");
  EXPECT_EQ(data_dir_and_db_path(user, "/tmp/elsewhere", true)->db_path, "/tmp/elsewhere/quillory.db");
  EXPECT_EQ(data_dir_and_db_path(user, "", true)->data_dir, "/home/u/.local/share/Quillory");
  EXPECT_FALSE(data_dir_and_db_path(std::nullopt, nullptr, true));
}

TEST(LaunchArgs, MainWindowUnlessQuickOrMinimized) {
  const struct {
    std::vector<std::string> args;
    bool shows;
  } cases[] = {
      {{"quillory"}, true},
      {{"quillory", "--minimized"}, false},
      {{"quillory", "--quick"}, false},
      {{"quillory", "--minimized", "notes.txt"}, true},
      {{"quillory", "--unknown"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(launch_request(c.args).shows_main_window(), c.shows) << c.args.back();
}

class RecordingTarget : public platform::EventTarget {
 public:
  void emit(std::string_view event, std::string payload) override { sent.emplace_back(event, payload); }
  void emit_to(std::string_view, std::string_view, std::string) override {}
  std::vector<std::pair<std::string, std::string>> sent;
};

TEST(EventSink, NameRuleAndDelivery) {
  for (const char* ok : {"data-changed", "plugin:event/x_1", "ereignis-ändern", "事件", "٣", ""}) {
    EXPECT_TRUE(event_name_valid(ok)) << ok;
  }
  for (const char* bad : {"data changed", "a.b", "x\n", "a\"b", "\xff"}) EXPECT_FALSE(event_name_valid(bad)) << bad;

  RecordingTarget windows;
  std::vector<std::string> warnings;
  EventSink sink(windows, [&](std::string_view, std::string_view m) { warnings.emplace_back(m); });
  std::vector<std::string> heard;
  const auto id = sink.listen("data-changed", [&](const std::string& p) { heard.push_back(p); });
  sink.emit("data-changed", R"({"area":"notes"})");
  sink.emit("other", "1");
  sink.unlisten(id);
  sink.emit("data-changed", "2");
  sink.emit("bad name", "3");
  EXPECT_EQ(heard, std::vector<std::string>{R"({"area":"notes"})"});
  ASSERT_EQ(windows.sent.size(), 3u);
  EXPECT_EQ(windows.sent[0].second, R"({"area":"notes"})");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("could not emit bad name: "));
}

TEST(EventSink, VersionIsAJsonString) { EXPECT_EQ(app_version_answer("0.1.0"), "\"0.1.0\""); }

}  // namespace
}  // namespace quillory::desktop
