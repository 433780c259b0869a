// Reading and writing the shared file.
#include "core/sync/files/shared_file.h"

#include "core/json/json_writer.h"
#include "core/sync/stamped.h"
#include "core/sync/stamped_json.h"
#include "core/sync/sync_file.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

using nlohmann::json;

// The bare prefix is itself 6 bytes long, so "smart-" alone passes the minimum, and an id has room
// for 58 more bytes after it before the maximum of 64.
constexpr std::string_view kSmartPrefix = "smart-";
constexpr std::size_t kSmartIdMin = 6;
constexpr std::size_t kSmartIdMax = 64;

std::optional<json> take(json& object, const char* key) { return json_take_member(object, key); }

// An absent "deleted" means false. A value that is not a boolean returns false and leaves `out` as
// it was.
bool take_deleted(json& object, bool& out) {
  auto v = take(object, "deleted");
  if (!v) {
    out = false;
    return true;
  }
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

// Takes both members before judging either, so an unreadable colour does not leave "deleted"
// behind among the entry's other members. A false result costs the entry its stamp, and
// shared_file_read then skips it.
bool read_color(json& object, SharedColorValue& out) {
  auto color = take(object, "color");
  const bool deleted_ok = take_deleted(object, out.deleted);
  if (color) {
    if (!color->is_string()) return false;
    out.color = enum_from_name<PaperColor>(color->get_ref<const std::string&>());
    if (!out.color) return false;
  } else {
    out.color.reset();
  }
  return deleted_ok;
}

bool read_smart(json& object, SharedSmartValue& out) {
  auto definition = take(object, "definition");
  const bool deleted_ok = take_deleted(object, out.deleted);
  if (definition) {
    if (!definition->is_object()) return false;
    out.definition = std::move(*definition);
  } else {
    out.definition.reset();
  }
  return deleted_ok;
}

// Both members are written even when there is no colour, which becomes null. Reading has to treat
// that null as absent, or a tombstone would not survive a round trip.
json entry_json(const SharedTagColor& e) {
  json out = stamped_object_start(e);
  out["color"] = e.value.color ? json(std::string(enum_name(*e.value.color))) : json(nullptr);
  out["deleted"] = e.value.deleted;
  return out;
}

json entry_json(const SharedSmartStack& e) {
  json out = stamped_object_start(e);
  out["definition"] = e.value.definition ? *e.value.definition : json(nullptr);
  out["deleted"] = e.value.deleted;
  return out;
}

template <class E>
const E& winner(const E& a, const E& b) {
  switch (stamp_cmp(a.stamp, b.stamp)) {
    case StampOrder::newer: return a;
    case StampOrder::older: return b;
    case StampOrder::tie: break;
  }
  // On a tie the JSON text decides, not the argument order, so two PCs that compare the same pair
  // the other way round agree. With one stamp and otherwise equal entries, "pink" beats "blue".
  if (a == b) return a;
  return shared_entry_text(a) < shared_entry_text(b) ? b : a;
}

const json* object_member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

// Works byte by byte without a locale. The bytes of a non-ASCII UTF-8 character lie outside A to Z
// and pass through unchanged.
std::string ascii_fold_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string shared_entry_text(const SharedTagColor& entry) { return json_write_value(entry_json(entry)); }
std::string shared_entry_text(const SharedSmartStack& entry) { return json_write_value(entry_json(entry)); }

const SharedTagColor& shared_entry_winner(const SharedTagColor& a, const SharedTagColor& b) { return winner(a, b); }
const SharedSmartStack& shared_entry_winner(const SharedSmartStack& a, const SharedSmartStack& b) {
  return winner(a, b);
}

Result<SharedFile> shared_file_read(std::string_view bytes) {
  QUILLORY_TRY_ASSIGN(auto object, sync_file_open(bytes, kSharedFileMaxBytes));
  SharedFile out;
  if (const json* colors = object_member(object, "tagColors"); colors && colors->is_object()) {
    for (const auto& [name, value] : colors->items()) {
      // Trimming only tests for a blank name. The key keeps its outer spaces, so " Mixed " is
      // stored as " mixed ".
      if (text_trim_white_space(name).empty()) continue;
      auto entry = stamped_read_with<SharedColorValue>(value, read_color);
      if (!entry.stamp) continue;
      std::string key = ascii_fold_lower(name);
      if (auto it = out.tag_colors.find(key); it != out.tag_colors.end()) {
        // The winner may be a reference to it->second itself, so it is copied into a temporary
        // before the assignment.
        it->second = SharedTagColor(shared_entry_winner(it->second, entry));
      } else {
        out.tag_colors.emplace(std::move(key), std::move(entry));
      }
    }
  }
  if (const json* smart = object_member(object, "smartStacks"); smart && smart->is_object()) {
    for (const auto& [id, value] : smart->items()) {
      if (!id.starts_with(kSmartPrefix) || id.size() < kSmartIdMin || id.size() > kSmartIdMax) continue;
      auto entry = stamped_read_with<SharedSmartValue>(value, read_smart);
      // A smart stack needs a definition unless it is a tombstone. A colour entry has no such
      // condition and may carry neither a colour nor a removal.
      if (!entry.stamp || (!entry.value.definition && !entry.value.deleted)) continue;
      out.smart_stacks.emplace(id, std::move(entry));
    }
  }
  // Erased only now, because `colors` and `smart` point into `object`. Members of the wrong type
  // go too, so they do not end up in `rest`.
  object.erase("tagColors");
  object.erase("smartStacks");
  for (auto& [key, value] : object.items()) out.rest.emplace(key, std::move(value));
  return out;
}

std::string shared_file_write(const SharedFile& file) {
  json out = json::object();
  // The other members go in first, so the two maps assigned below replace a member of the same
  // name in `rest`.
  for (const auto& [key, value] : file.rest) out[key] = value;
  json colors = json::object();
  for (const auto& [name, entry] : file.tag_colors) colors[name] = entry_json(entry);
  json smart = json::object();
  for (const auto& [id, entry] : file.smart_stacks) smart[id] = entry_json(entry);
  out["tagColors"] = std::move(colors);
  out["smartStacks"] = std::move(smart);
  return sync_file_write(std::move(out));
}

}  // namespace quillory
