/*
 * Opens, places, hides and destroys the small capture window, and collects its text when the focus
 * goes elsewhere. An open request is posted to the pool, where one task either creates the window
 * or shows the existing one; a new window stays hidden until its page reports in, and both ways
 * end in shown_step. Window events do little on their own thread: they raise the focus generation
 * or start a timer, and the timer posts the click-away to the pool. PopState joins the parts:
 * window_lock keeps open, close and click-away apart, and smaller mutexes guard the timing, the
 * hand-off waiter and the kept text.
 */
#include "desktop/pop/pop_window.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "core/settings/general_settings.h"
#include "core/text/unicode.h"
#include "desktop/app/accessors.h"
#include "desktop/app/command_errors.h"
#include "desktop/foreground/foreground.h"
#include "desktop/logging/log.h"
#include "desktop/payloads/answers/event_payloads.h"
#include "desktop/windows/main_window_close.h"
#include "desktop/windows/placement_math.h"
#include "desktop/windows/window_access.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kPop = kPopWindowLabel;

// Raising the generation makes a click-away timer started before this show stale, so it cannot
// hide the window that was just opened.
void shown_step(PopState& state, platform::WindowShell& shell) {
  state.generation.fetch_add(1);
  window_foreground(shell, kPop);
  std::optional<std::pair<std::chrono::steady_clock::time_point, std::chrono::milliseconds>> timing;
  {
    std::lock_guard lock(state.timing_mutex);
    // Taken and cleared under the mutex, so each request is measured once and the log line is
    // written without the lock.
    timing = state.open_timing;
    state.open_timing.reset();
  }
  if (!timing) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - timing->first);
  // The cast cuts to whole milliseconds: with a 300 ms target, 300.9 ms counts as 300 and stays
  // quiet, while 301 ms is logged.
  if (elapsed > timing->second) {
    log_warn(kLogPop, "the Pop window took " + std::to_string(elapsed.count()) + " ms to open, over its " +
                          std::to_string(timing->second.count()) + " ms target");
  }
}

platform::ShellStatus pop_window_create(PopState& state, AppHandle& handle, platform::WindowShell& shell) {
  // Set before the window exists, because its page may report in before create returns. Both
  // failure paths clear it again, so a late report shows nothing.
  state.first_show_pending.store(true);
  std::optional<FirstPaintAppearance> appearance;
  // Without AppState the appearance stays empty, and the look has only the dark preference to go
  // by.
  if (auto app = handle.state<AppState>()) appearance = first_paint_appearance(app->first_paint.snapshot());
  auto made = shell.create(pop_window_look(appearance, shell.prefers_dark()));
  if (!made) {
    state.first_show_pending.store(false);
    return made;
  }
  if (auto placed = pop_window_place(shell); !placed) {
    state.first_show_pending.store(false);
    return placed;
  }
  return {};
}

// `visible` is the window's answer to is_visible, asked once by the caller:
// every shell call is a wait on the window loop.
platform::ShellStatus pop_window_show(PopState& state, AppHandle& handle, platform::WindowShell& shell, bool visible) {
  // This path shows the window itself, so a first show still pending must not show and count it a
  // second time.
  state.first_show_pending.store(false);
  // A window already on screen stays where it is; only a hidden one moves to the monitor under the
  // pointer.
  if (!visible) {
    if (auto s = pop_window_place(shell); !s) return s;
    if (auto s = shell.show(kPop); !s) return s;
  }
  shown_step(state, shell);
  return window_emit(handle, kPop, "pop-opened", "null");
}

void pop_open_task(AppHandle& handle, std::chrono::steady_clock::time_point requested) {
  auto state = handle.state<PopState>();
  auto shell = window_shell(handle);
  if (!state || !shell) return;
  std::lock_guard window(state->window_lock);
  const bool gone = window_gone_wait(state->gone, kGoneTimeout);
  // Whether the window is visible answers whether it exists too; only a
  // failed answer needs the existence check.
  auto visible = shell->is_visible(kPop);
  // `visible` tests here that an answer came, not that it was true: a hidden window exists too.
  const bool exists = visible || shell->window_exists(kPop);
  // Both must hold to give up. When the wait ran out but the window has gone meanwhile, the task
  // goes on and creates a new one.
  if (!gone && exists) {
    log_warn(kLogPop, "the Pop window was not opened, because the last one is still being destroyed");
    return;
  }
  platform::ShellStatus done;
  if (!exists) {
    {
      std::lock_guard lock(state->timing_mutex);
      // The clock started at the request, so time spent queued in the pool, waiting for the window
      // lock and waiting for the old window counts towards the target.
      state->open_timing.emplace(requested, std::chrono::milliseconds(800));
    }
    done = pop_window_create(*state, handle, *shell);
  } else {
    {
      std::lock_guard lock(state->timing_mutex);
      state->open_timing.emplace(requested, std::chrono::milliseconds(300));
    }
    if (visible) {
      done = pop_window_show(*state, handle, *shell, *visible);
    } else {
      state->first_show_pending.store(false);
      done = std::unexpected(visible.error());
    }
  }
  if (!done) log_warn(kLogPop, "the Pop window could not be opened: " + done.error());
}

