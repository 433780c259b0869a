/*
 * Runs the host behind a real HttpServer on the loopback address and compares its answers as raw
 * HTTP text. The fixture joins the application's own description, which decides admission and
 * policy, with a small fake handler, two fake schemes and headless dialogs and opener. The fakes
 * note what reaches them, so a test can tell a call refused by the host from one refused further
 * in. `get` and `post` build requests for `exchange`, which uses a new connection each time. The
 * last two tests need no server: they check event framing and the init script directly.
 */
#include "core/json/value/json_value.h"
#include "tests/e2e/host/test_host.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/app_context/app_description.h"
#include "tests/e2e/host/init_script.h"

namespace quillory::test_page_assets {
// The fixture hands the address of this object to the host, so it must outlive the host.
const app_context::EmbeddedAssets& embedded_page();
}

namespace quillory::testhost {
namespace {

namespace fs = std::filesystem;

// The explicit length of 18 covers 8 signature bytes, 9 of text and the literal's closing zero, so
// a body cut at a zero byte would fail the comparison.
const std::string kPng("\x89PNG\r\n\x1a\n-picture-", 18);
const std::string kHash(64, 'a');

// `status` stays 0 when the connection ends before a full status code has arrived.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
  // A plain substring search over the head: it accepts the start of a long header, and a bare name
  // is enough to show that a header is absent.
  [[nodiscard]] bool has_header(std::string_view line) const { return head.find(line) != std::string::npos; }
};

// One request on a fresh connection, read to its end.
Reply exchange(std::uint16_t port, const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request));
  std::string text;
  std::error_code ec;
  std::array<char, 4096> buf{};
  // Reads until the server closes, so a request has to carry "Connection: close" or this would go
  // on waiting. The bytes are appended before the error is looked at, so nothing read is dropped.
  for (;;) {
    std::size_t n = socket.read_some(asio::buffer(buf), ec);
    text.append(buf.data(), n);
    if (ec) break;
  }
  Reply r;
  auto split = text.find("\r\n\r\n");
  r.head = text.substr(0, split);
  // Without a blank line the whole text counts as head and the body is empty.
  r.body = split == std::string::npos ? "" : text.substr(split + 4);
  // In "HTTP/1.1 200 OK" the code starts after 9 characters and is 3 long; the size check keeps
  // `stoi` from a cut-off line.
  if (text.size() > 12) r.status = std::stoi(text.substr(9, 3));
  return r;
}

// A JSON text well past the size from which answers go compressed.
std::string long_value() {
  std::string text = "[";
  // Numbers 0 to 19999 make 88,890 digits, 19,999 commas and two brackets: 108,891 bytes.
  for (int i = 0; i < 20000; ++i) text += (i ? "," : "") + std::to_string(i);
  return text + "]";
}

// Every byte value, over and over, past the size from which answers go compressed.
std::string picture_bytes() {
  std::string bytes(80 * 1024, '\0');
  // 81,920 bytes are 320 full rounds of 0 to 255, so zeros and line breaks are among them and any
  // text handling on the way would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// Gives an empty text for input that is damaged or cut short, so a comparison with the expected
// envelope fails instead of passing on a part.
std::string gunzip(const std::string& packed) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer instead of
  // its own.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  std::string out;
  std::array<char, 16384> chunk{};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int r = Z_OK;
  // One round fills at most one chunk. The loop ends at the stream's end or on an error, which
  // includes input that runs out early.
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = chunk.size();
    r = inflate(&z, Z_NO_FLUSH);
    // `avail_out` is what is left unused, so only the filled part of the chunk is kept.
    out.append(chunk.data(), chunk.size() - z.avail_out);
  }
  inflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string();
}

