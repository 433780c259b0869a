// The clipboard under a real X server: the GTK clipboard of the program, a
// second X client (clipboard-peer) owning or reading the CLIPBOARD selection,
// and the real back end over a store in a temporary folder. A driver thread
// plays the blocking pool:
//   a text large enough to come in parts is read whole, read after read;
//   paste to pop turns another program's text into a note and answers the
//   sentences for 2 MiB of text, text that is not UTF-8, an image/png that is
//   no PNG, a bitmap claiming 100,000 x 100,000 pixels and an owner that never
//   answers (within the 2-second wait);
//   a copied secret carries the password-manager hint, is refused by paste to
//   pop, is cleared once due, also after another program took it over with
//   the same text, is replaced by a second copy, is cleared at exit (inline
//   on the main thread), and another program's later text is never cleared,
//   nor read when it is 2 MiB.
// Run under Xvfb (-noreset) in a private D-Bus session.
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/crypto/secret_bytes.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_session.h"
#include "desktop/app/app_state.h"
#include "desktop/backend/backend.h"
#include "desktop/clipboard/clipboard_secret.h"
#include "desktop/paste_pop/paste_pop.h"
#include "desktop/platform/gtk/gtk_clipboard.h"
#include "desktop/platform/gtk/main_thread.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/peer_process.h"

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkSystemClipboard;

