/*
 * Describes a program whose one page is embedded in the executable, and answers its commands and
 * custom schemes. The page's inline script is hashed into the policy, and the page source hands
 * out page and policy together. The same description holds the admission rule for the main and pop
 * windows, and its version feeds the invoke handler.
 */
#include "desktop/main/standins.h"

#include <cstdio>
#include <set>

#include "desktop/platform/gtk/scheme_origins.h"

// The stand-in page, carried in the executable.
asm(R"(.section .rodata
.balign 16
.global quillory_standin_page_begin
quillory_standin_page_begin:
.incbin ")" QUILLORY_STANDIN_PAGE R"("
.global quillory_standin_page_end
quillory_standin_page_end:
.previous
)");
extern "C" const char quillory_standin_page_begin[];
extern "C" const char quillory_standin_page_end[];

namespace quillory::desktop {

namespace {

constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data: "
    "http://theme.localhost; img-src 'self' data: blob: http://attachment.localhost http://theme.localhost; "
    "connect-src 'self' ipc: http://ipc.localhost http://theme.localhost; object-src 'none'; frame-src 'none'";

std::string_view standin_page() {
  // The embedded bytes get no terminating zero, so the length comes from the distance between the
  // two symbols.
  return {quillory_standin_page_begin, static_cast<std::size_t>(quillory_standin_page_end - quillory_standin_page_begin)};
}

// "'sha256-<base64>'" of the page's inline module script.
std::string inline_script_hash(std::string_view page) {
  constexpr std::string_view open = "<script type=\"module\">";
  const std::size_t start = page.find(open);
  // When the opening tag is missing, this search starts at npos and finds nothing either, so the
  // check below covers both.
  const std::size_t end = page.find("</script>", start);
  if (start == std::string_view::npos || end == std::string_view::npos) return {};
  // With the opening tag (22 characters) at 0 and the closing tag at 23, the length is 23 - 0 - 22
  // = 1: only the script's own text is hashed.
  return platform::gtk::csp_script_hash(page.substr(start + open.size(), end - start - open.size()));
}

std::string document_policy(std::string_view page) {
  std::string policy(kPolicy);
  const std::string directive = "script-src 'self'";
  // The hash has to land before the directive's semicolon to count for scripts. The position comes
  // from the search, so kPolicy must keep this exact text.
  policy.insert(policy.find(directive) + directive.size(), " " + inline_script_hash(page));
  return policy;
}

const std::set<std::string, std::less<>> kPopOnly = {"pop_close", "pop_handoff", "pop_opened", "pop_stack",
                                                     "pop_submit"};
const std::set<std::string, std::less<>> kPopAlso = {
    "appearance_settings", "attachment_add",      "capture_detect",        "capture_neighbor_color",
    "detection_settings",  "editor_menu_state",   "editor_preferences",    "general_settings",
    "installed_themes",    "plugin:event|listen", "plugin:event|unlisten", "smart_paste",
    "stack_list"};

}  // namespace

AppDescription build_app_description() {
  AppDescription d;
  const std::string page(standin_page());
  const std::string policy = document_policy(page);
  // Every path answers the entry document, as the page store's last fallback does.
  d.pages = [page, policy](std::string_view) -> std::optional<platform::PageFile> {
    return platform::PageFile{std::vector<std::uint8_t>(page.begin(), page.end()), "text/html", policy};
  };
  // Main may call every command outside kPopOnly, pop only what the two sets name, and other
  // windows nothing. So stack_list passes from both, while pop_close from main gets the refusal
  // sentence; nullopt means admitted.
  d.admission = [](std::string_view command, std::string_view window) -> std::optional<std::string> {
    const bool main_ok = window == "main" && !kPopOnly.contains(command);
    const bool pop_ok = window == "pop" && (kPopOnly.contains(command) || kPopAlso.contains(command));
    if (main_ok || pop_ok) return std::nullopt;
    return "Command " + std::string(command) + " not allowed by ACL";
  };
  return d;
}

platform::InvokeHandler standin_invoke_handler(const AppDescription& description) {
  // The version is copied, so the description need not outlive the handler. False means the
  // command was not taken and no reply was sent.
  return [version = description.version](platform::Invoke&& invoke) {
    if (invoke.command != "app_version") return false;
    invoke.reply(platform::Answer::of_value(app_version_answer(version)));
    return true;
  };
}

void log_warning(std::string_view target, std::string_view message) {
  // A string_view need not end in a zero, so its length is passed as the precision, which printf
  // takes as an int.
  std::fprintf(stderr, "[%.*s][WARN] %.*s\n", static_cast<int>(target.size()), target.data(),
               static_cast<int>(message.size()), message.data());
}

void logging_start(const AppDescription&) {}

void app_state_start(const std::optional<DataPaths>& paths, EventSink&) {
  if (!paths) log_warning("quillory_desktop_lib::state", "the store did not open: there is no data directory");
}

void app_state_shutdown() {}

platform::gtk::SchemeAnswer standin_attachment_answer(const std::optional<DataPaths>& paths,
                                                      const platform::gtk::SchemeRequest& request) {
  if (!paths) return platform::gtk::SchemeAnswer::not_found();
  return platform::gtk::attachment_answer(paths->data_dir, request);
}

platform::gtk::SchemeAnswer standin_theme_answer(const std::optional<DataPaths>& paths,
                                                 const platform::gtk::SchemeRequest& request) {
  if (!paths) return platform::gtk::SchemeAnswer::not_found();
  return platform::gtk::theme_answer(paths->data_dir / "themes", request);
}

}  // namespace quillory::desktop