// Each test gets its own server, host, dialogs and opener, so listener numbers, call counts and
// scripted answers start afresh. Tests read the recorded members after `exchange` has returned,
// when the handler has already noted the call.
class TestHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = fs::temp_directory_path() / ("quillory-testhost-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data_dir_);

    // Port 0 lets the system choose a free one. The callback uses `host_`, which does not exist
    // yet; that is fine because the server starts at the end of SetUp.
    server_ = std::make_unique<HttpServer>(0, 1024 * 1024, [this](HttpRequest request, Responder responder) {
      host_->handle(std::move(request), responder);
    });
    // The host needs its origin when it is built, so the server, which knows the port, has to come
    // first.
    origin_ = "http://127.0.0.1:" + std::to_string(server_->port());
    host_ = std::make_unique<TestHost>(TestHostConfig{
        .token = "tok",
        .origin = origin_,
        .page = &test_page_assets::embedded_page(),
        .authority = &description_.authority,
        .policy = description_.csp,
        .invoke = [this](platform::Invoke&& invoke) {
          // Counted before the name is looked at, so a command this handler does not know counts
          // too.
          calls_++;
          last_window_ = invoke.window;
          if (invoke.command == "app_version") {
            invoke.reply(platform::Answer::of_value("\"0.1.0\""));
          } else if (invoke.command == "vault_reveal") {
            // Worked out before the thread starts, because `invoke` is gone once this handler has
            // returned.
            const bool long_text = invoke.body.find("long") != std::string::npos;
            // The reply moves into the thread and runs after `handle` may have returned, which
            // checks that the callback holds all it needs.
            std::thread([reply = std::move(invoke.reply), long_text] {
              reply(platform::Answer::of_secret_value(long_text ? long_value() : R"("the sealed text")"));
            }).detach();
          } else if (invoke.command == "stream_index") {
            invoke.reply(platform::Answer::of_value(long_value()));
          } else if (invoke.command == "theme_shelf_thumb") {
            invoke.reply(platform::Answer::of_bytes(picture_bytes()));
          } else if (invoke.command == "stack_list") {
            // Answered later from another thread, as the blocking pool would.
            std::thread([reply = std::move(invoke.reply)] {
              reply(platform::Answer::of_error(R"({"code":"no_store","message":"Quillory could not open your notes.","path":null})"));
            }).detach();
          } else {
            // Tells the host that the name is unknown; the reply is left unused and the host
            // answers in its place.
            return false;
          }
          return true;
        },
        // The store's answer stands behind this: here, one picture by its exact request.
        .attachment = [this](const platform::SchemeRequest& r) {
          // Noted before the request is judged, so refused ones are in the list as well.
          scheme_uris_.push_back(r.method + " " + r.uri);
          if (r.method != "GET" || r.uri != "attachment://localhost/" + kHash) return platform::SchemeAnswer::not_found();
          return platform::SchemeAnswer::found("image/png", std::vector<std::uint8_t>(kPng.begin(), kPng.end()));
        },
        // The installed themes' answer stands behind this: here, one asset, the origin kept.
        .theme = [this](const platform::SchemeRequest& r) {
          // The origin is added only when the request had one, so the expected entries without
          // "from" also show that none was made up.
          scheme_uris_.push_back(r.method + " " + r.uri + (r.origin ? " from " + *r.origin : ""));
          if (r.method != "GET" || r.uri != "theme://localhost/mytheme/images/paper.png") {
            return platform::SchemeAnswer::not_found();
          }
          auto a = platform::SchemeAnswer::found("image/png", std::vector<std::uint8_t>(kPng.begin(), kPng.end()));
          if (r.origin) a.headers.emplace_back("Access-Control-Allow-Origin", *r.origin);
          return a;
        },
        .dialogs = dialogs_,
        .opener = opener_,
    });
    // Must stay last: from here on requests can arrive, and they use `host_`.
    server_->start(2);
  }

  // The server stops first because its callback uses `host_`; resetting the host earlier could
  // pull it away from a running request.
  void TearDown() override {
    server_->stop();
    host_.reset();
    server_.reset();
    fs::remove_all(data_dir_);
  }

  // `extra` replaces the token header here, so a test can leave it out or send a wrong one. In
  // `post` the token is always sent and `extra` is added to it.
  Reply get(const std::string& path, const std::string& extra = "X-Test-Token: tok\r\n") {
    return exchange(server_->port(), "GET " + path + " HTTP/1.1\r\n" + extra + "Connection: close\r\n\r\n");
  }
  Reply post(const std::string& path, const std::string& body, const std::string& extra = "") {
    return exchange(server_->port(), "POST " + path + " HTTP/1.1\r\nX-Test-Token: tok\r\n" + extra +
                                         "Content-Length: " + std::to_string(body.size()) +
                                         "\r\nConnection: close\r\n\r\n" + body);
  }

  fs::path data_dir_;
  std::string origin_;
  // The host keeps a pointer to this object's authority. Being declared before `host_`, it is also
  // destroyed after it.
  app_context::AppDescription description_ = app_context::build_app_description(test_page_assets::embedded_page());
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<TestHost> host_;
  // Atomic because the handler runs on the server's threads while the test reads it.
  std::atomic<int> calls_ = 0;
  std::vector<std::string> scheme_uris_;
  // Shared with the host, so a test can play the program's part and ask for a dialog itself.
  std::shared_ptr<platform::HeadlessDialogs> dialogs_ = std::make_shared<platform::HeadlessDialogs>();
  std::shared_ptr<platform::HeadlessOpener> opener_ = std::make_shared<platform::HeadlessOpener>();
  std::string last_window_;
};