namespace {

// No page here: events go nowhere.
class NoWindows final : public platform::EventTarget {
 public:
  void emit(std::string_view, std::string) override {}
  void emit_to(std::string_view, std::string_view, std::string) override {}
};
std::string peer_program;
fs::path dir;

using smoke::expect;
using smoke::failures;

// A clipboard-peer process; an owner is killed when the value goes.
class Peer : public smoke::PeerProcess {
 public:
  explicit Peer(std::vector<std::string> args) : PeerProcess(peer_program, std::move(args)) {}
};

fs::path file_with(const std::string& name, const std::string& bytes) {
  const fs::path p = dir / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::unique_ptr<Peer> owner(std::vector<std::string> args) {
  auto p = std::make_unique<Peer>(std::move(args));
  expect(p->line() == "ready\n", "the other program owns the clipboard");
  return p;
}

// Whether this program's GTK has been told that another owns the clipboard
// now, asked every 10 ms for at most 10 s.
bool let_go_of_clipboard() {
  const auto ours = [] {
    auto owner = platform::gtk::on_loop<bool>([]() -> platform::ShellResult<bool> {
      return gtk_clipboard_get_owner(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) != nullptr;
    });
    return !owner || *owner;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ours()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string read_by_other_program() { return Peer({"read"}).all(); }

std::string paste(AppState& app, GtkSystemClipboard& clipboard) {
  return paste_outcome_sentence(paste_to_pop(app, clipboard));
}

std::string bitmap_header(std::int32_t w, std::int32_t h) {
  std::string b(40 + 4, '\0');
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, 40);
  put(4, static_cast<std::uint32_t>(w));
  put(8, static_cast<std::uint32_t>(h));
  b[12] = 1;
  b[14] = 32;
  return b;
}

void scenarios(Backend& backend, GtkSystemClipboard& clipboard) {
  auto app = backend.handle()->state<AppState>();
  if (!app) return expect(false, "the application state exists");

  {
    auto peer = owner({"text", file_with("plain.txt", "shopping: eggs & milk")});
    auto sentence = paste(*app, clipboard);
    // On a loaded machine the first exchange with a new owner may miss the
    // 2-second wait; the sentence asks the user to try again, and so do we.
    if (sentence.starts_with("Couldn't read")) sentence = paste(*app, clipboard);
    expect(sentence.rfind("Popped into ", 0) == 0, "another program's text is popped (" + sentence + ")");
  }
  {
    // Over 256 KiB the owner sends the text in parts (INCR); each read, also
    // one right after another, gets all of it.
    std::string parts;
    while (parts.size() < 500'000) parts += "a line of a long text that comes in parts\n";
    auto peer = owner({"text", file_with("parts.txt", parts)});
    int whole = 0;
    for (int i = 0; i < 5; ++i) {
      auto read = clipboard.read_text();
      whole += read.kind == platform::ClipboardText::Kind::text && read.text == parts ? 1 : 0;
    }
    expect(whole == 5, "a text sent in parts is read whole, read after read (" + std::to_string(whole) + " of 5)");
  }
  {
    auto peer = owner({"text", file_with("big.txt", std::string(2u << 20, 'x'))});
    expect(paste(*app, clipboard) == "That's too much text for one note, so nothing was popped.",
           "2 MiB of text is too much text");
  }
  {
    auto peer = owner({"text", file_with("latin1.txt", "caf\xe9 cr\xe8me")});
    expect(paste(*app, clipboard) == "Couldn't read the clipboard. Another app may be using it, so try again.",
           "text that is not UTF-8 is unreadable");
  }
  {
    auto peer = owner({"target", "image/png", file_with("fake.png", "GIF89a, not a PNG at all")});
    expect(paste(*app, clipboard) == "The clipboard has no text in it. Nothing to pop.",
           "an image/png that is no PNG gives no picture");
  }
  {
    auto peer = owner({"target", "image/bmp", file_with("huge.bmp", bitmap_header(100'000, 100'000))});
    expect(paste(*app, clipboard) == "Couldn't read the clipboard. Another app may be using it, so try again.",
           "a bitmap claiming 100,000 x 100,000 pixels is unreadable");
  }
  {
    auto peer = owner({"silent"});
    const auto started = std::chrono::steady_clock::now();
    const auto sentence = paste(*app, clipboard);
    const auto took = std::chrono::steady_clock::now() - started;
    expect(sentence == "Couldn't read the clipboard. Another app may be using it, so try again.",
           "an owner that never answers is unreadable");
    expect(took < std::chrono::milliseconds(2600), "and the wait ends after about 2 seconds");
  }

  // A secret copied with a real unlocked session.
  SecretBytes master(32);
  (void)vault_random_bytes(master.span());
  auto session = vault_session_new(std::move(master), std::nullopt, time_now_ms(), 5);
  const auto copied = clipboard_copy_secret(*app, clipboard, *session, "correct horse", time_now_ms());
  expect(copied.has_value(), "the secret is copied");
  const auto seen = read_by_other_program();
  expect(seen.find("text: correct horse\n") != std::string::npos, "another program can paste the secret");
  expect(seen.find("x-kde-passwordManagerHint") != std::string::npos && seen.find("hint: secret\n") != std::string::npos,
         "the secret carries the password-manager hint");
  expect(paste(*app, clipboard) == "That's a Vault secret, so it stays in the Vault.", "paste to pop refuses the secret");
  const auto not_yet = clipboard_clear_step(*app, clipboard, time_now_ms());
  expect(not_yet.has_value() && read_by_other_program().find("text: correct horse\n") != std::string::npos,
         "before the due time the secret stays");
  (void)clipboard_clear_step(*app, clipboard, time_now_ms() + std::chrono::seconds(61));
  expect(read_by_other_program().find("text: (none)") != std::string::npos, "once due the secret is cleared");

  // Another program takes the clipboard over after a copy. Once due, the
  // text it holds goes when it is the copied secret (a clipboard manager that
  // kept it, or the same revealed text copied again), and stays otherwise.
  struct TakenOver {
    const char* theirs;
    const char* seen_after;
    const char* what;
  };
  for (const TakenOver& c : {TakenOver{"horse battery", "text: (none)", "the copied secret under another owner is cleared"},
                             TakenOver{"their own words", "text: their own words\n",
                                       "another program's later text is never cleared"}}) {
    (void)clipboard_copy_secret(*app, clipboard, *session, "horse battery", time_now_ms());
    auto peer = owner({"text", file_with("theirs.txt", c.theirs)});
    // The clearing comes once this program has been told it lost the clipboard.
    expect(let_go_of_clipboard(), "this program has let go of the clipboard");
    // On a loaded machine the first exchange with a new owner may miss the
    // 2-second wait: the step then answers busy, and is tried again as the
    // clearing task would.
    auto next = clipboard_clear_step(*app, clipboard, time_now_ms() + std::chrono::seconds(61));
    for (int retry = 0; retry < 3 && next; ++retry) next = clipboard_clear_step(*app, clipboard, *next);
    expect(read_by_other_program().find(c.seen_after) != std::string::npos, c.what);
    std::lock_guard lock(app->clipboard_mutex);
    expect(!app->clipboard_clear.has_value(), std::string(c.what) + ", and the pending clearing is gone");
  }

  // Another program holding 2 MiB of text after a copy: more than any text
  // the reading bound lets in, so the clearing never reads it into a test
  // and leaves it.
  {
    (void)clipboard_copy_secret(*app, clipboard, *session, "horse battery", time_now_ms());
    auto peer = owner({"text", file_with("theirs-big.txt", std::string(2u << 20, 'y'))});
    expect(let_go_of_clipboard(), "this program has let go of the clipboard");
    bool tested = false;
    auto outcome = platform::Clipboard::ClearOutcome::busy;
    for (int attempt = 0; attempt < 4 && outcome == platform::Clipboard::ClearOutcome::busy; ++attempt) {
      outcome = clipboard.clear_if_same([&](std::string_view) { return tested = true; });
    }
    expect(!tested && outcome == platform::Clipboard::ClearOutcome::left_alone,
           "2 MiB of another program's text is left alone unread");
    (void)clipboard_clear_step(*app, clipboard, std::nullopt);
  }

  // Copied twice in a row, then just before quitting: the later text is
  // offered, and cleared at exit, inline on the main thread.
  (void)clipboard_copy_secret(*app, clipboard, *session, "an earlier, longer secret", time_now_ms());
  (void)clipboard_copy_secret(*app, clipboard, *session, "tr0ub4dor", time_now_ms());
  expect(read_by_other_program().find("text: tr0ub4dor\n") != std::string::npos, "a second copy replaces the first");
  std::atomic<bool> done{false};
  platform::gtk::run_on_main([&] {
    clipboard_clear_at_exit(*app, clipboard);
    done = true;
  });
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  expect(read_by_other_program().find("text: (none)") != std::string::npos, "a pending secret is cleared at exit");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: clipboard-check CLIPBOARD-PEER\n");
    return 2;
  }
  peer_program = argv[1];
  gtk_init(&argc, &argv);
  dir = fs::temp_directory_path() / ("quillory-clipboard-check-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    Backend backend;
    backend.start(dir / "Quillory" / "quillory.db", std::make_shared<NoWindows>());
    auto clipboard = std::make_shared<GtkSystemClipboard>();
    std::thread driver([&] {
      scenarios(backend, *clipboard);
      platform::gtk::run_on_main([] { gtk_main_quit(); });
    });
    g_timeout_add_seconds(90, [](gpointer) {
      expect(false, "the scenarios did not finish within 90 seconds");
      std::_Exit(1);
      return G_SOURCE_REMOVE;
    }, nullptr);
    gtk_main();
    driver.join();
    backend.shutdown();
  }
  fs::remove_all(dir);
  std::printf("clipboard check: %s\n", failures == 0 ? "all checks held" : "FAILED");
  return failures == 0 ? 0 : 1;
}
