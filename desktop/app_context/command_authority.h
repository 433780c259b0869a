// CommandAuthority: which window may call which command key, fixed at build
// time and read-only afterwards.
//
// The table holds 272 keys sorted in byte order, each with one grant per
// window that may call it (`main` before `pop`). Every grant admits only the
// program's own page. Admission of a call is (key, calling window's label,
// whether the call comes from the program's own page) → the grant, or the
// plain-text rejection "Command <key> not allowed by ACL" that the page
// receives instead of a command error. Only `plugin:opener|open_url` carries a
// scope: the opener admits a URL only when `scope_admits_url` says so.
//
// Threads: const after construction; any number of threads may admit calls at
// once without a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/platform/shell.h"

namespace quillory::app_context {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kPopWindowLabel = "pop";

// The opener's allow list: URL patterns in which "*" stands for any text.
struct CommandScope {
  std::uint32_t id = 0;
  std::vector<std::string_view> allowed_urls;
};

struct CommandGrant {
  std::string_view window;           // an exact window label
  bool own_page_only = true;         // never a remote page
  std::optional<std::uint32_t> scope;  // only open_url has one
};

struct CommandEntry {
  std::string_view key;
  std::vector<CommandGrant> grants;  // main first
};

// The refusal's text, exactly as the page receives it.
[[nodiscard]] std::string command_refused_text(std::string_view key);

class CommandAuthority {
 public:
  CommandAuthority();

  // The admitting grant, or the rejection text.
  [[nodiscard]] std::variant<CommandGrant, std::string> admit(std::string_view key, std::string_view window,
                                                              bool own_page) const;

  // The shell's admission for calls that come from the program's own page
  // (the shells route calls of any other page to a refusal themselves). The
  // returned function refers to this authority, which must outlive it.
  [[nodiscard]] platform::Admission own_page_admission() const;

  [[nodiscard]] std::span<const CommandEntry> entries() const { return entries_; }
  // The keys one window may call, sorted.
  [[nodiscard]] std::vector<std::string_view> allow_list(std::string_view window) const;
  [[nodiscard]] const CommandScope* scope(std::uint32_t id) const;
  // The grant's scope as the opener applies it to each address (none: the
  // grant has no scope). It refers to this authority, which must outlive it.
  [[nodiscard]] platform::UrlScope url_scope(const CommandGrant& grant) const;

 private:
  std::vector<CommandEntry> entries_;
  std::vector<CommandScope> scopes_;
};

// Whether `url` matches one of the scope's patterns. The scheme is compared
// without regard to case (as a URL parser would read it); a URL holding a
// control character, a space or a backslash matches nothing.
[[nodiscard]] bool scope_admits_url(const CommandScope& scope, std::string_view url);

}  // namespace quillory::app_context