TEST_F(TestHostTest, AnswersOnlyWithTheTokenAndKnownWindows) {
  // No token, one that is longer and one that is a shorter prefix: the last two differ from "tok"
  // in length alone, up to where they end.
  EXPECT_EQ(get("/w/main/", "").status, 403);
  EXPECT_EQ(get("/w/main/", "X-Test-Token: tok2\r\n").status, 403);
  EXPECT_EQ(get("/w/main/", "X-Test-Token: to\r\n").status, 403);
  EXPECT_EQ(get("/w/stack-menu/").status, 404);
  EXPECT_EQ(get("/w/").status, 404);

  Reply page = get("/w/pop/index.html?w=pop");
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.has_header("Content-Type: text/html"));
  EXPECT_TRUE(page.has_header("Content-Security-Policy: default-src 'self'; script-src 'self' 'sha256-"));
  // Shows the mapped policy: the host's own origin stands where the description names a scheme's.
  EXPECT_TRUE(page.has_header("img-src 'self' data: blob: " + origin_ + ";"));
  EXPECT_NE(page.body.find("<div id=\"root\">"), std::string::npos);

  // Page files from the origin's root, but never a document there.
  EXPECT_EQ(get("/assets/index-Ks3Dw9Qa.css").status, 200);
  EXPECT_EQ(get("/index.html").status, 404);
  // Within a window an unknown path may fall back to the page; at the root it must not.
  EXPECT_EQ(get("/settings").status, 404);

  Reply init = get("/w/pop/init.js");
  EXPECT_EQ(init.status, 200);
  EXPECT_EQ(init.body, init_script("pop", "tok"));
}

// The same command is sent from both windows, and the answer has to follow the label in the path.
// The order of the cases matters for the checks after the loop.
TEST_F(TestHostTest, CallsAreAdmittedByTheWindowInThePath) {
  struct Case {
    std::string path, extra, envelope;
  };
  const Case cases[] = {
      {"/w/main/ipc/app_version", "", R"({"ok":true,"value":"0.1.0"})"},
      {"/w/pop/ipc/app_version", "", R"({"ok":false,"error":"Command app_version not allowed by ACL"})"},
      {"/w/pop/ipc/note_create", "", R"({"ok":false,"error":"Command note_create not allowed by ACL"})"},
      {"/w/main/ipc/app_version", "Origin: http://elsewhere.example\r\n",
       R"({"ok":false,"error":"Command app_version not allowed by ACL"})"},
      {"/w/main/ipc/note_create", "", R"({"ok":false,"error":"command note_create not found"})"},
      // A secret answer is zeroed only after it has gone out whole.
      {"/w/main/ipc/vault_reveal", "", R"({"ok":true,"value":"the sealed text"})"},
      {"/w/pop/ipc/stack_list", "",
       R"({"ok":false,"error":{"code":"no_store","message":"Quillory could not open your notes.","path":null}})"},
      {"/w/pop/ipc/plugin%3Aevent%7Clisten", "", R"({"ok":true,"value":1})"},
      {"/w/pop/ipc/plugin%3Aevent%7Cemit", "", R"({"ok":false,"error":"Command plugin:event|emit not allowed by ACL"})"},
  };
  for (const auto& c : cases) {
    // Just the listen call needs an event name. The emit call is refused before its body is read,
    // so "{}" will do.
    Reply r = post(c.path, c.path.find("listen") != std::string::npos ? R"({"event":"pop-opened"})" : "{}", c.extra);
    // Refusals and errors come with status 200 too; the envelope alone tells them apart.
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.envelope) << c.path;
  }
  // `stack_list` is the last case to reach the handler; the listen call after it is answered by
  // the host.
  EXPECT_EQ(last_window_, "pop");
  // The four are app_version, note_create and vault_reveal from main, and stack_list from pop.
  // note_create counts although the handler does not know it.
  EXPECT_EQ(calls_, 4);  // refused calls never reach the handler
  // In the raw literal, \n is a JSON escape, so the parsed name holds a space and a real line
  // break.
  EXPECT_EQ(post("/w/main/ipc/plugin%3Aevent%7Clisten", R"({"event":"bad name\n"})").body,
            R"({"ok":false,"error":"a listener needs an event name of letters, digits, -, /, : or _"})");
}

