// Reading the organisation settings with their defaults, and saving a patch.
#include "core/json/value/json_value.h"
#include "core/organization/organization_settings.h"

#include <chrono>
#include <string>

#include "core/store/settings_table.h"

namespace quillory {

namespace {

constexpr std::string_view kKey = "organization";

// Only a stored JSON false turns a switch off: a missing member or {"tags":"no"} reads as on. The
// type is tested first because get<bool>() throws on other types.
bool switch_of(const nlohmann::json& object, const char* name) {
  auto member = object.find(name);
  return member != object.end() && member->is_boolean() ? member->get<bool>() : true;
}

OrganizationSettings settings_from_object(const nlohmann::json& object) {
  OrganizationSettings out;
  out.tags = switch_of(object, "tags");
  out.stacks = switch_of(object, "stacks");
  out.duplicates = switch_of(object, "duplicates");
  out.archive = switch_of(object, "archive");
  out.tend = switch_of(object, "tend");
  // Null, which the save writes for no value, and text that does not parse both leave tendAfter
  // empty.
  if (auto after = object.find("tendAfter"); after != object.end() && after->is_string()) {
    if (auto parsed = time_parse_stamp(after->get_ref<const std::string&>())) out.tendAfter = *parsed;
  }
  return out;
}

}  // namespace

Result<OrganizationSettings> organization_settings_load(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kKey));
  return settings_from_object(object);
}

Result<OrganizationSettings> organization_settings_save(const Store& store, const OrganizationSettingsPatch& patch) {
  return store_write(store, [&](Connection& conn) -> Result<OrganizationSettings> {
    // Read inside the write transaction, so the patch is applied to the current values and not to
    // a copy another save may have replaced.
    QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kKey));
    OrganizationSettings next = settings_from_object(object);
    // Tests whether the patch has the member, not its value, so a patch holding false is applied
    // too.
    if (patch.tags) next.tags = *patch.tags;
    if (patch.stacks) next.stacks = *patch.stacks;
    if (patch.duplicates) next.duplicates = *patch.duplicates;
    if (patch.archive) next.archive = *patch.archive;
    if (patch.tend) next.tend = *patch.tend;
    // UTC has no clock changes, so seven days on is the same time of day.
    if (patch.later) next.tendAfter = time_now_ms() + std::chrono::days{7};

    // Edits the object that was read; one built from `next` alone would drop members this record
    // does not know.
    nlohmann::json& stored = object;
    // All five switches are written, patched or not, so after the first save the defaults no
    // longer decide them.
    stored["tags"] = next.tags;
    stored["stacks"] = next.stacks;
    stored["duplicates"] = next.duplicates;
    stored["archive"] = next.archive;
    stored["tend"] = next.tend;
    stored["tendAfter"] = next.tendAfter ? nlohmann::json(time_format_stamp(*next.tendAfter)) : nlohmann::json();
    QUILLORY_TRY(settings_put_json(conn, kKey, settings_json_text(stored)));
    return next;
  });
}

Result<OrganizationSettings> store_read_organization_settings(const Store& store) {
  return store_read(store, [](Connection& c) { return organization_settings_load(c); });
}

}  // namespace quillory
