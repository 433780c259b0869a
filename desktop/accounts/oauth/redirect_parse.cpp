#include "desktop/accounts/oauth/redirect_parse.h"

#include <optional>
#include <string>

#include "desktop/accounts/oauth/oauth_text.h"

namespace quillory::desktop {

namespace {

// A decoded value that wipes itself when replaced or released.
void keep(std::optional<SecretText>& slot, std::string_view raw) {
  std::string decoded = form_decode(raw);
  slot = SecretText::take(decoded);
}

}  // namespace

RedirectResult oauth_redirect_parse(std::string_view target, std::string_view expected_state) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return RedirectIgnored{};
  std::string_view rest = target.substr(question + 1);
  std::optional<SecretText> code;
  std::optional<SecretText> state;
  std::optional<SecretText> error;
  while (true) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    const std::string name = form_decode(pair.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (name == "code") {
      keep(code, value);
    } else if (name == "state") {
      keep(state, value);
    } else if (name == "error") {
      keep(error, value);
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  // Without the state the request is anyone's: a page or program on this PC
  // could otherwise end a waiting sign-in with an error.
  if (!state || state->view() != expected_state) return RedirectIgnored{};
  if (error) {
    return BrowserError{.error = error->view() == "access_denied" ? SignInError::refused : SignInError::failed};
  }
  if (code) return std::move(*code);
  return RedirectIgnored{};
}

}  // namespace quillory::desktop
