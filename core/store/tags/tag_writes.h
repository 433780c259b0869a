// Changing tags: rename, merge, delete and colour from the page, and the
// colour operations of the shared sync file.
//
// A change that alters what notes show (their tag names) bumps those notes'
// modified_at and leaves an "upsert" change-log row with the tags bit for
// each; removing a tag (delete, or merge as a source) leaves a "tag_color"
// tombstone under its lower-cased name, coloured or not, so other PCs drop its
// colour. Renaming and merging carry stack filters and smart stacks over to
// the new name.
//
// The bodies run inside the caller's write transaction; the Store entries run
// one in a transaction of their own with this PC's device id. Every failure
// rolls the whole transaction back: no partial rename, merge or delete, no
// touched note and no tombstone survive it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"
#include "core/store/records/tag_record.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// Bumps the notes linked to the tags and logs each; answers the clock stamp
// used (taken even when no note is linked).
[[nodiscard]] Result<Timestamp> tags_touch_notes(Connection& conn, std::span<const std::string> tag_ids,
                                                 std::string_view device_id);
// A "tag_color" tombstone for each of the tags, keyed by its name with A-Z lowered.
[[nodiscard]] Status tags_tombstone_colors(Connection& conn, std::span<const std::string> tag_ids,
                                           std::string_view device_id, Timestamp stamp);
// How a rename or merge carries the smart stacks over to the new name, inside
// its transaction: smart_stacks_retarget_tag (smart_stacks/smart_stack_tags.h).
// The smart stack list's rules live above the store, so the caller hands it in.
using SmartStackRetarget = Status (*)(Connection& conn, std::span<const std::string> old_names,
                                      std::string_view new_name, const Stamp& stamp);

// Stack filters, then smart stacks, from the old names to the new one.
[[nodiscard]] Status tags_retarget_names(Connection& conn, std::span<const std::string> old_names,
                                         std::string_view new_name, std::string_view device_id, Timestamp stamp,
                                         SmartStackRetarget smart_stacks);

// `invalid_input` "a tag needs a name" for a blank name, `tag_exists` when
// another tag holds the name (ASCII case ignored), `not_found` for an unknown id.
[[nodiscard]] Result<Tag> store_tag_rename(Connection& conn, std::string_view device_id, std::string_view tag_id,
                                           std::string_view new_name, SmartStackRetarget smart_stacks);
[[nodiscard]] Result<Tag> store_tag_rename(const Store& store, std::string_view tag_id, std::string_view new_name,
                                           SmartStackRetarget smart_stacks);

// Every note of a source gets the target (once); the sources go. An empty
// source list does nothing; the target among the sources is `invalid_input`
// "can't merge a tag into itself"; an unknown target or source is `not_found`.
[[nodiscard]] Status store_tag_merge(Connection& conn, std::string_view device_id,
                                     std::span<const std::string> source_ids, std::string_view target_id,
                                     SmartStackRetarget smart_stacks);
[[nodiscard]] Status store_tag_merge(const Store& store, std::span<const std::string> source_ids,
                                     std::string_view target_id, SmartStackRetarget smart_stacks);

// The tag and its links go; `not_found` for an unknown id. Stack filters and
// smart stacks naming it stay as they are.
[[nodiscard]] Status store_tag_delete(Connection& conn, std::string_view device_id, std::string_view tag_id);
[[nodiscard]] Status store_tag_delete(const Store& store, std::string_view tag_id);

// Sets or removes the colour with a new colour stamp; no note is touched.
[[nodiscard]] Result<Tag> store_tag_set_color(Connection& conn, std::string_view device_id, std::string_view tag_id,
                                              std::optional<PaperColor> color);
[[nodiscard]] Result<Tag> store_tag_set_color(const Store& store, std::string_view tag_id,
                                              std::optional<PaperColor> color);

// From the shared file: the colour and its stamp for the tag of that name
// (ASCII case ignored), creating the tag when this PC has none. The name is
// trimmed like a local one; a name that is then empty is ignored.
[[nodiscard]] Status tag_color_set_by_name(Connection& conn, std::string_view name, std::optional<PaperColor> color,
                                           const Stamp& stamp);
// From a tombstone in the shared file: the tag of that name loses its colour
// and colour stamp. No such tag is fine.
[[nodiscard]] Status tag_color_clear_by_name(Connection& conn, std::string_view name);

}  // namespace quillory
