// The store side of link titles: the on/off switch (settings key
// "linkTitles", member "enabled"), the choice of a note's link to title, the
// storing of a fetched title and the read the page shows.
//
// A note's first link is the only one titled. A stored title lives as long as
// the note's body stays unchanged (the schema's triggers drop the reference on
// any body edit, deletion or seal), and one link_meta row is shared by every
// note with that link. A link whose authority carries a user name or password
// is handed to the fetch like any other, which refuses it with its own answer
// before any request; it is never stored, so such credentials neither leave
// the machine in a request nor sit in the table.
//
// The page fetch happens between link_title_fetch_target and
// link_title_store, outside any lock; the store checks the link again inside
// its transaction. Any thread may call these with a shared Store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"

namespace quillory {

// The answer of a fetch and of the preview read.
struct LinkPreview {
  bool enabled = false;
  std::optional<std::string> title;

  bool operator==(const LinkPreview&) const = default;
};

// Off for a missing row, NULL, unparsable text, or "enabled" missing or not a boolean.
[[nodiscard]] Result<bool> link_titles_enabled_read(Connection& conn);
[[nodiscard]] Result<bool> link_titles_enabled(const Store& store);

// Writes the switch, keeping other members of the stored object; turning it
// off deletes every stored title.
[[nodiscard]] Status set_link_titles_enabled(const Store& store, bool enabled);

// The URL of the note's first link. `invalid_input` "Turn on link titles
// first." when off; `not_found` for a missing, trashed or sealed note, one
// without a body, hints or a usable link.
[[nodiscard]] Result<std::string> link_title_candidate(Connection& conn, std::string_view note_id);

// link_title_candidate under the connection lock: what to fetch.
[[nodiscard]] Result<std::string> link_title_fetch_target(const Store& store, std::string_view note_id);

// Stores the cleaned title for the note when its link is still `url`.
// `invalid_input` for a URL that carries a user name or password, and "This
// page has no readable title." for a title that cleans up to nothing;
// `not_found` when the note's link changed meanwhile.
[[nodiscard]] Result<LinkPreview> link_title_store(const Store& store, std::string_view note_id,
                                                   std::string_view url, std::string_view raw_title);

// The stored title of the note's current link; quiet (a null title) when the
// note has no usable link. Fails only on the title query's database error.
[[nodiscard]] Result<LinkPreview> link_preview_read(const Store& store, std::string_view note_id);

}  // namespace quillory
