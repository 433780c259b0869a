#include "desktop/main/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>

#include "desktop/app/attachment_scheme.h"
#include "desktop/app/theme_scheme.h"
#include "desktop/main/invoke_trace.h"
#include "desktop/main/program_info.h"
#include "desktop/main/rest_release.h"
#include "desktop/main/setup.h"
#include "desktop/main/wiring.h"
#include "desktop/platform/gtk/scheme_origins.h"

namespace quillory::desktop {

namespace {

constexpr std::size_t kContextStack = 8u << 20;

[[noreturn]] void start_failed(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::_Exit(101);
}

struct ContextJob {
  std::optional<ProgramDescription> description;
  bool panicked = false;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->description = build_program_description();
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

// The description is built on a thread of its own with a large stack, as
// the page store's set-up may need it.
ProgramDescription description_on_big_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread{};
  const int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) start_failed("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.panicked || !job.description) start_failed("the generated context panicked during creation");
  return std::move(*job.description);
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

int run_program(int argc, char** argv, const ShellConfigHook& adjust) {
  // Before the single-instance check, which would hand the line to a
  // running Quillory and wake it.
  const std::span<const char* const> line(argv, static_cast<std::size_t>(argc));
  if (auto info = program_info_text(line)) {
    return std::fputs(info->c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  const ProgramDescription description = description_on_big_stack();
  ProgramState state;
  state.app_id = description.app.identifier;
  state.product_name = description.app.product_name;
  Backend backend;

  platform::gtk::ShellConfig config;
  config.app_id = description.app.identifier;
  config.pages = description.pages;
  config.admission = description.app.authority.own_page_admission();
#ifdef NDEBUG
  config.developer = false;
#else
  config.developer = true;
#endif

  // Single instance: a second launch's command line comes here.
  config.on_second_launch = [&backend](std::vector<std::string> args, std::optional<std::string> cwd) {
    second_launch(backend, std::move(args), std::move(cwd));
  };
  logging_start(description.app);
  // The dialogs and the opener are the shell's own; the set-up hook hands
  // them to the back end.
  config.attachment = [&backend](const platform::gtk::SchemeRequest& r) {
    const auto app = backend.app();
    return attachment_scheme_answer(app.get(), r);
  };
  config.theme = [&backend](const platform::gtk::SchemeRequest& r) {
    static constexpr std::string_view kPageOrigins[] = {platform::gtk::kPageOrigin};
    const auto app = backend.app();
    return theme_scheme_answer(app.get(), r, kPageOrigins);
  };
  config.on_ready = [&state, &backend](platform::gtk::GtkShell& shell, std::vector<std::string> args) {
    setup_hook(shell, state, backend, args);
  };
  // Window events go to the handler the set-up hook registers.
  auto rest = std::make_shared<RestClock>();
  config.invoke = invoke_counted(invoke_traced(backend.invoke_handler(), env("QUILLORY_TRACE_INVOKES")), rest);
  config.on_exit = [&backend] { exit_steps(backend); };
  if (adjust) adjust(config);

  platform::gtk::GtkShell shell(std::move(config));
  guint rest_watch = 0;
  if (std::string_view(env("QUILLORY_EXIT_AT_FIRST_PAINT")) == "1") {
    shell.on_first_paint([&shell](std::string_view) { shell.quit(0); });
  } else {
    // Start-up and every burst of work after it (a large stack read, a
    // search, an import) leave the store's cache full and megabytes free in
    // the heap; once the first window has painted, each quiet interval after
    // some work hands them back.
    shell.on_first_paint([&backend, &rest_watch, rest, armed = false](std::string_view) mutable {
      if (std::exchange(armed, true)) return;
      rest_watch = rest_watch_start(backend, rest);
    });
  }
  const int code = shell.run(argc, argv);
  if (rest_watch != 0) g_source_remove(rest_watch);
  return code;
}

}  // namespace

int run(int argc, char** argv, const ShellConfigHook& adjust) {
  // An error that leaves the start ends the program as a failed start does.
  try {
    return run_program(argc, argv, adjust);
  } catch (const std::exception& e) {
    start_failed((std::string("the program stopped: ") + e.what()).c_str());
  } catch (...) {
    start_failed("the program stopped on an unknown error");
  }
}

}  // namespace quillory::desktop