void destroy_pop(PopState& state, platform::WindowShell& shell) {
  window_destroy_and_wait(shell, state.gone, kPop, kGoneTimeout);
}

void hide_pop(platform::WindowShell& shell) {
  if (auto s = shell.hide(kPop); !s) log_warn(kLogPop, "the Pop window could not be hidden: " + s.error());
}

// Registers a numbered waiter, asks the page for its text and blocks until the channel is answered
// or the timeout passes; none means that no text came.
std::optional<PopCapture> pop_request_text(PopState& state, AppHandle& handle, std::chrono::milliseconds timeout) {
  const std::uint64_t id = state.handoff_counter.fetch_add(1) + 1;
  auto channel = std::make_shared<HandoffChannel>();
  {
    std::lock_guard lock(state.handoff_mutex);
    // There is room for one waiter, so an older one is dropped before its place is taken.
    if (state.handoff_waiter) state.handoff_waiter->second->drop();
    // Registered before the request goes out, because the page could answer before window_emit
    // returns.
    state.handoff_waiter.emplace(id, channel);
  }
  if (auto sent = window_emit(handle, kPop, "pop-handoff", json_to_string(WindowRequest{id})); !sent) {
    log_warn(kLogPop, "could not ask the Pop window for its text: " + sent.error());
  }
  auto answer = channel->wait_for(timeout);
  {
    std::lock_guard lock(state.handoff_mutex);
    // Only this request's own waiter is removed: if request 4 ends after request 5 has registered,
    // the waiter of 5 stays.
    if (state.handoff_waiter && state.handoff_waiter->first == id) state.handoff_waiter.reset();
  }
  return answer;
}

bool blank(std::string_view html) { return text_trim_white_space(html).empty(); }

}  // namespace

void pop_register(AppHandle& handle) {
  auto state = std::make_shared<PopState>();
  handle.manage(state);
  // The closer refers to the handle without owning it, so it may be called only while the handle
  // lives.
  handle.manage(std::make_shared<PopWindowCloser>(PopWindowCloser{[&handle] { pop_window_hide(handle); }}));
}

platform::ShellStatus pop_window_place(platform::WindowShell& shell) {
  QUILLORY_TRY_ASSIGN(auto cursor, shell.cursor());
  QUILLORY_TRY_ASSIGN(auto monitors, shell.monitors());
  const auto index = pop_monitor_for(monitors, cursor);
  // With the pointer on no known monitor there is no work area to reckon with, so the shell does
  // the centering.
  if (!index) return shell.center(kPop);
  const platform::MonitorArea& m = monitors[*index];
  const auto [w, h] = pop_size_on(m.scale);
  const auto [x, y] = pop_position_in(m.work, w, h);
  // One request: under X11 every monitor has the same scale, so a move
  // cannot change the window's scale and a second request would change nothing.
  if (auto s = shell.set_position(kPop, x, y); !s) return s;
  auto frame = shell.frame(kPop);
  if (!frame) {
    log_warn(kLogPop, "the Pop window's frame could not be measured, so it opens a few pixels off center");
    return {};
  }
  // The first position came from the computed size alone. The measured frame tells the whole
  // window from its visible part, and a second move is made only when that changes the position.
  const auto [cx, cy] = frame_position_for(m.work, frame->window, frame->visible);
  if (cx != frame->window.x || cy != frame->window.y) return shell.set_position(kPop, cx, cy);
  return {};
}

void pop_window_open(const std::shared_ptr<AppHandle>& handle) {
  const auto requested = std::chrono::steady_clock::now();
  // The task holds a shared handle, so the handle outlives the wait in the queue. Exceptions are
  // caught inside, so none leaves the posted handler.
  asio::post(handle->runtime().pool(), [handle, requested] {
    try {
      pop_open_task(*handle, requested);
    } catch (...) {
      log_error(kLogPop, "opening the Pop window panicked");
    }
  });
}

void pop_first_show(PopState& state, AppHandle& handle) {
  // The exchange lets one call through for each new window; later reports from the same page end
  // here.
  if (!state.first_show_pending.exchange(false)) return;
  auto shell = window_shell(handle);
  if (!shell || !shell->window_exists(kPop)) return;
  if (auto s = shell->show(kPop); !s) {
    log_warn(kLogPop, "the Pop window could not be shown: " + s.error());
    return;
  }
  shown_step(state, *shell);
}

bool pop_keep_warm(AppState* app) {
  if (app == nullptr) return false;
  auto settings = app_read(*app, [](const Store& s) { return general_settings_get(s); });
  if (settings) return settings->keep_pop_warm;
  // A closed store is an ordinary state and is not logged. Every failure answers false, so the
  // callers destroy the window.
  if (settings.error().code != "no_store") {
    log_warn(kLogPop, "the Pop window was not kept warm, because the setting could not be read: " +
                          command_error_log_text(settings.error()));
  }
  return false;
}

