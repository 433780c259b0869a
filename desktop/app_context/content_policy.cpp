/*
 * Rewrites a content security policy by parsing it into directives, changing their source lists
 * and writing the text again. Both public functions follow this path and add sources through
 * `push_unique`, so order is kept and the lists they build hold no repeats. The output has uniform
 * spacing whatever the input had.
 */
#include "desktop/app_context/content_policy.h"

#include <algorithm>
#include <vector>

namespace quillory::app_context {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Runs of spaces and tabs count as one separator, and blank text gives no words.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::vector<Directive> parse(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  // The limit is inclusive, which is harmless after a trailing ';': the empty piece has no words
  // and is skipped. The next start then lies past the end and stops the loop.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto words = split_words(policy.substr(start, end - start));
    if (!words.empty()) {
      Directive d{std::move(words.front()), {}};
      d.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

std::string write(const std::vector<Directive>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

void push_unique(std::vector<std::string>& list, std::string source) {
  if (std::find(list.begin(), list.end(), source) == list.end()) list.push_back(std::move(source));
}

}  // namespace

std::string map_policy_origins(std::string_view policy, std::span<const OriginMapping> mappings) {
  auto directives = parse(policy);
  for (auto& d : directives) {
    std::vector<std::string> mapped;
    for (auto& s : d.sources) {
      // Compares the whole source, so a longer host that merely begins with a mapped origin is
      // left alone. The first matching mapping wins.
      auto hit = std::find_if(mappings.begin(), mappings.end(), [&](const OriginMapping& m) { return m.from == s; });
      push_unique(mapped, hit == mappings.end() ? std::move(s) : std::string(hit->to));
    }
    d.sources = std::move(mapped);
  }
  return write(directives);
}

std::string add_directive_sources(std::string_view policy, std::string_view directive,
                                  std::span<const std::string> sources) {
  auto directives = parse(policy);
  auto named = [&](std::string_view n) {
    return std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == n; });
  };
  auto it = named(directive);
  if (it == directives.end()) {
    Directive d{std::string(directive), {}};
    // A directive that is present replaces default-src instead of adding to it, so the default's
    // sources must be copied in. Without a default-src the new directive starts empty.
    if (auto def = named("default-src"); def != directives.end()) d.sources = def->sources;
    directives.push_back(std::move(d));
    // Appending can move the vector's storage, so the iterator is taken afresh.
    it = directives.end() - 1;
  }
  for (const auto& s : sources) push_unique(it->sources, s);
  return write(directives);
}

}  // namespace quillory::app_context
