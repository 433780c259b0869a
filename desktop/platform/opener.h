// Opening an address with the user's own program (the browser, the mail
// program), never inside Quillory's window.
//
//   if (auto refused = opener_url_refusal(url)) ...   // why it is not opened
//   opener_answer(opener, "main", R"({"url":"https://example.com"})", reply);
//
// Only "http:", "https:", "mailto:" and "tel:" addresses are opened: an
// absolute address of at most 8,192 bytes without control characters (a web
// address also needs a host). Everything else is refused with a plain text
// and nothing is started. opener_answer answers the shell's own
// "plugin:opener|open_url" call: its `url` argument, checked, handed to the
// opener; null once the handler has been started.
//
// Threads: open_url may be called from any thread; an implementation hops to
// its own loop and calls `done` exactly once, from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/platform/shell.h"

namespace quillory::platform {

inline constexpr std::string_view kOpenUrlCommand = "plugin:opener|open_url";
inline constexpr std::size_t kOpenUrlMaxBytes = 8192;

class Opener {
 public:
  // none: the handler was started; else why not.
  using Done = std::function<void(std::optional<std::string> failure)>;
  virtual ~Opener() = default;
  // `url` has passed opener_url_refusal; `window` is the label of the window
  // the request came from (its screen and start-up notice are used).
  virtual void open_url(std::string_view window, std::string url, Done done) = 0;
};

[[nodiscard]] std::optional<std::string> opener_url_refusal(std::string_view url);

// `args_json` is the call's JSON argument object; `scope`, the admitting
// grant's, refuses an address outside it before anything is started.
void opener_answer(Opener& opener, std::string_view window, std::string_view args_json, const Reply& reply,
                   const UrlScope& scope = {});

}  // namespace quillory::platform
