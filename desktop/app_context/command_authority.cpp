/*
 * Decides which window may call which command, and which addresses the URL opener may be given.
 * The constructor merges the key lists into one sorted table of grants, and `admit` searches that
 * table by key and then by window and page origin. `own_page_admission` wraps this in a function
 * for the shell, adding a URL check when the grant names a scope. That check runs through
 * `url_scope`, `scope` and `scope_admits_url`. A call without a matching grant is refused.
 */
#include "desktop/app_context/command_authority.h"

#include <algorithm>
#include <memory>
#include <cctype>

#include "desktop/app_context/command_keys.h"

namespace quillory::app_context {
namespace {

constexpr std::uint32_t kOpenUrlScopeId = 1;

// "*" matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string command_refused_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

CommandAuthority::CommandAuthority() {
  scopes_.push_back({kOpenUrlScopeId, {"http://*", "https://*", "mailto:*"}});
  // Searches linearly because the entries are unsorted until the end of the constructor. A key
  // seen before gets a further grant instead of a second entry. Nothing drops a repeated window,
  // so a key must reach `add` once per window.
  auto add = [&](std::string_view key, std::string_view window) {
    CommandGrant grant{window, true, std::nullopt};
    if (key == kOpenUrlKey) grant.scope = kOpenUrlScopeId;
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const CommandEntry& e) { return e.key == key; });
    if (it == entries_.end()) {
      entries_.push_back({key, {grant}});
    } else {
      it->grants.push_back(grant);
    }
  };
  for (auto k : program_keys_for_main_only()) add(k, kMainWindowLabel);
  for (auto k : shell_keys_for_main_only()) add(k, kMainWindowLabel);
  // The main pass runs before the pop pass, which puts the main grant first in an entry with two.
  for (auto k : keys_for_both_windows()) add(k, kMainWindowLabel);
  for (auto k : keys_for_both_windows()) add(k, kPopWindowLabel);
  for (auto k : keys_for_pop_only()) add(k, kPopWindowLabel);
  // `admit` uses a binary search with this same ordering, so the table must be sorted before the
  // first lookup.
  std::sort(entries_.begin(), entries_.end(), [](const CommandEntry& a, const CommandEntry& b) { return a.key < b.key; });
}

// An unknown key and a known key called from the wrong window get the same text, so the caller
// can't tell them apart. The grant is returned by value.
std::variant<CommandGrant, std::string> CommandAuthority::admit(std::string_view key, std::string_view window,
                                                                bool own_page) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const CommandEntry& e, std::string_view k) { return e.key < k; });
  if (it != entries_.end() && it->key == key) {
    for (const auto& grant : it->grants) {
      if (grant.window == window && (own_page || !grant.own_page_only)) return grant;
    }
  }
  return command_refused_text(key);
}

platform::Admission CommandAuthority::own_page_admission() const {
  // The check keeps its own copy of the table: an admission outlives any one
  // description it was taken from.
  return [self = std::make_shared<const CommandAuthority>(*this)](
             std::string_view command, std::string_view window) -> platform::AdmissionVerdict {
    auto verdict = self->admit(command, window, true);
    if (auto* refusal = std::get_if<std::string>(&verdict)) return {.refusal = std::move(*refusal), .url_scope = {}};
    auto scope = self->url_scope(std::get<CommandGrant>(verdict));
    // An empty verdict means admitted with no URL check to apply.
    if (!scope) return {};
    // The scope reads the table this admission keeps alive.
    return {.refusal = std::nullopt, .url_scope = [self, scope](std::string_view url) { return scope(url); }};
  };
}

std::vector<std::string_view> CommandAuthority::allow_list(std::string_view window) const {
  std::vector<std::string_view> keys;
  for (const auto& e : entries_) {
    if (std::any_of(e.grants.begin(), e.grants.end(), [&](const CommandGrant& g) { return g.window == window; })) {
      keys.push_back(e.key);
    }
  }
  return keys;
}

platform::UrlScope CommandAuthority::url_scope(const CommandGrant& grant) const {
  // An empty function means that there is no scope, which differs from a function that refuses
  // every address.
  if (!grant.scope) return {};
  const CommandScope* found = scope(*grant.scope);
  // A grant naming a scope the table lacks admits no address at all.
  if (found == nullptr) return [](std::string_view) { return false; };
  // Holds a pointer into `scopes_`, so the result is valid only while this authority exists.
  return [found](std::string_view url) { return scope_admits_url(*found, url); };
}

const CommandScope* CommandAuthority::scope(std::uint32_t id) const {
  auto it = std::find_if(scopes_.begin(), scopes_.end(), [&](const CommandScope& s) { return s.id == id; });
  return it == scopes_.end() ? nullptr : &*it;
}

bool scope_admits_url(const CommandScope& scope, std::string_view url) {
  // Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, don't turn negative and
  // count as control characters.
  auto bad = [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; };
  if (std::any_of(url.begin(), url.end(), [&](char c) { return bad(static_cast<unsigned char>(c)); })) return false;
  std::string text(url);
  auto colon = text.find(':');
  if (colon != std::string::npos) {
    for (std::size_t i = 0; i < colon; ++i) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return std::any_of(scope.allowed_urls.begin(), scope.allowed_urls.end(),
                     [&](std::string_view pattern) { return glob_match(pattern, text); });
}

}  // namespace quillory::app_context
