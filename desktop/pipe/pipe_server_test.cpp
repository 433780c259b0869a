// The Claude socket end to end: real clients on the real socket in a
// temporary runtime folder, the real dispatch and tools over a real store,
// the main window played by the headless shell.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

#include "desktop/pipe/pipe_test_fixture.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;

// The descriptors this process holds on the server's socket path: the
// listening socket and each accepted connection not yet closed (an accepted
// socket answers getsockname with its listener's path; a client's is
// unnamed). Other sockets (a bus or a keyring the fixture reaches on first
// use) say nothing of the clients. Asking each descriptor, not reading
// /proc/net/unix, keeps the count exact while other programs open and close
// sockets: that table is read in pieces and skips entries that move.
std::size_t server_descriptors(const std::filesystem::path& path) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    const auto name = e.path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}) continue;
    sockaddr_un addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sun_family != AF_UNIX) continue;
    // A name longer than the buffer reports its whole length: read only what was copied.
    const auto used = std::min(static_cast<std::size_t>(len), sizeof addr) - offsetof(sockaddr_un, sun_path);
    if (used == 0 || addr.sun_path[0] == '\0') continue;
    n += std::string_view(addr.sun_path, ::strnlen(addr.sun_path, used)) == path.native() ? 1 : 0;
  }
  return n;
}

// Waits (up to ten seconds) for the server's own thread to close the ends it
// has counted out, and returns the last count it saw.
std::size_t server_descriptors_settled(const std::filesystem::path& path, std::size_t expected) {
  auto n = server_descriptors(path);
  for (int i = 0; i < 1000 && n > expected; ++i) {
    std::this_thread::sleep_for(10ms);
    n = server_descriptors(path);
  }
  return n;
}

