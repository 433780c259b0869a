// The link-title commands: the fetch of a note link's title from the web,
// the preview of the stored title and the switch.
#include <chrono>
#include <memory>
#include <semaphore>

#include "core/link_titles/link_titles.h"
#include "desktop/app/capture_accessors.h"
#include "desktop/link_fetch/link_fetcher.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

namespace {

constexpr auto kFetchDeadline = std::chrono::seconds(8);

// At most two page fetches at once in the whole program; a call that finds
// both taken does not wait.
class FetchPermit {
 public:
  FetchPermit() : taken_(permits().try_acquire()) {}
  FetchPermit(const FetchPermit&) = delete;
  FetchPermit& operator=(const FetchPermit&) = delete;
  ~FetchPermit() { give_back(); }
  [[nodiscard]] bool taken() const { return taken_; }
  void give_back() {
    if (taken_) permits().release();
    taken_ = false;
  }

 private:
  static std::counting_semaphore<2>& permits() {
    static std::counting_semaphore<2> shared(2);
    return shared;
  }
  bool taken_;
};

// The fetcher a test registered (one that may reach its loopback server);
// otherwise the public-web one.
std::shared_ptr<const LinkFetcher> fetcher_of(const CommandContext& ctx) {
  if (auto registered = ctx.handle()->state<LinkFetcher>()) return registered;
  static const auto public_only = std::make_shared<const LinkFetcher>();
  return public_only;
}

}  // namespace

asio::awaitable<platform::Answer> cmd_fetch_link_title(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(note_id, read_arg<std::string>("fetch_link_title", "noteId", call.payload));
  auto app = ctx.app();
  const std::string id = std::move(*note_id);

  auto find = command_guard(ctx.runtime(), [app, id]() -> Answer<std::string> {
    if (!app) return std::unexpected(no_store_error());
    return app_read(*app, [&](const Store& s) { return link_title_fetch_target(s, id); });
  });
  auto link = co_await std::move(find);
  if (!link) co_return answer_of(link);

  FetchPermit permit;
  if (!permit.taken()) {
    co_return answer_of(Answer<void>(
        std::unexpected(command_error_new("link_busy", "Two titles are already loading. Try again shortly."))));
  }
  // The fetch holds one pool thread at most until its deadline, and the
  // permits keep those to two; a name lookup that outlives the deadline ends
  // on a thread of the fetcher's own, of which a few at most run at once.
  auto fetch = command_guard(ctx.runtime(), [app, id, url = *link, fetcher = fetcher_of(ctx),
                                             deadline = std::chrono::steady_clock::now() + kFetchDeadline]() {
    LinkFetchContext context{id, url, [&]() { return state_link_title_target_check(*app, id, url); }};
    return fetcher->fetch_title(context, deadline);
  });
  auto title = co_await std::move(fetch);
  permit.give_back();
  if (!title) co_return answer_of(title);

  QUILLORY_RUN(ctx, [id, url = std::move(*link), title = std::move(*title)](AppState& state) {
    return app_quiet_write(state, {Area::notes}, [&](const Store& s) -> Result<LinkTitleAnswer> {
      QUILLORY_TRY_ASSIGN(auto stored, link_title_store(s, id, url, title));
      return LinkTitleAnswer{stored.enabled, std::move(stored.title)};
    });
  });
}

asio::awaitable<platform::Answer> cmd_link_preview(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(note_id, read_arg<std::string>("link_preview", "noteId", call.payload));
  QUILLORY_RUN(ctx, [note_id = std::move(*note_id)](AppState& app) {
    return app_read(app, [&](const Store& s) -> Result<LinkTitleAnswer> {
      QUILLORY_TRY_ASSIGN(auto p, link_preview_read(s, note_id));
      return LinkTitleAnswer{p.enabled, std::move(p.title)};
    });
  });
}

asio::awaitable<platform::Answer> cmd_link_titles_enabled(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return link_titles_enabled(s); });
  });
}

asio::awaitable<platform::Answer> cmd_set_link_titles_enabled(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(enabled, read_arg<bool>("set_link_titles_enabled", "enabled", call.payload));
  QUILLORY_RUN(ctx, [enabled = *enabled](AppState& app) {
    return app_quiet_write(app, {Area::settings, Area::notes}, [&](const Store& s) -> Result<bool> {
      QUILLORY_TRY(set_link_titles_enabled(s, enabled));
      return enabled;
    });
  });
}

}  // namespace quillory::desktop
