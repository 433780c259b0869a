#include "desktop/backend/backend.h"

#include "desktop/commands/command_table.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

// Command handlers wait on the async threads; every body runs on the pool.
constexpr std::size_t kAsyncThreads = 2;
constexpr std::size_t kBlockingThreads = 8;

}  // namespace

Backend::Backend()
    : runtime_(kAsyncThreads, kBlockingThreads), ctx_(std::make_shared<CommandContext>(runtime_)) {}

Backend::~Backend() { shutdown(); }

platform::InvokeHandler Backend::invoke_handler() const { return make_invoke_handler(ctx_); }

void Backend::start(const std::optional<std::filesystem::path>& db_path,
                    std::shared_ptr<platform::EventTarget> windows) {
  windows_ = std::move(windows);
  sink_ = std::make_shared<EventSink>(windows_);
  if (!db_path) log_warn("quillory_desktop_lib::state", "the store did not open: there is no data directory");
  app_ = app_state_new(runtime_, db_path, sink_, MachineIdentity{});
  ctx_->set_app(app_);
}

void Backend::shutdown() {
  if (app_) {
    state_shutdown(*app_);
    ctx_->set_app(nullptr);
    app_.reset();
  }
  runtime_.stop();
}

}  // namespace quillory::desktop
