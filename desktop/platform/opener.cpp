/*
 * Decides whether an address may be handed to an outside program and answers the page's request to
 * open one. opener_answer parses the arguments, runs opener_url_refusal, then the scope if there
 * is one, and hands the address to the Opener once all have passed. A refusal replies and returns
 * at once; otherwise the reply is sent from the opener's callback.
 */
#include "core/json/value/json_value.h"
#include "core/text/ascii.h"
#include "desktop/platform/opener.h"

#include <array>

namespace quillory::platform {

namespace {

constexpr std::array<std::string_view, 4> kOpenable = {"http", "https", "mailto", "tel"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = ascii_to_lower(c);
  return out;
}

}  // namespace

std::optional<std::string> opener_url_refusal(std::string_view url) {
  if (url.empty()) return "there is no address to open";
  if (url.size() > kOpenUrlMaxBytes) return "the address is too long to open";
  // Unsigned, so that bytes of 0x80 and up (UTF-8 text) do not compare as negative and count as
  // control characters.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return "the address holds control characters";
  }
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::size_t colon = 0;
  while (colon < url.size() && url[colon] != ':') {
    const char c = url[colon];
    const bool ok = colon == 0 ? ascii_alpha(c) : (ascii_alnum(c) || c == '+' || c == '-' || c == '.');
    if (!ok) return "only web, mail and phone addresses are opened";
    ++colon;
  }
  // With no colon the scan runs to the end: "example.com" passes every character test and is
  // refused here.
  if (colon == 0 || colon == url.size()) return "only web, mail and phone addresses are opened";
  const std::string scheme = lower(url.substr(0, colon));
  bool known = false;
  for (auto s : kOpenable) known = known || scheme == s;
  if (!known) return "only web, mail and phone addresses are opened";
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (!rest.starts_with("//")) return "a web address needs a host";
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    // The host starts after the last "@", so "user@" alone has an empty host and ":443" has a port
    // but no host.
    const std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    if (host.empty() || host.starts_with(':')) return "a web address needs a host";
  } else if (rest.empty()) {
    return "the address names nobody";
  }
  return std::nullopt;
}

void opener_answer(Opener& opener, std::string_view window, std::string_view args_json, const Reply& reply,
                   const UrlScope& scope) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object. `contains` must
  // come before args["url"], as a const object may not be indexed by a missing key.
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
    reply(Answer::of_rejection("invalid args `url` for command open_url: expected a string"));
    return;
  }
  std::string url = args["url"].get<std::string>();
  if (auto refused = opener_url_refusal(url)) {
    reply(Answer::of_rejection("the address was not opened: " + *refused));
    return;
  }
  if (scope && !scope(url)) {
    reply(Answer::of_rejection("the address was not opened: this window opens only web and mail addresses"));
    return;
  }
  // `reply` is captured by copy because `done` may run after this function has returned.
  opener.open_url(window, std::move(url), [reply](std::optional<std::string> failure) {
    if (failure) {
      reply(Answer::of_rejection("the address could not be opened: " + *failure));
    } else {
      reply(Answer::of_value("null"));
    }
  });
}

}  // namespace quillory::platform