TEST_F(TestHostTest, LargeAnswersGoCompressedButNeverASecretOne) {
  const std::string envelope = R"({"ok":true,"value":)" + long_value() + "}";
  const std::string accepts = "X-Accept-Envelope: gzip\r\n";
  Reply large = post("/w/main/ipc/stream_index", "{}", accepts);
  EXPECT_TRUE(large.has_header("X-Envelope-Encoding: gzip"));
  EXPECT_LT(large.body.size(), envelope.size() / 2);
  EXPECT_EQ(gunzip(large.body), envelope);

  // A caller that did not ask, a secret and a short answer come as text.
  Reply asked_not = post("/w/main/ipc/stream_index", "{}");
  EXPECT_FALSE(asked_not.has_header("X-Envelope-Encoding"));
  EXPECT_EQ(asked_not.body, envelope);
  // The "long" in the body makes the fake reveal the same text as `stream_index`, so secrecy is
  // the one difference from the compressed case above.
  Reply secret = post("/w/main/ipc/vault_reveal", R"({"long":true})", accepts);
  EXPECT_FALSE(secret.has_header("X-Envelope-Encoding"));
  EXPECT_EQ(secret.body, envelope);
  // This envelope is 27 bytes, far below the size from which answers are packed.
  EXPECT_FALSE(post("/w/main/ipc/app_version", "{}", accepts).has_header("X-Envelope-Encoding"));
}