void pop_close_window(PopState& state, AppHandle& handle) {
  std::lock_guard window(state.window_lock);
  auto shell = window_shell(handle);
  if (!shell || !shell->window_exists(kPop)) {
    pop_capture_clear(state);
    return;
  }
  // Hidden first, so the window leaves the screen before the setting is read and any destroy is
  // waited for.
  hide_pop(*shell);
  pop_capture_clear(state);
  auto app = handle.state<AppState>();
  if (!pop_keep_warm(app.get())) destroy_pop(state, *shell);
}

// Destroys the window whatever the keep-warm setting says, and drops the kept text even when there
// is no window.
void pop_window_hide(AppHandle& handle) {
  auto state = handle.state<PopState>();
  if (!state) return;
  std::lock_guard window(state->window_lock);
  pop_capture_clear(*state);
  auto shell = window_shell(handle);
  if (shell && shell->window_exists(kPop)) destroy_pop(*state, *shell);
}

void pop_apply_keep_warm(AppHandle& handle) {
  auto state = handle.state<PopState>();
  if (!state) return;
  std::lock_guard window(state->window_lock);
  auto shell = window_shell(handle);
  if (!shell || !shell->window_exists(kPop)) return;
  auto app = handle.state<AppState>();
  // A window whose first show is pending belongs to an open still under way; destroying it would
  // lose that open.
  if (pop_keep_warm(app.get()) || state->first_show_pending.load()) return;
  // A window in use is left alone: its close or click-away reads the setting again.
  if (auto visible = shell->is_visible(kPop); visible && *visible) return;
  destroy_pop(*state, *shell);
}

void pop_click_away(AppHandle& handle, std::uint64_t generation, std::chrono::milliseconds handoff_timeout) {
  auto state = handle.state<PopState>();
  auto shell = window_shell(handle);
  if (!state || !shell) return;
  std::lock_guard window(state->window_lock);
  // Checked again under the lock, since an open may have held it meanwhile: a focus loss numbered
  // 7 is void once a show has made it 8.
  if (state->generation.load() != generation) return;
  auto visible = shell->is_visible(kPop);  // a missing window answers an error
  if (!visible || !*visible) return;
  // Hidden before the text is asked for, so the user does not see the window linger during the
  // wait.
  hide_pop(*shell);
  auto answer = pop_request_text(*state, handle, handoff_timeout);
  // Without an answer the text kept earlier stays as it was; blank or overlong text clears it.
  if (!answer) {
    log_warn(kLogPop, "the Pop window did not hand over its text within " + std::to_string(handoff_timeout.count()) +
                          " ms, and went without it");
  } else if (answer->html.size() > kPopHtmlMax) {
    pop_capture_clear(*state);
    answer.reset();
    log_warn(kLogPop, "the Pop window's text was too long to be a note, so it was not kept after the click-away");
  } else if (blank(answer->html)) {
    pop_capture_clear(*state);
    answer.reset();
  } else {
    std::lock_guard lock(state->capture_mutex);
    state->kept = std::move(answer);
  }
  auto app = handle.state<AppState>();
  if (!pop_keep_warm(app.get())) destroy_pop(*state, *shell);
}

void pop_window_event(const std::shared_ptr<AppHandle>& handle, std::string_view label,
                      platform::WindowEventKind kind) {
  if (label != kPop) return;
  auto state = handle->state<PopState>();
  if (!state) return;
  // The window lock is not taken here: an open may hold it for seconds, and this runs on the
  // shell's loop.
  if (kind == platform::WindowEventKind::close_requested) {
    pop_capture_clear(*state);
    return;
  }
  if (kind != platform::WindowEventKind::focused && kind != platform::WindowEventKind::unfocused) return;
  // Gaining the focus raises the number too, which cancels a running timer: a loss makes 5, a
  // return 100 ms later makes 6, and at 150 ms the timer finds 6 and stops.
  const std::uint64_t generation = state->generation.fetch_add(1) + 1;
  if (kind != platform::WindowEventKind::unfocused) return;
  auto timer = std::make_shared<asio::steady_timer>(handle->runtime().io(), kClickAwayDelay);
  // The handler holds its own timer; without that the timer would be destroyed on return and the
  // wait cancelled.
  timer->async_wait([handle, state, generation, timer](const std::error_code& ec) {
    if (ec || state->generation.load() != generation) return;
    // The click-away blocks while it waits for the page's text, so it must not run on the io
    // thread.
    asio::post(handle->runtime().pool(), [handle, generation] {
      try {
        pop_click_away(*handle, generation, kHandoffTimeout);
      } catch (...) {
        log_error(kLogPop, "a click-away from the Pop window panicked");
      }
    });
  });
}

}  // namespace quillory::desktop
