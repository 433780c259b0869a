/*
 * Rewrites the stored smart stack list when tag names change: the setting is read, checked and
 * parsed, turned into entries, changed in memory and written back whole. A value that is missing,
 * too long or unreadable ends the work with success and no write, and so does a list in which no
 * entry matched.
 */
#include "core/json/value/json_value.h"
#include "core/store/tags/smart_stack_tags.h"

#include <algorithm>
#include <optional>

#include "core/store/clock.h"
#include "core/json/json_read.h"
#include "core/json/json_writer.h"
#include "core/store/settings_table.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"
#include "core/store/stacks/stack_writes.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

constexpr std::size_t kMaxListBytes = 32768;
constexpr std::string_view kRequired[] = {"id", "name", "filter", "period", "sort", "view"};

// An entry as far as this rewrite needs it: the six members as stored, the
// tag and the stamp as a reader keeps them.
struct Entry {
  // Points into the parsed list and owns nothing, so that list must stay alive and unchanged until
  // write_entries has run.
  const nlohmann::json* object = nullptr;
  std::optional<std::string> tag;
  std::optional<Stamp> stamp;
};

std::optional<std::vector<Entry>> read_entries(const nlohmann::json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<Entry> entries;
  for (const auto& item : list) {
    if (!item.is_object()) return std::nullopt;
    for (std::string_view key : kRequired) {
      auto it = item.find(std::string(key));
      if (it == item.end()) return std::nullopt;
      const bool text_member = key == "id" || key == "name";
      // id and name must be strings, while the other four may each be a string or an object. One
      // unfit entry rejects the whole list, as writing back only the others would lose it.
      if (text_member ? !it->is_string() : !(it->is_string() || it->is_object())) return std::nullopt;
    }
    Entry e{&item, std::nullopt, std::nullopt};
    if (auto t = item.find("tag"); t != item.end() && t->is_string()) {
      // A tag that fails the short-name rule is read as no tag, and is left out if another entry
      // causes a rewrite.
      e.tag = text_short_name_valid(t->get_ref<const std::string&>());
    }
    if (auto s = item.find("stamp"); s != item.end()) e.stamp = stamp_from_json(json_write_value(*s));
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string write_entries(const std::vector<Entry>& entries) {
  JsonWriter w;
  w.begin_array();
  for (const auto& e : entries) {
    w.begin_object();
    // at() cannot miss here, because read_entries has checked that the six members exist.
    for (std::string_view key : kRequired) w.key(key).generic(e.object->at(std::string(key)));
    if (e.tag) w.field("tag", *e.tag);
    if (e.stamp) w.field("stamp", *e.stamp);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace

Status smart_stacks_retarget_tag(Connection& conn, std::span<const std::string> old_names, std::string_view new_name,
                                 const Stamp& stamp) {
  if (old_names.empty()) return {};
  // Asking for one byte over the limit tells a list of exactly 32768 bytes, which is accepted,
  // from a longer one, which is left alone.
  QUILLORY_TRY_ASSIGN(auto stored, settings_read_prefix(conn, "smart_stacks", kMaxListBytes + 1));
  const std::string* text = stored ? stored->as_text() : nullptr;
  if (text == nullptr || text->size() > kMaxListBytes || !text_utf8_valid(*text)) return {};
  auto list = json_parse_value(*text);
  if (!list) return {};
  auto entries = read_entries(*list);
  if (!entries) return {};

  const std::optional<std::string> replacement = text_short_name_valid(new_name);
  bool changed = false;
  for (auto& e : *entries) {
    if (!e.tag) continue;
    const bool matches =
        std::ranges::any_of(old_names, [&](const std::string& old) { return tag_name_ascii_equal(*e.tag, old); });
    if (!matches) continue;
    e.tag = replacement;
    e.stamp = stamp;
    changed = true;
  }
  if (!changed) return {};
  return settings_put_json(conn, "smart_stacks", write_entries(*entries));
}

}  // namespace quillory
