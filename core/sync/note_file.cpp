// Writing and reading the note file.
#include "core/sync/note_file.h"

#include <utility>

#include "core/json/json_timestamp.h"
#include "core/store/records/stamp_json.h"
#include "core/sync/stamped.h"
#include "core/sync/stamped_json.h"
#include "core/sync/sync_file.h"

namespace quillory {

namespace {

using nlohmann::json;

constexpr std::string_view kFromClaude = "claude";

// Takes `key` out of `object`; a missing key reads as null, which every field
// reader takes as the absent version.
json take(json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return json(nullptr);
  // The value is moved out before the erase, which makes the iterator invalid. The erase keeps a
  // known member from being gathered into `other` at the end of the parse.
  json member = std::move(*it);
  object.erase(it);
  return member;
}

}  // namespace

std::string sync_note_file_write(const NoteFile& file) {
  json out = json::object();
  // Unknown members go in first so that the known ones below overwrite any with the same key; an
  // "id" inside `other` cannot replace the note's own id.
  for (const auto& [key, member] : file.other) out[key] = member;
  out["id"] = file.id;
  out["author"] = file.author;
  out["vv"] = version_vector_to_json(file.vv);
  out["createdAt"] = file.created_at ? json(time_format_stamp(*file.created_at)) : json(nullptr);
  if (file.from_claude) {
    out["origin"] = kFromClaude;
  } else {
    // `other` may have brought in an "origin" of its own; left there, it could read back as
    // from_claude.
    out.erase("origin");
  }
  out["conflictOf"] = file.conflict_of ? json(*file.conflict_of) : json(nullptr);
  out["body"] = sync_stamped_serialize(file.body);
  out["stack"] = sync_stamped_serialize(file.stack);
  out["pin"] = sync_stamped_serialize(file.pin);
  out["color"] = sync_stamped_serialize(file.color);
  out["tags"] = sync_stamped_serialize(file.tags);
  out["lifecycle"] = sync_stamped_serialize(file.lifecycle);
  out["dates"] = sync_stamped_serialize(file.dates);
  out["kind"] = sync_stamped_serialize(file.kind);
  out["showMore"] = sync_stamped_serialize(file.show_more);
  if (file.held.empty()) {
    out.erase("held");
  } else {
    out["held"] = stamp_list_to_json_value(file.held);
  }
  return sync_file_write(std::move(out));
}

Result<NoteFile> sync_note_file_parse(std::string_view text) {
  // The envelope is judged before the ids, so {"fmt":2} without an id fails as too new, not as
  // invalid input.
  QUILLORY_TRY_ASSIGN(auto opened, sync_file_open(text, kNoteFileMaxBytes));
  json& object = opened;

  NoteFile file;
  auto id = sync_ulid_member(object, "id");
  if (!id) return fail(CoreError::invalid_input(std::string(kNotASyncFile)));
  auto author = sync_ulid_member(object, "author");
  if (!author) return fail(CoreError::invalid_input(std::string(kNotASyncFile)));
  file.id = std::move(*id);
  file.author = std::move(*author);
  // These two were not read through take, so they are erased here; otherwise they would be kept in
  // `other` as well.
  object.erase("id");
  object.erase("author");

  file.vv = version_vector_from_json(take(object, "vv"));
  const json created = take(object, "createdAt");
  if (created.is_string()) file.created_at = json_timestamp_from_text(created.get_ref<const std::string&>());
  const json origin = take(object, "origin");
  // The match is exact in case. Any other origin gives false and, having been taken out, is not
  // written back.
  file.from_claude = origin.is_string() && origin.get_ref<const std::string&>() == kFromClaude;
  // A conflict source or stack that is not an id reads as none; only the
  // file's own id and author fail it.
  file.conflict_of = sync_ulid_member(object, "conflictOf");
  object.erase("conflictOf");

  file.body = stamped_from_json<SyncBody>(take(object, "body"));
  file.stack = stamped_from_json<std::string>(take(object, "stack"));
  file.pin = stamped_from_json<PinState>(take(object, "pin"));
  file.color = stamped_from_json<std::optional<PaperColor>>(take(object, "color"));
  file.tags = stamped_from_json<std::vector<std::string>>(take(object, "tags"));
  file.lifecycle = stamped_from_json<Lifecycle>(take(object, "lifecycle"));
  file.dates = stamped_from_json<NoteDates>(take(object, "dates"));
  file.kind = stamped_from_json<std::optional<Kind>>(take(object, "kind"));
  file.show_more = stamped_from_json<bool>(take(object, "showMore"));

  const json held = take(object, "held");
  if (held.is_array()) {
    std::vector<Stamp> stamps;
    for (const auto& item : held) {
      // A bad stamp costs only itself: from [S2, 3, S1, S2] three stamps are left, which the sort
      // below turns into S1, S2.
      if (auto stamp = stamp_from_json_value(item)) stamps.push_back(std::move(*stamp));
    }
    file.held = sync_sort_entries(std::move(stamps));
  }

  // What is still in the object was not taken above, so it counts as unknown. A newly supported
  // member must be taken out before this loop, or it would be held twice.
  for (auto& [key, member] : object.items()) file.other.emplace(key, std::move(member));
  return file;
}

}  // namespace quillory