TEST(PipeStart, TheSocketIsOwnerOnlyAndNamedForTheDataFolder) {
  PipeFixture f;
  ASSERT_TRUE(f.server);
  EXPECT_EQ(f.server->socket_path(), f.run / pipe_name_for_data_dir(f.data));
  struct stat st {};
  ASSERT_EQ(::lstat(f.server->socket_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second copy on the same data folder does not start; the first serves on.
  EXPECT_FALSE(pipe_start(f.ctx->handle(), f.data, f.settings()));
  EXPECT_EQ(code_of(f.ask(request("list_stacks"))), "connection_off");
  // Stopping removes the socket file.
  f.server->stop();
  EXPECT_FALSE(std::filesystem::exists(f.run / pipe_name_for_data_dir(f.data)));
}

TEST(PipeStart, ItStartsOnlyInAPrivateRuntimeFolderWithNothingInTheWay) {
  PipeFixture f;
  f.server.reset();
  const auto path = f.run / pipe_name_for_data_dir(f.data);
  auto start = [&] { return pipe_start(f.ctx->handle(), f.data, f.settings()); };

  EXPECT_FALSE(pipe_start(f.ctx->handle(), std::nullopt, f.settings()));
  ::chmod(f.run.c_str(), 0755);
  EXPECT_FALSE(start());
  ::chmod(f.run.c_str(), 0700);
  const auto link = f.dir.path() / "linked-run";
  std::filesystem::create_directory_symlink(f.run, link);
  EXPECT_FALSE(pipe_start(f.ctx->handle(), f.data, PipeSettings{.runtime_dir = link}));
  EXPECT_FALSE(pipe_start(f.ctx->handle(), f.data, PipeSettings{.runtime_dir = "relative"}));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(pipe_start(f.ctx->handle(), f.data, PipeSettings{}));

  // A file in the way is left alone.
  { std::ofstream(path) << "mine"; }
  EXPECT_FALSE(start());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  std::filesystem::remove(path);

  // A socket of ours that nobody serves any more is stale and replaced.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  auto started = start();
  ASSERT_TRUE(started);
  f.server = started;
  EXPECT_EQ(code_of(f.ask(request("list_stacks"))), "connection_off");
}

TEST(PipeRefusals, PrecedenceAndTheLastAskedTime) {
  PipeFixture f;
  ASSERT_TRUE(f.server);
  // Off: every request of an acceptable size is connection_off, and none counts as asked.
  for (const std::string& payload : {request("list_stacks"), std::string(), std::string("not json"), request("nope")}) {
    EXPECT_EQ(code_of(f.ask(payload)), "connection_off");
  }
  {
    PipeTestClient c(f.server->socket_path());
    ASSERT_TRUE(c.send_bytes(std::string("\x01\x00\x21\x00", 4)));  // 2,162,689: refused unread
    EXPECT_EQ(code_of(c.read_answer()), "request_too_large");
  }
  {
    PipeTestClient c(f.server->socket_path());
    ASSERT_TRUE(c.send_bytes(std::string("\xff\xff\xff\xff", 4)));
    EXPECT_EQ(code_of(c.read_answer()), "request_too_large");
  }
  EXPECT_FALSE(f.last_asked());

  f.claude_connection(true);
  const std::pair<std::string, std::string> cases[] = {
      {"", "unreadable_request"},
      {"\xff\xfe", "unreadable_request"},
      {request("list_stacks") + "x", "unreadable_request"},
      {R"({"version":1,"version":1,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":1.0,"tool":"list_stacks"})", "unreadable_request"},
      {R"({"version":2,"tool":5})", "other_version"},
      {request("List_Stacks"), "unknown_tool"},
      {std::string(2 * 1024 * 1024, '['), "unreadable_request"},
      {std::string(kPipeRequestMaxBytes, ' '), "unreadable_request"},
      {request("list_stacks", 5), "ok"},
  };
  for (const auto& [payload, code] : cases) {
    SCOPED_TRACE(payload.substr(0, 40));
    const auto before = time_now_ms();
    EXPECT_EQ(code_of(f.ask(payload)), code);
    ASSERT_TRUE(f.last_asked());
    EXPECT_GE(*f.last_asked(), before);
  }
}

TEST(PipeRefusals, NoStoreBeforeTheStateExists) {
  PipeFixture f;
  f.ctx->handle()->forget<AppState>();
  EXPECT_EQ(code_of(f.ask(request("list_stacks"))), "no_store");
}

TEST(PipeFrames, CutShortOrSilentClientsAreClosedWithoutAnAnswer) {
  PipeFixture f(300ms);
  f.claude_connection(true);
  // One request first, so what serving opens once is open before the count;
  // the server closes that client's end on its own thread, so wait it out.
  EXPECT_EQ(code_of(f.ask(request("list_stacks"))), "ok");
  for (int i = 0; i < 1000 && f.server->active() > 0; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  const auto& path = f.server->socket_path();
  const auto fds = server_descriptors(path);
  {
    PipeTestClient c(f.server->socket_path());
    c.send_bytes(std::string("\x05\x00", 2));
    ::shutdown(c.fd(), SHUT_WR);
    EXPECT_EQ(code_of(c.read_answer()), "(closed)");
  }
  {
    PipeTestClient c(f.server->socket_path());
    c.send_bytes(std::string("\x10\x00\x00\x00{\"ver", 9));
    ::shutdown(c.fd(), SHUT_WR);
    EXPECT_EQ(code_of(c.read_answer()), "(closed)");
  }
  // Silent clients are closed at the time-out; others are served meanwhile.
  const auto started = std::chrono::steady_clock::now();
  PipeTestClient silent(f.server->socket_path());
  PipeTestClient half(f.server->socket_path());
  half.send_bytes(std::string("\x10\x00\x00\x00{", 5));
  EXPECT_EQ(code_of(f.ask(request("list_stacks"))), "ok");
  EXPECT_EQ(code_of(silent.read_answer()), "(closed)");
  EXPECT_EQ(code_of(half.read_answer()), "(closed)");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  // A client that never reads nor closes is let go after the time-out too.
  PipeTestClient deaf(f.server->socket_path());
  deaf.send_frame(request("list_stacks"));
  for (int i = 0; i < 1000 && f.server->active() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(f.server->active(), 0u);
  silent.close();
  half.close();
  deaf.close();
  // The server closes its end on its own thread, just after it counts the client out.
  EXPECT_LE(server_descriptors_settled(path, fds), fds);
}

TEST(PipeFrames, AFrameInPiecesIsReadWholeAndBytesAfterItAreNotPartOfIt) {
  PipeFixture f;
  f.claude_connection(true);
  const auto bytes = pipe_frame(request("list_stacks"));
  const std::string frame(bytes.begin(), bytes.end());
  // Split inside the length, inside the payload, and after the whole frame.
  for (const std::size_t cut : {std::size_t{2}, std::size_t{4}, std::size_t{9}, frame.size()}) {
    SCOPED_TRACE(cut);
    PipeTestClient c(f.server->socket_path());
    ASSERT_TRUE(c.send_bytes(frame.substr(0, cut)));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(c.send_bytes(frame.substr(cut) + "trailing"));
    EXPECT_EQ(code_of(c.read_answer()), "ok");
  }
}

TEST(PipeFrames, AThousandClientsAtOnceAreAllServed) {
  PipeFixture f;
  f.claude_connection(true);
  const auto& path = f.server->socket_path();
  const auto fds = server_descriptors(path);
  std::vector<std::unique_ptr<PipeTestClient>> clients;
  for (int i = 0; i < 1000; ++i) {
    clients.push_back(std::make_unique<PipeTestClient>(f.server->socket_path()));
    ASSERT_TRUE(clients.back()->connected()) << i;
    ASSERT_TRUE(clients.back()->send_frame(request("list_stacks")));
  }
  std::size_t answered = 0;
  for (auto& c : clients) {
    answered += code_of(c->read_answer()) == "ok" ? 1 : 0;
    c->close();
  }
  EXPECT_EQ(answered, 1000u);
  clients.clear();
  for (int i = 0; i < 1000 && f.server->active() > 0; ++i) std::this_thread::sleep_for(10ms);
  // The server closes each end on its own thread, just after it counts the client out.
  EXPECT_EQ(server_descriptors_settled(path, fds), fds);
}

TEST(PipePeer, AnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  PipeFixture f;
  f.claude_connection(true);
  // The folder lets others reach the socket; the socket's own mode decides first.
  ::chmod(f.dir.path().c_str(), 0711);
  ::chmod(f.run.c_str(), 0711);
  const std::string path = f.server->socket_path();
  const std::string frame = [] {
    auto bytes = pipe_frame(request("list_stacks"));
    return std::string(bytes.begin(), bytes.end());
  }();
  // 0: no connection; 1: connected, closed without an answer; 2: answered.
  auto as_other_user = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(9);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) ::_exit(0);
      if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0) ::_exit(1);
      char buf[4];
      ::_exit(::recv(fd, buf, sizeof buf, MSG_WAITALL) == 4 ? 2 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(as_other_user(), 0);  // 0600: the system refuses the connect
  ::chmod(path.c_str(), 0666);
  EXPECT_EQ(as_other_user(), 1);  // open: the peer check refuses the client
  EXPECT_EQ(code_of(f.ask(request("list_stacks"))), "ok");  // and serves on
}

TEST(PipeTools, EveryToolThroughTheSocket) {
  PipeFixture f;
  f.claude_connection(true);
  const std::string work = f.claude_stack("Work");
  const std::string hidden = f.ok("stack_create", {{"new", {{"name", "Private"}}}})["id"].get<std::string>();
  const std::string id = f.note(work, "<p>The quick brown fox</p>");
  const std::string private_id = f.note(hidden, "<p>Not for Claude</p>");

  auto stacks = ok_of(f.ask(request("list_stacks", "ignored")));
  ASSERT_TRUE(stacks.contains("stacks"));
  EXPECT_GE(stacks["hidden"].get<int>(), 1);
  bool saw_work = false;
  for (const auto& s : stacks["stacks"]) saw_work |= s["name"] == "Work" && s["notes"] == 1;
  EXPECT_TRUE(saw_work) << stacks.dump();

  auto popped = ok_of(f.ask(request("pop_note", {{"stack", " work "}, {"text", "line one\n\na < b"}})));
  EXPECT_EQ(popped["stack"], "Work");
  const std::string popped_id = popped["id"].get<std::string>();
  EXPECT_GE(f.wakes, 1);
  EXPECT_EQ(code_of(f.ask(request("pop_note", {{"stack", "Private"}, {"text", "x"}}))), "claude_no_stack");
  EXPECT_EQ(code_of(f.ask(request("pop_note", {{"stack", "Work"}, {"text", " \n "}}))), "claude_empty_note");

  auto read = ok_of(f.ask(request("get_notes", {{"ids", {id, private_id, popped_id}}})));
  ASSERT_EQ(read["notes"].size(), 2u);
  EXPECT_EQ(read["notes"][0]["text"], "The quick brown fox");
  EXPECT_EQ(read["notes"][1]["fromClaude"], true);
  EXPECT_EQ(read["missing"], nlohmann::json{private_id});
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 21; ++i) many.push_back("x");
  EXPECT_EQ(code_of(f.ask(request("get_notes", {{"ids", many}}))), "claude_too_many_notes");
  EXPECT_EQ(code_of(f.ask(request("get_notes", nlohmann::json::array({"A", "B"})))), "unreadable_request");

  auto found = ok_of(f.ask(request("search_notes", nlohmann::json::object())));
  EXPECT_TRUE(found.contains("hits") && found.contains("preparing") && found.contains("unknownTags"));
  EXPECT_EQ(code_of(f.ask(request("search_notes"))), "unreadable_request");
  EXPECT_EQ(code_of(f.ask(request("search_notes", {{"stack", "Private"}}))), "claude_no_stack");
  EXPECT_EQ(code_of(f.ask(request("search_notes", {{"dates", {{"to", "9999-12-31T23:00:00-02:00"}}}}))), "failed");

  f.shell->clear_events();
  EXPECT_EQ(ok_of(f.ask(request("suggest_tags", {{"id", id}, {"tags", {"#Idea", "idea"}}}))), nlohmann::json{"Idea"});
  EXPECT_EQ(ok_of(f.ask(request("suggest_edit", {{"id", id}, {"old", "quick"}, {"new", "slow"}}))), nullptr);
  EXPECT_EQ(f.changes().size(), 2u);
  EXPECT_EQ(f.ok("claude_suggestions", {{"noteId", id}}).size(), 2u);
  EXPECT_EQ(code_of(f.ask(request("suggest_edit", {{"id", id}, {"old", "absent"}, {"new", "x"}}))),
            "claude_not_in_note");
  EXPECT_EQ(code_of(f.ask(request("suggest_tags", {{"id", private_id}, {"tags", {"x"}}}))), "claude_no_note");

  f.shell->clear_events();
  EXPECT_EQ(code_of(f.ask(request("open_note", {{"id", private_id}}))), "claude_no_note");
  EXPECT_TRUE(f.events_named("open-note").empty());
  EXPECT_EQ(ok_of(f.ask(request("open_note", {{"id", id}}))), nullptr);
  EXPECT_EQ(f.events_named("open-note").size(), 1u);

  EXPECT_EQ(ok_of(f.ask(request("list_prompts", {{"x", 1}}))), (nlohmann::json{{"prompts", nlohmann::json::array()}}));
  EXPECT_EQ(code_of(f.ask(request("get_prompt", {{"name", "none"}}))), "claude_no_prompt");

  // get_selection: the page answers the request the socket's dispatch sends.
  f.shell->clear_events();
  auto page = f.answer_selection(id, "<p>The \uFDD0quick\uFDD1 brown fox</p>");
  auto selected = ok_of(f.ask(request("get_selection")));
  page.join();
  EXPECT_EQ(selected, (nlohmann::json{{"at", 4}, {"id", id}, {"stack", "Work"}, {"text", "quick"}})) << selected.dump();
  ASSERT_TRUE(f.windows->hide("main"));
  auto closed = ok_of(f.ask(request("get_selection")));
  EXPECT_TRUE(closed.contains("why"));
}

}  // namespace
}  // namespace quillory::desktop
