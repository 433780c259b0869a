// Test support for the window flows: the command path of CommandFixture over
// the headless window operations, with the desktop's states registered and
// the pages played by scripts that answer events the way the real page
// does ("flush-request" with flush_done, "pop-handoff" with pop_handoff, a
// new Pop page with pop_opened). Scripts run on threads of their own, as a
// page runs apart from the back end.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "core/settings/general_settings.h"
#include "core/vault/vault_session.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/commands_test_support.h"
#include "desktop/launch/desktop_states.h"
#include "desktop/platform/headless/headless_windows.h"
#include "desktop/pop/window_events.h"

namespace quillory::desktop {

// Records every event (through the headless shell) and runs a page's
// reaction to events sent to one window.
class ScriptedPages final : public platform::EventTarget {
 public:
  using Reaction = std::function<void(const std::string& payload)>;

  // Not owning: the shell holds the handler that reaches these pages.
  explicit ScriptedPages(platform::HeadlessShell& shell) : shell_(&shell) {}
  ~ScriptedPages() override { join(); }

  void on(const std::string& window, const std::string& event, Reaction r) {
    std::lock_guard lock(mutex_);
    reactions_[window + " " + event] = std::move(r);
  }
  // Runs `work` apart, as a page would.
  void later(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
  }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  void emit(std::string_view event, std::string payload_json) override { shell_->emit(event, payload_json); }
  void emit_to(std::string_view window, std::string_view event, std::string payload_json) override {
    shell_->emit_to(window, event, payload_json);
    Reaction r;
    {
      std::lock_guard lock(mutex_);
      auto it = reactions_.find(std::string(window) + " " + std::string(event));
      if (it == reactions_.end()) return;
      r = it->second;
    }
    later([r, payload_json] { r(payload_json); });
  }

 private:
  platform::HeadlessShell* shell_;
  std::mutex mutex_;
  std::map<std::string, Reaction> reactions_;
  std::vector<std::thread> threads_;
};

struct WindowsFixture : CommandFixture {
  std::shared_ptr<platform::HeadlessWindows> windows = std::make_shared<platform::HeadlessWindows>();
  std::shared_ptr<ScriptedPages> pages = std::make_shared<ScriptedPages>(*shell);
  std::filesystem::path state_file = dir.path() / "state" / ".window-state.json";

  WindowsFixture() {
    auto handle = ctx->handle();
    handle->manage<platform::WindowShell>(windows);
    handle->manage<platform::EventTarget>(pages);
    desktop_states_register(*handle, state_file);
    std::weak_ptr<AppHandle> weak = handle;
    windows->set_window_events([weak](std::string_view label, platform::WindowEventKind kind) {
      auto h = weak.lock();
      return h ? window_event_dispatch(h, label, kind) : false;
    });
    windows->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}});
    windows->set_cursor(platform::Point{100, 100});
    // A new Pop page reports in once it has loaded.
    windows->on_create([this](const platform::WindowLook& look) {
      if (look.label == "pop" && pop_page_reports) pages->later([this] { (void)pop_call("pop_opened"); });
    });
  }
  // A test that ends early (a failed wait) may leave a page thread waiting on
  // a call the stopping runtime will never run, and work on the pool may still
  // send events that start more. Closing the shell first answers every such
  // call, and every later one, so the joins end.
  ~WindowsFixture() {
    shell->close();
    pages->join();
    runtime.stop();
    pages->join();
  }

  bool pop_page_reports = true;

  platform::Answer pop_call(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    return shell->invoke("pop", std::move(command), args.dump());
  }
  platform::Answer main_call(std::string command, const nlohmann::json& args = nlohmann::json::object()) {
    return shell->invoke("main", std::move(command), args.dump());
  }

  // Returns as soon as `done` holds; the limit only bounds a wait that fails,
  // and is generous because a loaded machine may take seconds for a step.
  static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  bool shown(std::string_view label) {
    auto w = windows->window(label);
    return w && w->visible;
  }
  std::vector<std::string> events_named(std::string_view window, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& e : shell->events(window)) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }
  void set_general(const GeneralSettingsPatch& patch) {
    auto saved = blocking([&] { return app_write(*app, {}, [&](const Store& s) { return general_settings_set(s, patch); }); });
    ASSERT_TRUE(saved.has_value());
  }
  // A session as an unlock would install it.
  void unlock_vault() {
    std::vector<std::uint8_t> key(32, 7);
    auto session = vault_session_new(SecretBytes(std::span<const std::uint8_t>(key)), std::string("k"),
                                     time_now_ms(), 15);
    std::lock_guard guard(app->vault_mutex);
    app->vault.session = session;
    app->vault.unlock_minutes = 15;
  }
};

}  // namespace quillory::desktop
