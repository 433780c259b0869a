// Link titles as text: the title taken from a fetched page, the clean-up every
// title gets before it is stored or shown, and the domain of a link.
//
// Pure functions, safe from any thread. The page's text is hostile input: it
// is bounded to 256 KiB before the HTML5 parser sees it, and the tree is
// walked without recursion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

inline constexpr std::size_t kLinkTitlePageMaxBytes = 262'144;
inline constexpr std::size_t kLinkTitleMaxChars = 200;

// Drops control characters (except white-space controls), zero-width and
// direction marks and U+FEFF, collapses white space to single spaces, trims,
// and keeps the first 200 characters.
[[nodiscard]] std::string link_title_normalize(std::string_view text);

// The first element named "title" in document order (any namespace): the
// text of its direct child text nodes, normalised; none when the page is over
// 256 KiB, has no such element or its text cleans up to nothing.
[[nodiscard]] std::optional<std::string> link_title_parse(std::string_view page);

// The text after the first "://" (the whole URL without one), up to the first
// "/", "?" or "#".
[[nodiscard]] std::string_view link_title_domain(std::string_view url);

// Whether the URL's authority carries a user name or password ("user@host").
[[nodiscard]] bool link_title_has_credentials(std::string_view url);

}  // namespace quillory