// Sent with the header that asks for gzip and with a body as large as 80 KiB, so neither a missing
// request nor a small size explains the plain answer.
TEST_F(TestHostTest, ABytesAnswerIsTheBodyItselfAndNeverCompressed) {
  Reply r = post("/w/main/ipc/theme_shelf_thumb", R"({"id":"a","mode":"dark"})", "X-Accept-Envelope: gzip\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.has_header("Content-Type: application/octet-stream"));
  EXPECT_FALSE(r.has_header("X-Envelope-Encoding"));
  EXPECT_EQ(r.body, picture_bytes());
}

TEST_F(TestHostTest, ServesOnlyTheSchemesPathForms) {
  Reply picture = get("/attachment/" + kHash);
  EXPECT_EQ(picture.status, 200);
  EXPECT_TRUE(picture.has_header("Content-Type: image/png"));
  EXPECT_TRUE(picture.has_header("Cache-Control: no-store"));
  EXPECT_EQ(picture.body, kPng);

  Reply theme = get("/theme/mytheme/images/paper.png", "X-Test-Token: tok\r\nOrigin: " + origin_ + "\r\n");
  EXPECT_EQ(theme.status, 200);
  EXPECT_TRUE(theme.has_header("Access-Control-Allow-Origin: " + origin_));
  EXPECT_EQ(theme.body, kPng);
  // Drops the two successful requests, so the list compared at the end holds the refused ones
  // alone.
  scheme_uris_.clear();

  // Each differs from the one URI its fake scheme knows by an extra segment, a query or an
  // undecoded slash, so a host that tidied the path would get 200 for some of them.
  const std::vector<std::string> refused = {
           "/attachment/" + kHash + "/x",
           "/attachment/" + kHash + "?v=1",
           "/theme/mytheme/images%2Fpaper.png",
           "/theme/mytheme/images/paper.png?x",
  };
  for (const auto& path : refused) {
    Reply r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    // An empty body shows that the scheme gave the answer; the host's own 404 has a text.
    EXPECT_TRUE(r.body.empty()) << path;
  }
  // Goes to `exchange` directly because `get` sends GET only. The 404 and not 405 shows that the
  // method is left to the scheme.
  EXPECT_EQ(exchange(server_->port(), "HEAD /attachment/" + kHash + " HTTP/1.1\r\nX-Test-Token: tok\r\nConnection: close\r\n\r\n").status, 404);
  // Requests reach the schemes' answers as the web view would ask: path undecoded, query kept.
  EXPECT_EQ(scheme_uris_, (std::vector<std::string>{
                              "GET attachment://localhost/" + kHash + "/x",
                              "GET attachment://localhost/" + kHash + "?v=1",
                              "GET theme://localhost/mytheme/images%2Fpaper.png",
                              "GET theme://localhost/mytheme/images/paper.png?x",
                              "HEAD attachment://localhost/" + kHash,
                          }));
}

TEST_F(TestHostTest, ControlRoutesScriptDialogsAndReportTheOpenerAndDrags) {
  EXPECT_EQ(post("/control/dialogs", R"({"answers":["/tmp/a.png",null]})").status, 200);
  // A refused list must queue nothing, or the second dialog below could get something other than
  // the null sent first.
  EXPECT_EQ(post("/control/dialogs", R"({"answers":[1]})").status, 400);
  EXPECT_EQ(post("/control/dialogs", R"({"answers":"x"})").status, 400);
  EXPECT_EQ(dialogs_->pick_file({"main", "Add a picture", {"png"}, "", "Pictures"}), "/tmp/a.png");
  // The scripted null, which reads as a cancelled dialog.
  EXPECT_EQ(dialogs_->pick_file({"main", "Add a picture", {"png"}, "", "Pictures"}), std::nullopt);
  const auto asked = nlohmann::json::parse(get("/control/dialogs").body);
  // The cancelled dialog is reported as well as the answered one.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0]["title"], "Add a picture");
  EXPECT_EQ(asked[0]["filterName"], "Pictures");

  // The opener's call is the shell's own, for the main window only, checked first.
  const std::string json = "Content-Type: application/json\r\n";
  EXPECT_EQ(post("/w/main/ipc/plugin%3Aopener%7Copen_url", R"({"url":"https://example.com/"})", json).body,
            R"({"ok":true,"value":null})");
  // The window is the right one here, so it is the address that is refused; in the next call the
  // address is an ordinary one and the window is refused.
  EXPECT_NE(post("/w/main/ipc/plugin%3Aopener%7Copen_url", R"({"url":"file:///etc/passwd"})", json).body.find("\"ok\":false"),
            std::string::npos);
  EXPECT_NE(post("/w/pop/ipc/plugin%3Aopener%7Copen_url", R"({"url":"https://example.org/"})", json).body.find("\"ok\":false"),
            std::string::npos);
  const auto opened = nlohmann::json::parse(get("/control/opened").body);
  // The two refused addresses must not be in the list.
  EXPECT_EQ(opened, nlohmann::json::parse(R"([{"window":"main","url":"https://example.com/"}])"));
  EXPECT_EQ(calls_.load(), 0) << "never reaches the command table";

  EXPECT_EQ(post("/control/drag", R"({"type":"drop","paths":["/tmp/a.png"],"position":{"x":3,"y":4}})").status, 200);
  // The three bad drags each fail a different check: an unknown type, a path that is no string and
  // a position that is neither null nor an object.
  EXPECT_EQ(post("/control/drag", R"({"type":"dropped","paths":[]})").status, 400);
  EXPECT_EQ(post("/control/drag", R"({"type":"over","paths":[7]})").status, 400);
  EXPECT_EQ(post("/control/drag", R"({"type":"over","paths":[],"position":"here"})").status, 400);
}

TEST(EventFrames, KeepPayloadsIntactAcrossLines) {
  EXPECT_EQ(EventStreams::frame("data-changed", R"({"area":"notes"})"),
            "event: data-changed\ndata: {\"area\":\"notes\"}\n\n");
  // An event stream ends a line at \n, \r\n or a lone \r, so each of them must start a new data
  // line or the rest of the payload would be lost. The reader joins the lines with \n, which JSON
  // allows between values.
  EXPECT_EQ(EventStreams::frame("x", "[1,\n2,\r\n3,\r4]"), "event: x\ndata: [1,\ndata: 2,\ndata: 3,\ndata: 4]\n\n");
  EXPECT_TRUE(EventStreams::event_name_valid("plugin:a/b_c-1"));
  EXPECT_FALSE(EventStreams::event_name_valid("data changed"));
  // A line break in a name would end the event line and let the rest pass as a field of its own.
  EXPECT_FALSE(EventStreams::event_name_valid("x\ndata: {}"));
}

TEST(InitScript, BakesOnlySafeTexts) {
  EXPECT_TRUE(init_script("main", "abc-DEF_123").find("const TOKEN = 'abc-DEF_123';") != std::string::npos);
  // The quote would close the script's string literal early, so no script is made at all; the same
  // holds for the label with a tag in it.
  EXPECT_TRUE(init_script("main", "a'b").empty());
  EXPECT_TRUE(init_script("main</script>", "t").empty());
}

}  // namespace
}  // namespace quillory::testhost
